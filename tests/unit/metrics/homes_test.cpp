/*
 * Checks which account is expected to own a log, judged from the path alone. Among the home
 * folders that contain the path the deepest one decides, and the account passed as fallback is the
 * answer when none does. No file is looked at, so the paths need not exist.
 */
#include "cadensav-metrics/homes.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/case_names.hpp"

namespace {

using metrics::account;
using metrics::expected_owner;
using metrics::home;

const account root{0, 0, "root"};
// Two entries must be passed over: "/" would otherwise claim /var/lib/cadensav, and "relative" is
// no absolute path. /home/ann/shared lies inside another home, so a search that stops at the first
// match would give ann instead of bob.
const std::vector<home> homes{
    {"/", {1, 1, "slash"}},
    {"relative", {2, 2, "relative"}},
    {"/home/ann", {1000, 1000, "ann"}},
    {"/home/ann/shared", {1001, 1001, "bob"}},
    {"/var/lib/prometheus", {105, 105, "prometheus"}},
};

struct owner_case {
    const char* path;
    const char* user;
};
// A failing case is shown by what it is.
void PrintTo(const owner_case& c, std::ostream* out) { *out << c.path; }

class ExpectedOwner : public ::testing::TestWithParam<owner_case> {};

TEST_P(ExpectedOwner, IsTheOwnerOfTheDeepestHomeOrRoot) {
    EXPECT_EQ(expected_owner(homes, GetParam().path, root).name, GetParam().user);
}

// Homes match by whole path components, so /home/anna is not inside /home/ann. A home does not
// contain itself either: the bare path /home/ann falls to root.
INSTANTIATE_TEST_SUITE_P(Paths, ExpectedOwner,
                         ::testing::Values(owner_case{"/home/ann/F-PROT.!LG", "ann"},
                                           owner_case{"/home/ann/shared/F-PROT.!LG", "bob"},
                                           owner_case{"/home/anna/F-PROT.!LG", "root"}, owner_case{"/home/ann", "root"},
                                           owner_case{"/var/lib/cadensav/F-PROT.!LG", "root"},
                                           owner_case{"/relative/F-PROT.!LG", "root"}),
                         [](const auto& info) { return case_names::from_text(info.param.path); });

}  // namespace
