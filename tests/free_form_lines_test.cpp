// The quick read of whole cell lines (three numbers of the form digits, point, digits, one
// blank apart) against the item-by-item walk: lines close to that shape and just outside it,
// at every length where the line's scan changes, so that each departure is found and the
// walk takes over at the right place with the right items already filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <span>
#include <string>

#include "cell_reads.h"
#include "textio/free_form.h"
#include "textio/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// After a first difference the rest is skipped: one input shows the fault.
void expect_same_read(const std::string& input) {
  if (!::testing::Test::HasFailure()) testing_cells::expect_same_cell_read(input);
}

struct line_case {
  const char* name;
  std::string input;
};

void PrintTo(const line_case& c, std::ostream* os) {
  *os << c.name;
}

class CellLines : public testing::TestWithParam<line_case> {};

TEST_P(CellLines, ReadAsTheWalkReadsThem) {
  expect_same_read(GetParam().input);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CellLines,
    testing::Values(
        line_case{"ThreeAndThree", "26.1961 10.6348 27.4395\n90.000 98.132 90.000\nnext\n"},
        line_case{"SixOnALine", "10.7525 11.8963 18.1524 90.000 103.137 90.000\nnext\n"},
        line_case{"SixThenJunk", "10.7525 11.8963 18.1524 90.000 103.137 90.000 x,y\nnext\n"},
        line_case{"PointFirstAndLast", ".5 12345.6 7. 1.0 2.0 3.0 4.0\nnext\n"},
        line_case{"PointAlone", "1.25 . 3.5 1.0 2.0 3.0 4.0\nnext\n"},
        line_case{"EightCharacters", "1234.567 .1234567 1234567. 1.0 2.0\nnext\n"},
        line_case{"NineCharacters", "1234.5678 1.0 2.0 3.0 4.0 5.0\nnext\n"},
        line_case{"NoPoint", "10 10.00000 20.0 90 90 120\nnext\n"},
        line_case{"WholeNumbersOnly", "10 10 20 90 90 120\nnext\n"},
        line_case{"WholeNumbersThreeAndThree", "1000 2000 300000\n90 90 120 remark\nnext\n"},
        line_case{"SevenDigitWholeNumbers", "1234567 7654321 9999999 90 90 120\nnext\n"},
        line_case{"EightDigitWholeNumber", "12345678 1.0 2.0 3.0 4.0 5.0\nnext\n"},
        line_case{"WholeNumberLast", "5.4 5.4 8.2 90.0 90.0 1200000\nnext\n"},
        line_case{"TwoPoints", "1.0.0 2.0 3.0 4.0 5.0 6.0\nnext\n"},
        line_case{"TwoPointsInTheThird", "1.0 2.0 3.0.0 4.0 5.0 6.0 7.0\nnext\n"},
        line_case{"TwoBlanks", "1.0  2.0 3.0 4.0 5.0 6.0 7.0\nnext\n"},
        line_case{"LeadingBlank", " 1.0 2.0 3.0 4.0 5.0 6.0 7.0\nnext\n"},
        line_case{"TrailingBlankAfterThree", "11.5 22.5 33.55 \n4.0 5.0 6.0\nnext\n"},
        line_case{"TrailingBlankAtSixteen", "111.555 222.555 \n4.0 5.0 6.0\nnext\n"},
        line_case{"FourOnALine", "11.111 22.222 33.333 44.444\n5.0 6.0\nnext\n"},
        line_case{"FiveOnALine", "11.111 22.222 33.333 44.444 55.555\n6.0\nnext\n"},
        line_case{"SecondLineShort", "11.111 22.222 33.333\n4.0 5.0 6.0\nnext\n"},
        line_case{"SecondLineLong",
                  "11.111 22.222 33.333\n4.0 5.0 6.0 and a long remark that runs far past "
                  "sixty-four characters\nnext\n"},
        line_case{"SecondLineOdd", "11.111 22.222 33.333\n4.0,5.0 6.0\nnext\n"},
        line_case{"FileEndsAfterThree", "11.111 22.222 33.333\n"},
        line_case{"FileEndsAfterFour", "11.111 22.222 33.333 44.444\n"},
        line_case{"Tab", "11.111\t22.222 33.333 44.444 55.555 66.666\nnext\n"},
        line_case{"Sign", "11.111 -22.222 33.333 44.444 55.555 66.666\nnext\n"},
        line_case{"Exponent", "11.111 22.222 33.3e3 44.444 55.555 66.666\nnext\n"},
        line_case{"Slash", "11.111 22.222 33.333 / 55.555 66.666\nnext\n"},
        line_case{"CommaAfterSixth", "11.111 22.222 33.333 44.444 55.555 66.666,7\nnext\n"},
        line_case{"LetterInside", "11.111 22.2O2 33.333 44.444 55.555 66.666\nnext\n"},
        line_case{"HighBytes", "11.111 22.\xb9\xff 33.333 44.444 55.555 66.666\nnext\n"},
        line_case{"ZeroByte", std::string("11.111 22.2\0002 33.333 44.4 55.5 66.6\nnext\n", 42)},
        line_case{"CarriageReturns", "11.111 22.222 33.333\r\n44.444 55.555 66.666\r\nnext\r\n"},
        line_case{"Length63",
                  "1111.111 2222.222 3333.333 4444.444 5555.555 6666.666 77777.77\nnext\n"},
        line_case{"Length64",
                  "1111.111 2222.222 3333.333 4444.444 5555.555 6666.666 777777.77\nnext\n"}),
    [](const testing::TestParamInfo<line_case>& info) { return std::string(info.param.name); });

// Lines of every length from 8 to 70, as three numbers on a line and three on the next, as
// six on a line, and as six followed by a remark, the numbers as wide as the length needs.
TEST(CellLines, EveryLineLengthReadsAsTheWalkReadsIt) {
  // n numbers of the point form, one blank apart, whose line is length characters long.
  const auto numbers = [](int n, int length) {
    std::string line;
    int left = length - (n - 1);  // the characters of the numbers
    for (int i = 0; i < n; ++i) {
      const int width = std::min(8, left - 2 * (n - 1 - i));
      std::string t = std::to_string(i + 1) + ".";
      while (static_cast<int>(t.size()) < width)
        t += static_cast<char>('0' + (t.size() * 7 + static_cast<std::size_t>(i)) % 10);
      line += (i > 0 ? " " : "") + t;
      left -= width;
    }
    EXPECT_EQ(line.size(), static_cast<std::size_t>(length)) << line;
    return line;
  };
  for (int length = 8; length <= 70; ++length) {
    if (length <= 26) expect_same_read(numbers(3, length) + "\n" + numbers(3, 20) + "\nnext\n");
    if (length >= 20 && length <= 26)
      expect_same_read(numbers(3, 20) + "\n" + numbers(3, length) + "\nnext\n");
    if (length >= 17 && length <= 53) expect_same_read(numbers(6, length) + "\nnext\n");
    if (length >= 19) {
      std::string line = numbers(6, 17) + " ";
      line += std::string(static_cast<std::size_t>(length) - line.size(), 'x');
      expect_same_read(line + "\nnext\n");
    }
    if (testing::Test::HasFatalFailure()) return;
  }
}

// Random lines of that shape or nearly: tokens of one to nine characters with no, one or two
// points, mostly one blank apart, lines of every length from 11 to 70, three or six numbers
// to a line, sometimes cut short or followed by more.
TEST(CellLines, RandomNearShapesReadAsTheWalkReadsThem) {
  std::mt19937 random(41u);
  const auto token = [&] {
    const std::size_t digits = random() % 10 == 0 ? random() % 9 : 1 + random() % 7;
    std::string t;
    for (std::size_t i = 0; i < digits; ++i)
      t += static_cast<char>('0' + random() % 10);
    const unsigned form = random() % 16;
    if (form != 0) t.insert(random() % (t.size() + 1), 1, '.');
    if (form == 1) t.insert(random() % (t.size() + 1), 1, '.');
    if (form == 2) t.insert(random() % (t.size() + 1), 1, "+-eE\t,/*'T"[random() % 10]);
    if (t.empty()) t = "0";
    return t;
  };
  const auto separator = [&] {
    switch (random() % 24) {
      case 0:
        return "  ";
      case 1:
        return "\n";
      case 2:
        return " \n";
      default:
        return " ";
    }
  };
  for (int k = 0; k < 10000; ++k) {
    std::string input;
    if (random() % 32 == 0) input += ' ';
    const int per_line = random() % 3 == 0 ? 3 : 6;
    const int items = random() % 8 == 0 ? 1 + static_cast<int>(random() % 7) : 6;
    for (int i = 0; i < items; ++i) {
      input += token();
      if (i + 1 == items) break;
      input += (i + 1) % per_line == 0 ? "\n" : separator();
    }
    switch (random() % 6) {
      case 0:
        break;
      case 1:
        input += " " + token() + " " + token() + "\nnext\n";
        break;
      case 2:
        input += " \nnext\n";
        break;
      default:
        input += "\nnext\n";
        break;
    }
    expect_same_read(input);
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ref2zem

namespace ref2zem {
namespace {

// The quick read divides in single precision: for every integer of at most seven digits and
// every power of ten up to 10^7 the single quotient must be the double quotient rounded to
// single, which convert_plain gives. Eighty million divisions: a separate, longer check.
TEST(CellLines, DISABLED_SingleQuotientsAreTheRoundedDoubleQuotients) {
  for (int decimals = 0; decimals <= 7; ++decimals) {
    double power = 1.0;
    for (int k = 0; k < decimals; ++k)
      power *= 10.0;
    const auto single_power = static_cast<float>(power);
    for (std::uint32_t m = 0; m < 10'000'000; ++m) {
      const float single = static_cast<float>(m) / single_power;
      const auto rounded = static_cast<float>(static_cast<double>(m) / power);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(single), std::bit_cast<std::uint32_t>(rounded))
          << m << " / 10^" << decimals;
    }
  }
}

}  // namespace
}  // namespace ref2zem
