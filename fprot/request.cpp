/*
 * Sorts the words after the program's name into a request in one pass: words without a leading
 * slash become targets in their given order, known switches set their field, and the first unknown
 * one is kept.
 */
#include "fprot/request.hpp"

#include <string_view>

#include "platform/dos_path.hpp"

namespace fprot {
namespace {

constexpr std::string_view report_switch = "/REPORT=";

}  // namespace

request read_request(const std::vector<std::string>& words) {
    request r;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.empty()) continue;
        if (word[0] != '/') {
            r.targets.push_back(word);
            continue;
        }
        // Upper case serves the comparison only; the report path is cut from the original word.
        const std::string name = dos::path::upper_case(word);
        if (name == "/COMMAND") continue;
        if (name == "/HARD") {
            r.hard = true;
        } else if (name == "/LIST") {
            r.list = true;
        } else if (name == "/FULL") {
            // A bare "/REPORT=" fails the length test and counts as an unknown word.
            r.full = true;
        } else if (name.size() > report_switch.size() && name.compare(0, report_switch.size(), report_switch) == 0) {
            r.report = word.substr(report_switch.size());
        } else if (r.bad_word.empty()) {
            r.bad_word = word;
        }
    }
    return r;
}

}  // namespace fprot
