// A walked file between the walk's look at it and its open: replaced by
// another file, or shut to the user. Neither is handed to the engine; each
// is listed and counted as what it is.
#include "front_end_fixture.hpp"

namespace fake_front_end {
namespace {

using fprot::fake::call;

TEST_F(FrontEndOnTheFakeHost, AFileReplacedBetweenTheWalksLookAndTheOpenIsNotScannedUnderTheFirstFilesName) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    fprot::fake::put_file("/c/data/b.txt", "clean\n");
    fprot::fake::before(call::open, 1, "a.txt", [] { fprot::fake::replace_file("/c/data/a.txt", "another\n"); });
    const scan_result r = scan({"C:\\DATA"});
    EXPECT_EQ(r.errorlevel, 1) << r.out;
    EXPECT_TRUE(says(r, "C:\\data\\a.txt  Not scanned: it was replaced during the scan")) << r.out;
    EXPECT_EQ(fprot::fake::scanned(), std::vector<std::string>{"/c/data/b.txt"});
    EXPECT_EQ(fprot::fake::open_handles(), 0);
}

TEST_F(FrontEndOnTheFakeHost, AFileTheUserMayNotOpenIsListedAsNotReadableAndIsNoError) {
    fprot::fake::put_file("/c/data/a.txt", "clean\n");
    fprot::fake::fail(call::open, 1, "a.txt");
    const scan_result r = scan({"C:\\DATA"});
    EXPECT_EQ(r.errorlevel, 0) << r.out;
    EXPECT_TRUE(says(r, "C:\\data\\a.txt  Not scanned: access denied")) << r.out;
    EXPECT_TRUE(says(r,
                     "Scanned 0 files: 0 infected, 0 suspicious, 0 errors; 1 not readable by this user, 0 not "
                     "scanned whole."))
        << r.out;
}

}  // namespace
}  // namespace fake_front_end
