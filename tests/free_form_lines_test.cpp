// Cell lines as the reference files hold them, read one list after another from one file:
// lines of the same layout with other characters, numbers at the limits of the plain form,
// and lines of every length, against literal values and the C library.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "cell_reads.h"
#include "textio/free_form.h"

namespace ref2zem {
namespace {

using testing_cells::six;

std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

struct lines_case {
  const char* name;
  std::string input;
  std::vector<six> lists;  // what each successive read gives
  int status = 0;          // how the read after them ends, 0 when it is not made
  std::string next = "next";
};

void PrintTo(const lines_case& c, std::ostream* os) {
  *os << c.name;
}

class SuccessiveLists : public testing::TestWithParam<lines_case> {};

TEST_P(SuccessiveLists, EachReadTakesItsOwnLines) {
  const lines_case& c = GetParam();
  const int reads = static_cast<int>(c.lists.size()) + (c.status != 0 ? 1 : 0);
  const testing_cells::cell_read out = testing_cells::read_cells(c.input, reads);
  EXPECT_EQ(out.status, c.status);
  ASSERT_EQ(out.lists.size(), c.lists.size());
  for (std::size_t k = 0; k < c.lists.size(); ++k)
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_EQ(bits(out.lists[k][i]), bits(c.lists[k][i]))
          << "read " << k + 1 << " item " << i + 1 << ": " << out.lists[k][i] << " expected "
          << c.lists[k][i];
  if (c.status == 0) {
    EXPECT_EQ(out.next, c.next);
  }
}

constexpr float p = 1.2345f;

// Lines whose blanks lie at the same places but whose points, signs or digits differ, and
// the reverse: a read must take every line from its own characters.
INSTANTIATE_TEST_SUITE_P(
    SameLayout, SuccessiveLists,
    testing::Values(lines_case{"PointsDifferWhereBlanksAgree",
                               "1.2345 1.2345 1.2345 90.000 90.000 90.000\n"
                               "123456 1.2345 1.2345 90.000 90.000 90.000\nnext\n",
                               {{p, p, p, 90, 90, 90}, {123456, p, p, 90, 90, 90}}},
                    lines_case{"PointMovedWhereBlanksAgree",
                               "1.2345 1.2345 1.2345 90.000 90.000 90.000\n"
                               "12.345 1.2345 1.2345 90.000 9000.0 90.000\nnext\n",
                               {{p, p, p, 90, 90, 90}, {12.345f, p, p, 90, 9000, 90}}},
                    lines_case{"BlanksDifferWherePointsAgree",
                               "10.5 12 3.25 90 90 120\n10.5 1 23.25 90 90 120\nnext\n",
                               {{10.5f, 12, 3.25f, 90, 90, 120}, {10.5f, 1, 23.25f, 90, 90, 120}}},
                    lines_case{"DigitsDifferWhereAllElseAgrees",
                               "1.5 2.5 3.5 90 90 90\n7.5 8.5 9.5 91 92 93\nnext\n",
                               {{1.5f, 2.5f, 3.5f, 90, 90, 90}, {7.5f, 8.5f, 9.5f, 91, 92, 93}}},
                    lines_case{
                        "SignInPlaceOfDigit",
                        "11.25 2.5 3.5 90 90 90\n-1.25 2.5 3.5 90 90 90\nnext\n",
                        {{11.25f, 2.5f, 3.5f, 90, 90, 90}, {-1.25f, 2.5f, 3.5f, 90, 90, 90}}},
                    lines_case{"LetterInPlaceOfDigit",
                               "1.2345 1.2345 1.2345 90.000 90.000 90.000\n"
                               "1.2O45 1.2345 1.2345 90.000 90.000 90.000\n",
                               {{p, p, p, 90, 90, 90}},
                               59},
                    lines_case{"ExponentInPlaceOfDigit",
                               "1.2345 1.2345 1.2345 90.000 90.000 90.000\n"
                               "1.2e45 1.2345 1.2345 90.000 90.000 90.000\n",
                               {{p, p, p, 90, 90, 90}},
                               64},
                    lines_case{"TabInPlaceOfBlank",
                               "1.5 2.5 3.5 90 90 90\n1.5\t2.5 3.5 90 90 90\nnext\n",
                               {{1.5f, 2.5f, 3.5f, 90, 90, 90}, {1.5f, 2.5f, 3.5f, 90, 90, 90}}},
                    lines_case{"CommaInPlaceOfBlank",
                               "1.5 2.5 3.5 90 90 90\n1.5,2.5 3.5 90 90 90\nnext\n",
                               {{1.5f, 2.5f, 3.5f, 90, 90, 90}, {1.5f, 2.5f, 3.5f, 90, 90, 90}}},
                    lines_case{"SlashInPlaceOfDigit",
                               "1.5 2.5 3.5 91 92 93\n1.5 2.5 3.5 9/ 90 90\nnext\n",
                               {{1.5f, 2.5f, 3.5f, 91, 92, 93}, {1.5f, 2.5f, 3.5f, 9, 92, 93}}},
                    lines_case{"ThreeAndThreeThenSix",
                               "26.1961 10.6348 27.4395\n90.000 98.132 90.000\n"
                               "10.7525 11.8963 18.1524 90.000 103.137 90.000\nnext\n",
                               {{26.1961f, 10.6348f, 27.4395f, 90, 98.132f, 90},
                                {10.7525f, 11.8963f, 18.1524f, 90, 103.137f, 90}}},
                    lines_case{"SixThenThreeAndThree",
                               "10.7525 11.8963 18.1524 90.000 103.137 90.000 remark\n"
                               "26.1961 10.6348 27.4395\n90.000 98.132 90.000\nnext\n",
                               {{10.7525f, 11.8963f, 18.1524f, 90, 103.137f, 90},
                                {26.1961f, 10.6348f, 27.4395f, 90, 98.132f, 90}}}),
    [](const testing::TestParamInfo<lines_case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Shapes, SuccessiveLists,
    testing::Values(
        lines_case{"PointFirstAndLast",
                   ".5 12345.6 7. 1.0 2.0 3.0 4.0\nnext\n",
                   {{0.5f, 12345.6f, 7, 1, 2, 3}}},
        lines_case{"PointAlone", "1.25 . 3.5 1.0 2.0 3.0 4.0\nnext\n", {{1.25f, 0, 3.5f, 1, 2, 3}}},
        lines_case{"EightCharacters",
                   "1234.567 .1234567 1234567. 1.0 2.0 3.0\nnext\n",
                   {{1234.567f, .1234567f, 1234567, 1, 2, 3}}},
        lines_case{"WholeNumbers",
                   "1234567 7654321 9999999 90 90 120\nnext\n",
                   {{1234567, 7654321, 9999999, 90, 90, 120}}},
        lines_case{"TwoBlanksAndLeadingBlank",
                   " 1.0  2.0 3.0   4.0 5.0 6.0 7.0\nnext\n",
                   {{1, 2, 3, 4, 5, 6}}},
        lines_case{"TrailingBlanks",
                   "11.5 22.5 33.55 \n4.0 5.0 6.0 \nnext\n",
                   {{11.5f, 22.5f, 33.55f, 4, 5, 6}}},
        lines_case{"FourThenTwo",
                   "11.111 22.222 33.333 44.444\n5.0 6.0\nnext\n",
                   {{11.111f, 22.222f, 33.333f, 44.444f, 5, 6}}},
        lines_case{"CarriageReturns",
                   "11.111 22.222 33.333\r\n44.444 55.555 66.666\r\nnext\r\n",
                   {{11.111f, 22.222f, 33.333f, 44.444f, 55.555f, 66.666f}}},
        lines_case{
            "ZeroByte", std::string("11.111 22.2\0002 33.333 44.4 55.5 66.6\nnext\n", 41), {}, 59},
        lines_case{"HighBytes", "11.111 22.\xb9\xff 33.333 44.444 55.555 66.666\n", {}, 59},
        lines_case{"FileEndsAfterFour", "11.111 22.222 33.333 44.444\n", {}, 24}),
    [](const testing::TestParamInfo<lines_case>& info) { return std::string(info.param.name); });

// Numbers at the limits of the plain form ([sign] digits [. digits]) and just past them, as
// the first of six values: the C library's double, rounded to single.
struct plain_case {
  const char* name;
  const char* token;
};

void PrintTo(const plain_case& c, std::ostream* os) {
  *os << c.name << " " << c.token;
}

class PlainNumbers : public testing::TestWithParam<plain_case> {};

TEST_P(PlainNumbers, ReadAsTheCLibraryConvertsThem) {
  const std::string token = GetParam().token;
  const testing_cells::cell_read out = testing_cells::read_cells(token + " 1 1 1 1 1\nnext\n");
  ASSERT_EQ(out.status, 0);
  EXPECT_EQ(bits(out.lists.at(0)[0]),
            bits(static_cast<float>(std::strtod(token.c_str(), nullptr))));
  EXPECT_EQ(out.next, "next");
}

INSTANTIATE_TEST_SUITE_P(
    Limits, PlainNumbers,
    testing::Values(plain_case{"NegativeZero", "-0"}, plain_case{"PlusPoint", "+.5"},
                    plain_case{"NineteenDigits", "9999999999999999999"},
                    plain_case{"NineteenDigitsWithPoint", "999999999.9999999999"},
                    // 2^64: the integer of its digits does not fit 64 bits.
                    plain_case{"TwentyDigits", "18446744073709551616"},
                    plain_case{"TwentyDigitsWithPoint", "1.8446744073709551616"},
                    plain_case{"TwentyDigitsLeadingZeros", "00000000000000000001"},
                    plain_case{"TwoToThe53", "9007199254740992"},
                    plain_case{"TwoToThe53PlusOne", "9007199254740993"},
                    // Above 2^53 the integer of the digits is not exact as a double, and dividing
                    // the rounded integer would give the single below.
                    plain_case{"RoundedTwiceAbove2To53", "15.5606131553649899"},
                    plain_case{"RoundedTwiceAbove2To53Again", "6.20541119575500485"},
                    plain_case{"NineteenDecimals", ".1234567890123456789"},
                    plain_case{"TwentyDecimals", ".12345678901234567890"},
                    plain_case{"SmallestSevenDigits", "0.0000001"},
                    plain_case{"ManyLeadingZeros", "0.000000000000000000000000000000000001"}),
    [](const testing::TestParamInfo<plain_case>& info) { return std::string(info.param.name); });

// Whole numbers, which take no division, and their neighbours: a point at the end, a sign
// in front, leading zeros, and digit counts around 2^24 (where a single first rounds), 15
// digits (below which the integer of the digits is always below 2^53) and 2^53 (past which
// the digits are left to the general conversion).
INSTANTIATE_TEST_SUITE_P(
    WholeNumbers, PlainNumbers,
    testing::Values(plain_case{"Angle", "90"}, plain_case{"Hexagonal", "120"},
                    plain_case{"Zero", "0"}, plain_case{"PlusSeven", "+7"},
                    plain_case{"NegativeWhole", "-273"}, plain_case{"PointAtEnd", "5."},
                    plain_case{"NegativePointAtEnd", "-5."}, plain_case{"ZeroPoint", "0."},
                    plain_case{"LeadingZeros", "007"}, plain_case{"TwoToThe24PlusOne", "16777217"},
                    plain_case{"TwoToThe24PlusThree", "16777219"},
                    plain_case{"FifteenDigits", "123456789012345"},
                    plain_case{"FifteenDigitsWithPoint", "99999999.9999999"},
                    plain_case{"SixteenDigits", "1234567890123456"},
                    plain_case{"SixteenDigitsWithPoint", "9007199.254740993"},
                    plain_case{"TwoToThe53MinusOne", "9007199254740991"},
                    plain_case{"EighteenDigits", "123456789012345678"},
                    plain_case{"WholeWithZeroDecimals", "90.000"}, plain_case{"OneDecimal", "90.5"},
                    // Eight characters: seven digits and a point, or eight digits whose
                    // integer is below 2^24 (exact in single precision) or just reaches it.
                    plain_case{"SevenDecimals", ".1234567"},
                    plain_case{"PointFirstSeven", "9.999999"},
                    plain_case{"EightDigitsBelow2To24", "01677721"},
                    plain_case{"EightDigitsAt2To24", "16777216"},
                    plain_case{"EightDigitsPast2To24", "99999999"}, plain_case{"PointAlone", "."}),
    [](const testing::TestParamInfo<plain_case>& info) { return std::string(info.param.name); });

// Lines of every length from 8 to 70, as three numbers on a line and three on the next, as
// six on a line, and as six followed by a remark, the numbers as wide as the length needs:
// each value as the C library converts its token.
TEST(SuccessiveLists, EveryLineLength) {
  struct line {
    std::string text;
    std::vector<float> values;
  };
  // n numbers with a point, one blank apart, whose line is length characters long.
  const auto numbers = [](int n, int length) {
    line l;
    int left = length - (n - 1);  // the characters of the numbers
    for (int i = 0; i < n; ++i) {
      const int width = std::min(8, left - 2 * (n - 1 - i));
      std::string t = std::to_string(i + 1) + ".";
      while (static_cast<int>(t.size()) < width)
        t += static_cast<char>('0' + (t.size() * 7 + static_cast<std::size_t>(i)) % 10);
      l.text += (i > 0 ? " " : "") + t;
      l.values.push_back(static_cast<float>(std::strtod(t.c_str(), nullptr)));
      left -= width;
    }
    EXPECT_EQ(l.text.size(), static_cast<std::size_t>(length)) << l.text;
    return l;
  };
  const auto expect_read = [](const std::string& input, const std::vector<float>& values) {
    const testing_cells::cell_read out = testing_cells::read_cells(input);
    ASSERT_EQ(out.status, 0) << input;
    for (std::size_t i = 0; i < 6; ++i)
      ASSERT_EQ(bits(out.lists.at(0)[i]), bits(values.at(i)))
          << "item " << i + 1 << " of " << input;
    ASSERT_EQ(out.next, "next") << input;
  };
  const auto joined = [](const line& a, const line& b) {
    std::vector<float> v = a.values;
    v.insert(v.end(), b.values.begin(), b.values.end());
    return v;
  };
  for (int length = 8; length <= 70; ++length) {
    if (length <= 26) {
      const line a = numbers(3, length);
      const line b = numbers(3, 20);
      expect_read(a.text + "\n" + b.text + "\nnext\n", joined(a, b));
      expect_read(b.text + "\n" + a.text + "\nnext\n", joined(b, a));
    }
    if (length >= 17 && length <= 53) {
      const line a = numbers(6, length);
      expect_read(a.text + "\nnext\n", a.values);
    }
    if (length >= 19) {
      const line a = numbers(6, 17);
      std::string text = a.text + " ";
      text += std::string(static_cast<std::size_t>(length) - text.size(), 'x');
      expect_read(text + "\nnext\n", a.values);
    }
    if (testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace ref2zem
