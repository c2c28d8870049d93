// The MS-DOS checkout program on its own, its keys in the BIOS buffer: the
// same text and errorlevel as the Linux build's for the same answers, with
// the typed lines echoed as DOS line input does.
#include "dosbox_fixture.hpp"

namespace e2e {
namespace {

class MsdosCheckoutProgram : public dosbox_test {};

// The Linux text with each answer echoed after its prompt, as on DOS.
std::string with_answers_echoed(std::string text, const std::vector<std::string>& answers) {
    const std::string prompt = "Errorlevel to return (0 to 255): ";
    std::size_t at = 0;
    for (const std::string& answer : answers) {
        at = text.find(prompt, at);
        if (at == std::string::npos) break;
        at += prompt.size();
        text.insert(at, answer + "\n");
        at += answer.size() + 1;
    }
    return text;
}

TEST_F(MsdosCheckoutProgram, AnswersAsTheLinuxBuildAndReturnsTheTypedErrorlevel) {
    const struct {
        std::string name;
        std::vector<std::string> answers, words;
    } cases[] = {
        {"ZERO", {"0"}, {"/COMMAND"}},
        {"TOP", {"255"}, {"/A", "B:\\X"}},
        {"AGAIN", {"256", "9"}, {}},
        {"NOTNUM", {"x", "", "07"}, {"/NOMEM"}},
    };
    for (const auto& c : cases) {
        std::string typed, line = "FPROT\\F-PROT.EXE";
        for (const std::string& a : c.answers) typed += a + "\r";
        for (const std::string& w : c.words) line += " " + w;
        add_case(c.name, typed, line);
    }
    run_batch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string input;
        for (const std::string& a : c.answers) input += a + "\n";
        const run_result host = linux_program("dryrunnr", c.words, input);
        const dos_result dos = result(c.name);
        EXPECT_EQ(dos.errorlevel, host.status.code);
        EXPECT_EQ(dos.out, as_dos_text(with_answers_echoed(host.err + host.out, c.answers)));
    }
}

}  // namespace
}  // namespace e2e
