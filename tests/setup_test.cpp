/*
 * Checks console prompts and the reading of integers from console input, using an in-memory system
 * in place of a real terminal. Each integer case feeds one line to read_integer inside run_with,
 * which gives back the status the run ended with, or -1 when it was not ended. A rejected line
 * must end the run with status 64 and a report on standard error; running out of input gives 24
 * instead.
 */
#include "driver/setup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "doubles/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

TEST(Prompt, IsWrittenWithoutLineEnd) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  write_prompt(s, " Name of the file: ");
  // Checked while the stream object is still alive, so the prompt must have been delivered without
  // waiting for a final flush.
  EXPECT_EQ(io.standard_output, " Name of the file: ");
  write_prompt(s, " Next: ");
  EXPECT_EQ(io.standard_output, " Name of the file:  Next: ");
}

struct integer_case {
  const char* name;
  std::string line;
  int status;  // -1: converted
  std::int32_t value;
};

std::ostream& operator<<(std::ostream& out, const integer_case& c) {
  return out << c.name;
}

class ReadInteger : public testing::TestWithParam<integer_case> {};

// The value is compared only after a conversion, because a failing read ends the run before the
// assignment.
TEST_P(ReadInteger, FollowsTheIntegerRule) {
  const auto& c = GetParam();
  memory_io io;
  io.standard_input = c.line + "\n";
  std::int32_t value = 0;
  const int status =
      run_with(io, [&](streams& s) { value = read_integer(s, units::console_input); });
  EXPECT_EQ(status, c.status);
  if (c.status == -1) {
    EXPECT_EQ(value, c.value);
  }
  if (c.status == 64) {
    EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find('\n') + 1),
              "pelvan: severe (64): input conversion error, unit -4, file CONIN$\r\n");
  }
}

// Only the first twelve characters count: in TwelveThenJunk the x is the thirteenth and is
// ignored, while OnlyTwelveCharacters leaves 123456789012, which is still too large for 32 bits.
// Blanks are skipped, a comma ends the field, and a tab is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadInteger,
    testing::Values(integer_case{"Plain", "12", -1, 12},
                    integer_case{"LeadingBlanks", "  7", -1, 7},
                    integer_case{"BlanksBetween", "1 2", -1, 12},
                    integer_case{"Negative", "-5", -1, -5}, integer_case{"Plus", "+5", -1, 5},
                    integer_case{"CommaEndsField", "12,34", -1, 12},
                    integer_case{"Empty", "", -1, 0}, integer_case{"SignAlone", "-", -1, 0},
                    integer_case{"Lowest", "-2147483648", -1, INT32_MIN},
                    integer_case{"Highest", "2147483647", -1, INT32_MAX},
                    integer_case{"OnlyTwelveCharacters", "1234567890123", 64, 0},
                    integer_case{"TwelveThenJunk", "000000000012x", -1, 12},
                    integer_case{"TooLarge", "2147483648", 64, 0},
                    integer_case{"Point", "12.5", 64, 0}, integer_case{"Letters", "abc", 64, 0},
                    integer_case{"Tab", "\t1", 64, 0}, integer_case{"SecondSign", "+-1", 64, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// No line at all differs from the Empty case above, where a lone line feed reads as 0.
TEST(ReadInteger, EndOfInputIsReport24OnTheConsole) {
  memory_io io;
  EXPECT_EQ(run_with(io, [](streams& s) { read_integer(s, units::console_input); }), 24);
  EXPECT_EQ(io.standard_error.substr(0, io.standard_error.find('\n') + 1),
            "pelvan: severe (24): end-of-file during read, unit -4, file CONIN$\r\n");
}

}  // namespace
}  // namespace ref2zem
