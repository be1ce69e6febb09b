#include "formula/element_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace ref2zem {
namespace {

int linear_find(std::string_view code) {
  for (int i = 1; i <= element_count; ++i)
    if (element_code(i) == code) return i;
  return 0;
}

TEST(FindElement, FindsEveryCodeAtItsIndex) {
  for (int i = 1; i <= element_count; ++i)
    EXPECT_EQ(find_element(element_code(i)), i) << i;
}

TEST(FindElement, KnownPositions) {
  struct position {
    std::string_view code;
    int index;
  };
  for (const auto& p :
       {position{"AC", 1}, position{"B ", 9}, position{"BA", 10}, position{"C ", 15},
        position{"CA", 16}, position{"D ", 26}, position{"H ", 38}, position{"KU", 48},
        position{"LW", 52}, position{"N ", 57}, position{"O ", 65}, position{"P ", 67},
        position{"S ", 82}, position{"T ", 90}, position{"ZR", 106}})
    EXPECT_EQ(find_element(p.code), p.index) << p.code;
}

TEST(FindElement, MissesCodesOutsideTheTable) {
  for (std::string_view code : {"A ", "J ", "Q ", "XX", "ZZ", "ca", "Ca", "cA", "c ", "C1", "  ",
                                " C", "(C", "AA", "ZS", "\xff\xff", "C\xe1"})
    EXPECT_EQ(find_element(code), 0) << code;
  EXPECT_EQ(find_element(std::string_view("C\0", 2)), 0);
  EXPECT_EQ(find_element("C"), 0);  // codes are two characters
  EXPECT_EQ(find_element("CAX"), 0);
  EXPECT_EQ(find_element(""), 0);
}

// Every byte pair: the search with its fixed first probe agrees with a plain scan, so no
// code is lost to the probe order and bytes above 127 compare as unsigned.
TEST(FindElement, AgreesWithLinearScanOverAllBytePairs) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char code[2] = {static_cast<char>(a), static_cast<char>(b)};
      const std::string_view view(code, 2);
      ASSERT_EQ(find_element(view), linear_find(view)) << a << ' ' << b;
    }
  }
}

TEST(DisplaySymbol, LowersTheSecondLetterAndPads) {
  EXPECT_EQ(display_symbol(16).view(), "Ca      ");
  EXPECT_EQ(display_symbol(15).view(), "C       ");
  EXPECT_EQ(display_symbol(20).view(), "Cl      ");
  EXPECT_EQ(display_symbol(101).view(), "W       ");
  EXPECT_EQ(display_symbol(48).view(), "Ku      ");
  EXPECT_EQ(display_symbol(106).view(), "Zr      ");
  EXPECT_EQ(display_symbol(1).view(), "Ac      ");
}

TEST(DisplaySymbol, EveryIndexShowsItsCode) {
  for (int i = 1; i <= element_count; ++i) {
    const std::string_view code = element_code(i);
    std::string expected(8, ' ');
    expected[0] = code[0];
    expected[1] = code[1] == ' ' ? ' ' : static_cast<char>(code[1] - 'A' + 'a');
    EXPECT_EQ(display_symbol(i).view(), expected) << i;
  }
}

struct order_case {
  const char* name;
  std::vector<std::string_view> input;
  std::vector<std::string_view> expected;
};

class OrderElements : public testing::TestWithParam<order_case> {};

// Each count is tied to its index, so a count that fails to move with its index shows.
TEST_P(OrderElements, PutsPriorityFirstThenTableOrder) {
  const auto& c = GetParam();
  std::vector<int> indices;
  for (auto code : c.input)
    indices.push_back(find_element(code));
  ASSERT_EQ(std::count(indices.begin(), indices.end(), 0), 0);
  std::vector<float> counts;
  for (int index : indices)
    counts.push_back(static_cast<float>(index) + 0.5f);
  order_elements(indices, counts);
  std::vector<std::string_view> codes;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    codes.push_back(element_code(indices[i]));
    EXPECT_EQ(counts[i], static_cast<float>(indices[i]) + 0.5f);
  }
  EXPECT_EQ(codes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OrderElements,
    testing::Values(order_case{"Empty", {}, {}}, order_case{"SingleOther", {"ZR"}, {"ZR"}},
                    order_case{"SinglePriority", {"P "}, {"P "}},
                    order_case{"OnlyOthersInTableOrder", {"ZR", "B ", "NA"}, {"B ", "NA", "ZR"}},
                    order_case{"AlreadyInOrder", {"O ", "P ", "CA"}, {"O ", "P ", "CA"}},
                    order_case{"CarbonAndHydrogenFirst", {"CA", "H ", "C "}, {"C ", "H ", "CA"}},
                    order_case{"PriorityReversed",
                               {"P ", "S ", "N ", "O ", "H ", "C "},
                               {"C ", "H ", "O ", "N ", "S ", "P "}},
                    order_case{"PriorityLastOfTwo", {"ZR", "O "}, {"O ", "ZR"}},
                    order_case{"IsotopesSortAmongTheirLetters",
                               {"T ", "DY", "D ", "TA", "O ", "CU", "H "},
                               {"H ", "O ", "CU", "D ", "DY", "T ", "TA"}},
                    order_case{
                        "BlankBeforeLetters", {"BA", "BE", "B ", "BI"}, {"B ", "BA", "BE", "BI"}},
                    order_case{"Mixed",
                               {"SI", "O ", "ZN", "C ", "AC", "P ", "H ", "FE"},
                               {"C ", "H ", "O ", "P ", "AC", "FE", "SI", "ZN"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random distinct lists of every length up to 30 against the order's definition.
TEST(OrderElements, RandomListsComeOutInOutputOrder) {
  std::mt19937 random(20240611);
  auto rank = [](int index) {
    const auto* p = std::find(priority_elements.begin(), priority_elements.end(), index);
    return p != priority_elements.end() ? static_cast<int>(p - priority_elements.begin())
                                        : 6 + index;
  };
  std::vector<int> all(element_count);
  std::iota(all.begin(), all.end(), 1);
  for (int round = 0; round < 2000; ++round) {
    std::shuffle(all.begin(), all.end(), random);
    const auto n = static_cast<std::size_t>(random() % 31);
    std::vector<int> indices(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<float> counts;
    for (int index : indices)
      counts.push_back(static_cast<float>(index));
    std::vector<int> expected = indices;
    std::sort(expected.begin(), expected.end(), [&](int a, int b) { return rank(a) < rank(b); });
    order_elements(indices, counts);
    ASSERT_EQ(indices, expected);
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(counts[i], static_cast<float>(indices[i]));
  }
}

}  // namespace
}  // namespace ref2zem
