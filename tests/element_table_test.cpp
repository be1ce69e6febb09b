/*
 * Checks the element table and the orders derived from it against a separate listing, then the
 * tally that collects a count for each element. A two-character code, with a blank after a single
 * letter, leads to an index counted from 1, where 0 means an unknown code. output_rank turns the
 * index into a rank counted from 0, and the tally enters, finds and adds by that rank. The
 * ordering tests go through order_by_tally, which feeds in distinct elements and overwrites the
 * same lists with what write_in_order hands back.
 */
#include "formula/element_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "listed_elements.h"
#include "reference/element_reference.h"

namespace ref2zem {
namespace {

using namespace listed;

TEST(ElementTable, HoldsTheListedCodesInIndexOrder) {
  ASSERT_EQ(element_table.size(), std::size(listed_elements));
  for (std::size_t i = 0; i < element_table.size(); ++i)
    EXPECT_EQ(element_table[i], listed_elements[i].code) << i + 1;
  // The array holds table indices, and the position of each is its output rank, from 0 for C to 5
  // for P.
  EXPECT_EQ(priority_elements,
            (std::array<int, 6>{listed_index("C "), listed_index("H "), listed_index("O "),
                                listed_index("N "), listed_index("S "), listed_index("P ")}));
}

// The output rank of each element, written out by code: C H O N S P, then the rest of the
// listed codes in index order.
TEST(OutputRank, PriorityFirstThenTableOrder) {
  struct rank_case {
    std::string_view code;
    int rank;
  };
  // AC gets 6, the first rank after the priority elements, and ZR gets 105, the last. NE and NI,
  // at 63 and 64, are the neighbours on which the tally tests below rely.
  for (const auto& c :
       {rank_case{"C ", 0}, rank_case{"H ", 1}, rank_case{"O ", 2}, rank_case{"N ", 3},
        rank_case{"S ", 4}, rank_case{"P ", 5}, rank_case{"AC", 6}, rank_case{"B ", 14},
        rank_case{"CA", 20}, rank_case{"NE", 63}, rank_case{"NI", 64}, rank_case{"ZR", 105}})
    EXPECT_EQ(output_rank[static_cast<std::size_t>(listed_index(c.code))], c.rank) << c.code;
  // Every rank once.
  std::vector<int> ranks(output_rank.begin() + 1, output_rank.end());
  // Entry 0 of output_rank stands for no element and was left out above. Once sorted, the ranks
  // must read 0, 1, 2 and so on, which rules out gaps and duplicates together.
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
      // 255 marks a pair that is no element and cannot be mistaken for a rank, since ranks end at
      // 105. The loops try 26 * 27 = 702 codes.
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
    // An element may be entered once, so its rank must be free before and held after. A failed
    // ASSERT returns from this function only, leaving both lists as they came.
    ASSERT_FALSE(tally.holds(rank));
    tally.enter(rank, counts[i]);
    ASSERT_TRUE(tally.holds(rank));
  }
  ASSERT_EQ(tally.size(), static_cast<int>(indices.size()));
  // Overwriting the input is possible because the loop has read both lists to the end, and their
  // length has just been found equal to the tally's size.
  tally.write_in_order(indices, counts);
}

class ElementTallyOrder : public testing::TestWithParam<order_case> {};

// Each count is tied to its index, so a count that fails to move with its index shows.
TEST_P(ElementTallyOrder, PutsPriorityFirstThenTableOrder) {
  const auto& c = GetParam();
  std::vector<int> indices;
  for (auto code : c.input)
    indices.push_back(reference::find_element(code));
  // A code that find_element does not know gives 0, so a misspelt case stops here instead of being
  // ranked through entry 0.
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
  // Each count starts at 1 and each later addition is a different power of two, so a total tells
  // which additions reached it: NE ends at 1 + 2 + 16 = 19.
  for (const int index : {ni, zr, ne, c})
    tally.enter(output_rank[static_cast<std::size_t>(index)], 1.0f);
  tally.add(output_rank[static_cast<std::size_t>(ne)], 2.0f);
  tally.add(output_rank[static_cast<std::size_t>(ni)], 4.0f);
  tally.add(output_rank[static_cast<std::size_t>(zr)], 8.0f);
  tally.add(output_rank[static_cast<std::size_t>(ne)], 16.0f);
  EXPECT_EQ(tally.size(), 4);
  // These ranks lie next to the held 63, 64 and 105 and must still be free.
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
  // States the order without output_rank: 0 to 5 for priority elements, 6 + index for the others.
  // The gaps this leaves do not matter, as the results are only compared with each other.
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
    // The front of a shuffled list of different indices has no repeats, as order_by_tally
    // requires. Its length runs from 0 to 30.
    std::vector<int> indices(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<float> counts;
    for (int index : indices)
      counts.push_back(static_cast<float>(index));
    // Copied now because order_by_tally overwrites indices.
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
  // Filling from the back puts the highest index first, so the table order goes in reversed.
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
