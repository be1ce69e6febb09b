// Failure reports: where they go, the call-stack listing, the math report.
#include "textio/reports.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/memory_io.h"
#include "test_support.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// Unit 25 is never connected here, yet the report names its default path. The report is appended,
// so the earlier line stays, and standard error stays empty because DUXA0 names a file.
TEST(Reports, GoToTheFileDuxa0NamesAfterAllPendingOutput) {
  memory_io io;
  io.environment["DUXA0"] = "reports.log";
  io.files["/mem/reports.log"] = "earlier\r\n";
  EXPECT_EQ(run_with(io,
                     [](streams& s) {
                       s.write_record(27, "first");
                       s.write_record(27, "second");  // still buffered
                       s.write_record(units::console_output, "echo");
                       s.fail(25, messages::syntax_error);
                     }),
            59);
  EXPECT_EQ(io.files["/mem/duxa.27"], "first\r\nsecond\r\n");
  EXPECT_EQ(io.standard_output, "echo\r\n");
  EXPECT_EQ(io.standard_error, "");
  const std::string& log = io.files["/mem/reports.log"];
  EXPECT_EQ(test_support::report_head(log),
            "earlier\r\npelvan: severe (59): list-directed I/O syntax error, unit 25, file "
            "/mem/duxa.25\r\n");
}

TEST(Reports, CallStackListingHasItsHeaderAndRows) {
  memory_io io;
  run_with(io, [](streams& s) { s.fail(25, messages::end_of_file); });
  const std::string& e = io.standard_error;
  const auto header = e.find("Image              PC        Routine            Line        Source");
  // Stops the test here, since the row search below starts from this position.
  ASSERT_NE(header, std::string::npos);
  const auto rows = e.substr(e.find("\r\n", header) + 2);
  EXPECT_FALSE(rows.empty());
  std::size_t count = 0;
  // Each step lands just past a CR LF, so the last row must end in one for the index to reach
  // rows.size() and end the loop.
  for (std::size_t at = 0; at < rows.size(); at = rows.find("\r\n", at) + 2) {
    const std::string row = rows.substr(at, rows.find("\r\n", at) - at);
    // The sum is 60: image at 0 to 16, PC at 19 to 26, routine at 29 to 45, line at 48 to 57, each
    // followed by two blanks.
    EXPECT_EQ(row.size() >= 17 + 2 + 8 + 2 + 17 + 2 + 10 + 2, true) << row;
    EXPECT_EQ(row.substr(17, 2), "  ");
    EXPECT_EQ(row.substr(27, 2), "  ");
    EXPECT_EQ(row.substr(46, 2), "  ");
    EXPECT_EQ(row.substr(48, 10), "   Unknown");
    // With no length given, this compares up to the row's end, so a passing row is exactly 67
    // characters long.
    EXPECT_EQ(row.substr(58), "  Unknown");
    ++count;
  }
  EXPECT_LE(count, 20u);
}

TEST(Reports, MathFailureStartsWithALineEnd) {
  memory_io io;
  // The run ends with status 3, not with the number in the report.
  EXPECT_EQ(run_with(io, [](streams& s) { s.math_failure("acos"); }), 3);
  EXPECT_EQ(test_support::report_head(io.standard_error),
            "\r\nrun-time error M6201: MATH\r\n- acos: DOMAIN error\r\n");
}

}  // namespace
}  // namespace ref2zem
