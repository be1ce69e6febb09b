// The field editors against the field-by-field reference built on the C library's
// conversions: the fixed field in every shape and by the digit tables of the layouts'
// shapes, the integer field at run-time and compile-time widths, and the count field's
// framed form.
#include "textio/field_edit.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cross_checks.h"
#include "driver/table_line.h"
#include "reference/edit_reference.h"
#include "reference/flat_values.h"

namespace ref2zem {
namespace {

using namespace cross_checks;

struct width_decimals {
  int w;
  int d;
};

void PrintTo(const width_decimals& f, std::ostream* os) {
  *os << "fixed_field(" << f.w << ", " << f.d << ")";
}

std::string width_name(const testing::TestParamInfo<width_decimals>& info) {
  char name[32];
  std::snprintf(name, sizeof name, "W%dD%d", info.param.w, info.param.d);
  return name;
}

std::string describe(float v, int w, int d, const std::string& got, const std::string& expected) {
  char value[64];
  std::snprintf(value, sizeof value, "%a (%.9g)", static_cast<double>(v), static_cast<double>(v));
  return std::string(value) + " in " + std::to_string(w) + "." + std::to_string(d) + ": got '" +
         got + "', expected '" + expected + "'";
}

// edit_fixed, and edit_fixed<W, D> for the layouts' shapes (the digit tables for the table
// line's), against the reference: an empty string when they agree.
template <int W, int D>
std::string fixed_fault(float v) {
  const std::string expected = reference::fixed_field_text(v, W, D);
  char general[W];
  edit_fixed(general, W, D, v);
  if (std::memcmp(general, expected.data(), W) != 0)
    return describe(v, W, D, std::string(general, W), expected);
  char fast[W];
  edit_fixed<W, D>(fast, v);
  if (std::memcmp(fast, expected.data(), W) != 0)
    return describe(v, W, D, std::string(fast, W), expected) + " (as the layouts edit it)";
  return {};
}

std::string fixed_fault(float v, int w, int d) {
  const std::string expected = reference::fixed_field_text(v, w, d);
  std::string got(static_cast<std::size_t>(w), 'z');
  edit_fixed(got.data(), w, d, v);
  return got == expected ? std::string() : describe(v, w, d, got, expected);
}

// One shape of the layouts, by the compile-time editor.
std::string layout_fixed_fault(float v, int w, int d) {
  if (w == 6 && d == 2) return fixed_fault<6, 2>(v);
  if (w == 9 && d == 4) return fixed_fault<9, 4>(v);
  if (w == 7 && d == 3) return fixed_fault<7, 3>(v);
  if (w == 12 && d == 2) return fixed_fault<12, 2>(v);
  return fixed_fault(v, w, d);
}

class EditFixed : public testing::TestWithParam<width_decimals> {};

TEST_P(EditFixed, AgreesWithTheLibraryConversion) {
  const auto [w, d] = GetParam();
  real_source reals(77u + static_cast<unsigned>(w * 100 + d));
  std::vector<float> values = {0.0f,
                               -0.0f,
                               infinity,
                               -infinity,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::denorm_min(),
                               8589934592.0f,
                               8589934591.0f,
                               -8589934592.0f};
  for (int k = 0; k < 200000; ++k)
    values.push_back(reals.next(w, d));
  int failures = 0;
  for (float v : values) {
    const std::string fault = layout_fixed_fault(v, w, d);
    if (!fault.empty() && ++failures <= 20) ADD_FAILURE() << fault;
  }
}

// The fields of the layouts, narrow fields where the optional 0 matters, no decimals, and
// decimals past the exact integer rounding.
INSTANTIATE_TEST_SUITE_P(Widths, EditFixed,
                         testing::Values(width_decimals{6, 2}, width_decimals{9, 4},
                                         width_decimals{7, 3}, width_decimals{12, 2},
                                         width_decimals{4, 2}, width_decimals{3, 2},
                                         width_decimals{2, 2}, width_decimals{1, 0},
                                         width_decimals{5, 0}, width_decimals{20, 9},
                                         width_decimals{40, 12}, width_decimals{60, 40}),
                         width_name);

// Every bit pattern through the layouts' fixed fields; make exhaustive runs them.
class FixedFieldExhaustive : public testing::TestWithParam<width_decimals> {};

TEST_P(FixedFieldExhaustive, AllBitPatterns) {
  const auto [w, d] = GetParam();
  check_all_bit_patterns([w = w, d = d](float v) { return layout_fixed_fault(v, w, d); });
}

INSTANTIATE_TEST_SUITE_P(DISABLED_Layouts, FixedFieldExhaustive,
                         testing::Values(width_decimals{6, 2}, width_decimals{9, 4},
                                         width_decimals{7, 3}, width_decimals{12, 2}),
                         width_name);

// The values at the edges of the digit tables' range for the table line's fixed fields:
// the largest that the tables hold, the first past them (in digits or by rounding), and
// the signs. Literal expectations, so that a table guard moved by one value fails.
struct edge_case {
  const char* name;
  int w;
  int d;
  float value;
  const char* expected;
};

void PrintTo(const edge_case& c, std::ostream* os) {
  *os << c.name << ": " << c.value << " in " << c.w << "." << c.d;
}

class DigitTableEdge : public testing::TestWithParam<edge_case> {};

TEST_P(DigitTableEdge, EditsTheField) {
  const edge_case& c = GetParam();
  std::string got(static_cast<std::size_t>(c.w) + 8, 'z');
  if (c.w == 9)
    edit_fixed<9, 4>(got.data(), c.value);
  else if (c.w == 7)
    edit_fixed<7, 3>(got.data(), c.value);
  else
    edit_fixed<12, 2>(got.data(), c.value);
  EXPECT_EQ(got, std::string(c.expected) + "zzzzzzzz");
  EXPECT_EQ(std::string(c.expected), reference::fixed_field_text(c.value, c.w, c.d));
}

const edge_case digit_table_edges[] = {
    {"F94Zero", 9, 4, 0.0f, "   0.0000"},
    {"F94NegativeZero", 9, 4, -0.0f, "   0.0000"},
    {"F94NegativeRoundsToZero", 9, 4, -0.00004f, "   0.0000"},
    {"F94NegativeSmallest", 9, 4, -0.0001f, "  -0.0001"},
    {"F94SmallestShown", 9, 4, 0.0001f, "   0.0001"},
    {"F94TenExactly", 9, 4, 10.0f, "  10.0000"},
    {"F94HundredExactly", 9, 4, 100.0f, " 100.0000"},
    {"F94ThousandExactly", 9, 4, 1000.0f, "1000.0000"},
    {"F94Largest", 9, 4, 9999.999f, "9999.9990"},
    {"F94CarriesToTwoDigits", 9, 4, 9.99996f, "  10.0000"},
    {"F94TenThousand", 9, 4, 10000.0f, "*********"},
    {"F94Negative", 9, 4, -12.5f, " -12.5000"},
    {"F73Zero", 7, 3, 0.0f, "  0.000"},
    {"F73TenExactly", 7, 3, 10.0f, " 10.000"},
    {"F73HundredExactly", 7, 3, 100.0f, "100.000"},
    {"F73Largest", 7, 3, 999.999f, "999.999"},
    {"F73RoundsPastTheTables", 7, 3, 999.9995f, "*******"},
    {"F73Thousand", 7, 3, 1000.0f, "*******"},
    {"F73Negative", 7, 3, -90.0f, "-90.000"},
    {"F73NegativeRoundsToZero", 7, 3, -0.0004f, "  0.000"},
    {"F122Zero", 12, 2, 0.0f, "        0.00"},
    {"F122TenThousandExactly", 12, 2, 10000.0f, "    10000.00"},
    {"F122HundredThousandExactly", 12, 2, 100000.0f, "   100000.00"},
    {"F122LargestOfSixDigits", 12, 2, 999999.94f, "   999999.94"},
    {"F122Million", 12, 2, 1000000.0f, "  1000000.00"},
    {"F122SevenDigits", 12, 2, 1234567.0f, "  1234567.00"},
    {"F122Negative", 12, 2, -1.25f, "       -1.25"},
    {"F122Infinity", 12, 2, infinity, " Infinity   "},
    {"F122NaN", 12, 2, std::numeric_limits<float>::quiet_NaN(), " NaN        "},
};
INSTANTIATE_TEST_SUITE_P(TableLineFields, DigitTableEdge, testing::ValuesIn(digit_table_edges),
                         [](const auto& info) { return std::string(info.param.name); });

// One integer_field width, edited with the width as a run-time value (the walk's way) and
// as a compile-time one (the layouts' way).
struct integer_width {
  int w;
  std::string (*flat)(std::int32_t);
};

void PrintTo(const integer_width& c, std::ostream* os) {
  *os << "integer_field(" << c.w << ")";
}

template <int W>
constexpr edit_item integer_items[] = {integer_field(W)};

template <int W>
std::string flat_integer(std::int32_t v) {
  const edit_value values[] = {edit_value::integer(v)};
  std::string got(W, 'z');
  EXPECT_EQ(flat_write<integer_items<W>>(got.data(), got.size(), values), std::size_t{W});
  return got;
}

class IntegerField : public testing::TestWithParam<integer_width> {};

TEST_P(IntegerField, AgreesWithTheLibraryConversion) {
  const int w = GetParam().w;
  std::mt19937 random(5u + static_cast<unsigned>(w));
  // Both sides of every digit count, of each four-digit group and of the widths.
  std::vector<std::int32_t> values = {0, 2147483647, -2147483647 - 1};
  for (std::int64_t p = 1; p <= 1000000000; p *= 10)
    for (std::int64_t v : {p - 1, p, p + 1, 2 * p, 9 * p})
      if (v <= 2147483647) {
        values.push_back(static_cast<std::int32_t>(v));
        values.push_back(static_cast<std::int32_t>(-v));
      }
  for (int k = 0; k < 20000; ++k) {
    const auto bits = static_cast<std::int32_t>(random());
    values.push_back(bits);
    values.push_back(bits >> (random() % 31));  // all magnitudes
  }
  for (std::int32_t v : values) {
    const std::string expected = reference::integer_field_text(v, w);
    std::string got(static_cast<std::size_t>(w), 'z');
    edit_integer(got.data(), got.size(), v);
    ASSERT_EQ(got, expected) << v << " in a run-time width";
    ASSERT_EQ(GetParam().flat(v), expected) << v << " in a compile-time width";
  }
}

// Narrower than one group, one group, the eight characters of two, past them, the twelve of
// three, and wider.
INSTANTIATE_TEST_SUITE_P(
    Widths, IntegerField,
    testing::Values(integer_width{1, flat_integer<1>}, integer_width{2, flat_integer<2>},
                    integer_width{3, flat_integer<3>}, integer_width{4, flat_integer<4>},
                    integer_width{5, flat_integer<5>}, integer_width{6, flat_integer<6>},
                    integer_width{7, flat_integer<7>}, integer_width{8, flat_integer<8>},
                    integer_width{9, flat_integer<9>}, integer_width{10, flat_integer<10>},
                    integer_width{11, flat_integer<11>}, integer_width{12, flat_integer<12>},
                    integer_width{13, flat_integer<13>}, integer_width{16, flat_integer<16>},
                    integer_width{20, flat_integer<20>}),
    [](const auto& info) { return "W" + std::to_string(info.param.w); });

// The 9.4 field at the edges of its digits and of its rounding, by the digit tables against
// the general editor: the integer part from one table and the decimals from another.
struct fixed_case {
  const char* name;
  float value;
};

std::ostream& operator<<(std::ostream& out, const fixed_case& c) {
  return out << c.name;
}

class NineFourField : public testing::TestWithParam<fixed_case> {};

TEST_P(NineFourField, AgreesWithEditFixed) {
  const float v = GetParam().value;
  char expected[9];
  edit_fixed(expected, 9, 4, v);
  char got[9 + 16];
  std::memset(got, 'z', sizeof got);
  edit_fixed<9, 4>(got, v);
  EXPECT_EQ(std::string(got, 9), std::string(expected, 9)) << v;
}

INSTANTIATE_TEST_SUITE_P(
    Values, NineFourField,
    testing::Values(
        fixed_case{"Zero", 0.0f}, fixed_case{"NegativeZero", -0.0f},
        fixed_case{"SmallestShown", 0.0001f}, fixed_case{"HalfOfTheLastDecimal", 0.00005f},
        fixed_case{"RoundsToZeroFromBelow", -0.00004f}, fixed_case{"ExactHalfToEven", 0.375f},
        fixed_case{"Carries", 9.99996f}, fixed_case{"OneDigit", 7.25f},
        fixed_case{"TwoDigits", 26.1961f}, fixed_case{"ThreeDigits", 100.0f},
        fixed_case{"FourDigits", 1234.5678f}, fixed_case{"Widest", 9999.9999f},
        fixed_case{"RoundsPastTheField", 9999.99995f}, fixed_case{"TooWide", 10000.0f},
        fixed_case{"Negative", -1.5f}, fixed_case{"NegativeWidest", -999.9999f},
        fixed_case{"Infinity", std::numeric_limits<float>::infinity()},
        fixed_case{"NaN", std::numeric_limits<float>::quiet_NaN()}, fixed_case{"Huge", 3e38f},
        fixed_case{"Tiny", std::numeric_limits<float>::denorm_min()}),
    [](const testing::TestParamInfo<fixed_case>& info) { return std::string(info.param.name); });

// The count field's framed form against the general editor: the six characters between
// two blanks and the count of leading blanks, for every count it takes; the counts it
// refuses (negative beyond rounding to zero, 999.995 or more, not finite) are the rest.
TEST(FramedCount, AgreesWithEditFixedWhereTheTablesTakeTheCount) {
  std::vector<float> counts = {0.0f,
                               -0.0f,
                               -0.004f,
                               -0.005f,
                               0.005f,
                               0.015f,
                               0.125f,
                               0.375f,
                               1.0f,
                               9.995f,
                               9.99f,
                               10.0f,
                               99.995f,
                               99.99f,
                               100.0f,
                               999.99f,
                               999.994f,
                               999.995f,
                               1000.0f,
                               -1.0f,
                               infinity,
                               -infinity,
                               std::numeric_limits<float>::quiet_NaN()};
  real_source reals(31u);
  for (int k = 0; k < 200000; ++k)
    counts.push_back(reals.next(6, 2));
  for (float v : counts) {
    char expected[6];
    edit_fixed(expected, 6, 2, v);
    const std::string field(expected, 6);
    const std::uint64_t q = field_detail::scaled_rounded_bits<2>(v);
    std::uint64_t framed = 0;
    std::size_t leading = 99;
    const bool taken = framed_count_by_tables(v, framed, leading);
    ASSERT_EQ(taken, q < 100000) << v;
    if (!taken) continue;
    char bytes[8];
    std::memcpy(bytes, &framed, 8);
    ASSERT_EQ(std::string(bytes, 8), " " + field + " ") << v;
    ASSERT_EQ(leading, field.find_first_not_of(' ')) << v;
    char compiled[6];
    edit_fixed<6, 2>(compiled, v);
    ASSERT_EQ(std::string(compiled, 6), field) << v;
  }
}

}  // namespace
}  // namespace ref2zem
