#include "formula/element_table.h"
#include "reference/element_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace ref2zem {
namespace {

// The 106 codes in index order, written out, with the display form of each.
struct listed_element {
  std::string_view code;
  std::string_view display;
};
// clang-format off
constexpr listed_element listed_elements[] = {
    {"AC", "Ac"}, {"AG", "Ag"}, {"AL", "Al"}, {"AM", "Am"}, {"AR", "Ar"},  // 1-5
    {"AS", "As"}, {"AT", "At"}, {"AU", "Au"}, {"B ", "B"}, {"BA", "Ba"},  // 6-10
    {"BE", "Be"}, {"BI", "Bi"}, {"BK", "Bk"}, {"BR", "Br"}, {"C ", "C"},  // 11-15
    {"CA", "Ca"}, {"CD", "Cd"}, {"CE", "Ce"}, {"CF", "Cf"}, {"CL", "Cl"},  // 16-20
    {"CM", "Cm"}, {"CO", "Co"}, {"CR", "Cr"}, {"CS", "Cs"}, {"CU", "Cu"},  // 21-25
    {"D ", "D"}, {"DY", "Dy"}, {"ER", "Er"}, {"ES", "Es"}, {"EU", "Eu"},  // 26-30
    {"F ", "F"}, {"FE", "Fe"}, {"FM", "Fm"}, {"FR", "Fr"}, {"GA", "Ga"},  // 31-35
    {"GD", "Gd"}, {"GE", "Ge"}, {"H ", "H"}, {"HE", "He"}, {"HF", "Hf"},  // 36-40
    {"HG", "Hg"}, {"HO", "Ho"}, {"I ", "I"}, {"IN", "In"}, {"IR", "Ir"},  // 41-45
    {"K ", "K"}, {"KR", "Kr"}, {"KU", "Ku"}, {"LA", "La"}, {"LI", "Li"},  // 46-50
    {"LU", "Lu"}, {"LW", "Lw"}, {"MD", "Md"}, {"MG", "Mg"}, {"MN", "Mn"},  // 51-55
    {"MO", "Mo"}, {"N ", "N"}, {"NA", "Na"}, {"NB", "Nb"}, {"ND", "Nd"},  // 56-60
    {"NE", "Ne"}, {"NI", "Ni"}, {"NO", "No"}, {"NP", "Np"}, {"O ", "O"},  // 61-65
    {"OS", "Os"}, {"P ", "P"}, {"PA", "Pa"}, {"PB", "Pb"}, {"PD", "Pd"},  // 66-70
    {"PM", "Pm"}, {"PO", "Po"}, {"PR", "Pr"}, {"PT", "Pt"}, {"PU", "Pu"},  // 71-75
    {"RA", "Ra"}, {"RB", "Rb"}, {"RE", "Re"}, {"RH", "Rh"}, {"RN", "Rn"},  // 76-80
    {"RU", "Ru"}, {"S ", "S"}, {"SB", "Sb"}, {"SC", "Sc"}, {"SE", "Se"},  // 81-85
    {"SI", "Si"}, {"SM", "Sm"}, {"SN", "Sn"}, {"SR", "Sr"}, {"T ", "T"},  // 86-90
    {"TA", "Ta"}, {"TB", "Tb"}, {"TC", "Tc"}, {"TE", "Te"}, {"TH", "Th"},  // 91-95
    {"TI", "Ti"}, {"TL", "Tl"}, {"TM", "Tm"}, {"U ", "U"}, {"V ", "V"},  // 96-100
    {"W ", "W"}, {"XE", "Xe"}, {"Y ", "Y"}, {"YB", "Yb"}, {"ZN", "Zn"},  // 101-105
    {"ZR", "Zr"},  // 106-106
};
// clang-format on
static_assert(std::size(listed_elements) == 106);

int listed_index(std::string_view code) {
  for (std::size_t i = 0; i < std::size(listed_elements); ++i)
    if (listed_elements[i].code == code) return static_cast<int>(i) + 1;
  return 0;
}

TEST(ElementTable, HoldsTheListedCodesInIndexOrder) {
  ASSERT_EQ(element_table.size(), std::size(listed_elements));
  for (std::size_t i = 0; i < element_table.size(); ++i)
    EXPECT_EQ(element_table[i], listed_elements[i].code) << i + 1;
  EXPECT_EQ(priority_elements,
            (std::array<int, 6>{listed_index("C "), listed_index("H "), listed_index("O "),
                                listed_index("N "), listed_index("S "), listed_index("P ")}));
}

TEST(FindElement, FindsEveryListedCodeAtItsIndex) {
  for (std::size_t i = 0; i < std::size(listed_elements); ++i)
    EXPECT_EQ(reference::find_element(listed_elements[i].code), static_cast<int>(i) + 1)
        << listed_elements[i].code;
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
    EXPECT_EQ(reference::find_element(p.code), p.index) << p.code;
}

TEST(FindElement, MissesCodesOutsideTheTable) {
  for (std::string_view code :
       {"A ", "J ", "Q ", "XX",       "ZZ",    "ca", "Ca", "cA", "c ", "C1", "  ", " C",
        "(C", "AA", "ZS", "\xff\xff", "C\xe1", "@ ", "[ ", "C@", "C[", "`A", "{ "})
    EXPECT_EQ(reference::find_element(code), 0) << code;
  EXPECT_EQ(reference::find_element(std::string_view("C\0", 2)), 0);
  EXPECT_EQ(reference::find_element("C"), 0);  // codes are two characters
  EXPECT_EQ(reference::find_element("CAX"), 0);
  EXPECT_EQ(reference::find_element(""), 0);
}

// Every byte pair against a scan of the listed codes: the lookup's range checks on both
// characters are what keep bytes next to the letters (and above 127) out.
TEST(FindElement, AgreesWithTheListOverAllBytePairs) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const char code[2] = {static_cast<char>(a), static_cast<char>(b)};
      const std::string_view view(code, 2);
      ASSERT_EQ(reference::find_element(view), listed_index(view)) << a << ' ' << b;
    }
  }
}

TEST(DisplaySymbol, EveryIndexShowsItsListedForm) {
  for (std::size_t i = 0; i < std::size(listed_elements); ++i) {
    std::string expected(listed_elements[i].display);
    expected.resize(8, ' ');
    EXPECT_EQ(reference::display_symbol(static_cast<int>(i) + 1).view(), expected) << i + 1;
  }
  EXPECT_EQ(reference::display_symbol(16).view(), "Ca      ");
  EXPECT_EQ(reference::display_symbol(15).view(), "C       ");
  EXPECT_EQ(reference::display_symbol(20).view(), "Cl      ");
  EXPECT_EQ(reference::display_symbol(101).view(), "W       ");
}

// The output rank of each element, written out by code: C H O N S P, then the rest of the
// listed codes in index order.
TEST(OutputRank, PriorityFirstThenTableOrder) {
  struct rank_case {
    std::string_view code;
    int rank;
  };
  for (const auto& c :
       {rank_case{"C ", 0}, rank_case{"H ", 1}, rank_case{"O ", 2}, rank_case{"N ", 3},
        rank_case{"S ", 4}, rank_case{"P ", 5}, rank_case{"AC", 6}, rank_case{"B ", 14},
        rank_case{"CA", 20}, rank_case{"NE", 63}, rank_case{"NI", 64}, rank_case{"ZR", 105}})
    EXPECT_EQ(output_rank[static_cast<std::size_t>(listed_index(c.code))], c.rank) << c.code;
  // Every rank once.
  std::vector<int> ranks(output_rank.begin() + 1, output_rank.end());
  std::sort(ranks.begin(), ranks.end());
  std::vector<int> all(element_count);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(ranks, all);
}

TEST(RankByCode, AgreesWithFindElementOverAllLetterCodes) {
  for (char first = 'A'; first <= 'Z'; ++first) {
    for (const char second : std::string(" ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
      const char code[2] = {first, second};
      const int index = listed_index({code, 2});
      const int expected = index == 0 ? 255 : output_rank[static_cast<std::size_t>(index)];
      EXPECT_EQ(rank_by_code[static_cast<std::size_t>(code_slot(first, second))], expected)
          << first << second;
    }
  }
}

struct order_case {
  const char* name;
  std::vector<std::string_view> input;
  std::vector<std::string_view> expected;
  friend void PrintTo(const order_case& c, std::ostream* os) {
    for (std::string_view code : c.input)
      *os << '"' << code << "\" ";
  }
};

// The lists as a tally that takes each element once with its count hands them back.
void order_by_tally(std::vector<int>& indices, std::vector<float>& counts) {
  element_tally tally;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const unsigned rank = output_rank[static_cast<std::size_t>(indices[i])];
    ASSERT_FALSE(tally.holds(rank));
    tally.enter(rank, counts[i]);
    ASSERT_TRUE(tally.holds(rank));
  }
  ASSERT_EQ(tally.size(), static_cast<int>(indices.size()));
  tally.write_in_order(indices, counts);
}

class ElementTallyOrder : public testing::TestWithParam<order_case> {};

// Each count is tied to its index, so a count that fails to move with its index shows.
TEST_P(ElementTallyOrder, PutsPriorityFirstThenTableOrder) {
  const auto& c = GetParam();
  std::vector<int> indices;
  for (auto code : c.input)
    indices.push_back(reference::find_element(code));
  ASSERT_EQ(std::count(indices.begin(), indices.end(), 0), 0);
  std::vector<float> counts;
  for (int index : indices)
    counts.push_back(static_cast<float>(index) + 0.5f);
  order_by_tally(indices, counts);
  std::vector<std::string_view> codes;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    codes.push_back(element_code(indices[i]));
    EXPECT_EQ(counts[i], static_cast<float>(indices[i]) + 0.5f);
  }
  EXPECT_EQ(codes, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ElementTallyOrder,
    testing::Values(
        order_case{"Empty", {}, {}}, order_case{"SingleOther", {"ZR"}, {"ZR"}},
        order_case{"SinglePriority", {"P "}, {"P "}},
        order_case{"OnlyOthersInTableOrder", {"ZR", "B ", "NA"}, {"B ", "NA", "ZR"}},
        order_case{"AlreadyInOrder", {"O ", "P ", "CA"}, {"O ", "P ", "CA"}},
        order_case{"CarbonAndHydrogenFirst", {"CA", "H ", "C "}, {"C ", "H ", "CA"}},
        order_case{"PriorityReversed",
                   {"P ", "S ", "N ", "O ", "H ", "C "},
                   {"C ", "H ", "O ", "N ", "S ", "P "}},
        order_case{"EveryPriorityWithTheFirstAndLastOthers",
                   {"ZR", "P ", "AC", "S ", "N ", "O ", "H ", "C "},
                   {"C ", "H ", "O ", "N ", "S ", "P ", "AC", "ZR"}},
        order_case{"AcrossTheSixtyFourthPlace",
                   {"NI", "ZR", "NE", "C ", "AC"},
                   {"C ", "AC", "NE", "NI", "ZR"}},
        order_case{
            "OnlyPlacesFromTheSixtyFifthOn", {"ZR", "NI", "XE", "PB"}, {"NI", "PB", "XE", "ZR"}},
        order_case{"PriorityLastOfTwo", {"ZR", "O "}, {"O ", "ZR"}},
        order_case{"IsotopesSortAmongTheirLetters",
                   {"T ", "DY", "D ", "TA", "O ", "CU", "H "},
                   {"H ", "O ", "CU", "D ", "DY", "T ", "TA"}},
        order_case{"BlankBeforeLetters", {"BA", "BE", "B ", "BI"}, {"B ", "BA", "BE", "BI"}},
        order_case{"Mixed",
                   {"SI", "O ", "ZN", "C ", "AC", "P ", "H ", "FE"},
                   {"C ", "H ", "O ", "P ", "AC", "FE", "SI", "ZN"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sums stay at their element: adding to one element changes no other, on either side of
// the 64th place.
TEST(ElementTally, AddsToTheElementHeldOnly) {
  element_tally tally;
  const int ne = listed_index("NE");
  const int ni = listed_index("NI");
  const int c = listed_index("C ");
  const int zr = listed_index("ZR");
  for (const int index : {ni, zr, ne, c})
    tally.enter(output_rank[static_cast<std::size_t>(index)], 1.0f);
  tally.add(output_rank[static_cast<std::size_t>(ne)], 2.0f);
  tally.add(output_rank[static_cast<std::size_t>(ni)], 4.0f);
  tally.add(output_rank[static_cast<std::size_t>(zr)], 8.0f);
  tally.add(output_rank[static_cast<std::size_t>(ne)], 16.0f);
  EXPECT_EQ(tally.size(), 4);
  EXPECT_FALSE(tally.holds(62));
  EXPECT_FALSE(tally.holds(65));
  EXPECT_FALSE(tally.holds(104));
  std::vector<int> indices(4);
  std::vector<float> counts(4);
  tally.write_in_order(indices, counts);
  EXPECT_EQ(indices, (std::vector<int>{c, ne, ni, zr}));
  EXPECT_EQ(counts, (std::vector<float>{1.0f, 19.0f, 5.0f, 9.0f}));
}

// Random distinct lists of every length up to 30 against the order's definition.
TEST(ElementTallyOrder, RandomListsComeOutInOutputOrder) {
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
    order_by_tally(indices, counts);
    ASSERT_EQ(indices, expected);
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(counts[i], static_cast<float>(indices[i]));
  }
}

// All 106 elements at once: the tally holds more than a formula may name.
TEST(ElementTally, EveryElementComesOutInOutputOrder) {
  std::vector<int> indices(element_count);
  std::iota(indices.rbegin(), indices.rend(), 1);
  std::vector<float> counts(indices.begin(), indices.end());
  order_by_tally(indices, counts);
  std::vector<std::string_view> codes;
  for (const int index : indices)
    codes.push_back(element_code(index));
  std::vector<std::string_view> expected = {"C ", "H ", "O ", "N ", "S ", "P "};
  for (const listed_element& e : listed_elements)
    if (std::find(expected.begin(), expected.end(), e.code) == expected.end())
      expected.push_back(e.code);
  EXPECT_EQ(codes, expected);
  for (std::size_t i = 0; i < indices.size(); ++i)
    EXPECT_EQ(counts[i], static_cast<float>(indices[i]));
}

}  // namespace
}  // namespace ref2zem
