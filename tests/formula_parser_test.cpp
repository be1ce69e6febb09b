#include "formula/formula_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formula/element_table.h"

namespace ref2zem {
namespace {

using element = std::pair<std::string, float>;

struct parse_result {
  int status = 0;
  std::vector<element> elements;  // trimmed symbol, count
  std::string line;               // the returned line, all 80 characters
};

parse_result parse(std::string_view text) {
  fixed_text<80> line(text);
  std::array<symbol_text, max_formula_elements> symbols;
  std::array<float, max_formula_elements> counts{};
  parse_result result;
  parse_formula(line, symbols, counts, result.status);
  for (int i = 0; i < result.status; ++i)
    result.elements.emplace_back(std::string(symbols[i].trimmed()), counts[i]);
  result.line = std::string(line.view());
  return result;
}

std::string padded(std::string_view text) {
  std::string s(text);
  s.resize(80, ' ');
  return s;
}

struct reading_case {
  const char* name;
  std::string text;
  friend void PrintTo(const reading_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
  std::vector<element> expected;
};

class ParseFormula : public testing::TestWithParam<reading_case> {};

TEST_P(ParseFormula, SumsElementsInOutputOrder) {
  const auto& c = GetParam();
  const parse_result r = parse(c.text);
  EXPECT_EQ(r.status, static_cast<int>(c.expected.size()));
  EXPECT_EQ(r.elements, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, ParseFormula,
    testing::Values(reading_case{"WorkedExample", "Ca3 (P O4)2", {{"O", 8}, {"P", 2}, {"Ca", 3}}},
                    reading_case{"LowerCase", "ca3 (p o4)2", {{"O", 8}, {"P", 2}, {"Ca", 3}}},
                    reading_case{"MixedCase", "cA3 (p O4)2", {{"O", 8}, {"P", 2}, {"Ca", 3}}},
                    reading_case{"CaseIgnoredJoinsPO", "CA3 (PO4)2", {{"Ca", 3}, {"Po", 8}}},
                    reading_case{"Glucose", "C6 H12 O6", {{"C", 6}, {"H", 12}, {"O", 6}}},
                    reading_case{"IronOxide", "Fe2 O3", {{"O", 3}, {"Fe", 2}}},
                    reading_case{"NoCounts", "Na Cl", {{"Cl", 1}, {"Na", 1}}},
                    reading_case{"RepeatsSummed",
                                 "Cu S O4 (H2 O)5",
                                 {{"H", 10}, {"O", 9}, {"S", 1}, {"Cu", 1}}},
                    reading_case{"NestedMultipliersMultiply",
                                 "((C H3)3 Si)2 O",
                                 {{"C", 6}, {"H", 18}, {"O", 1}, {"Si", 2}}},
                    reading_case{"Ethanol", "C H3 C H2 O H", {{"C", 2}, {"H", 6}, {"O", 1}}},
                    reading_case{"DecimalCounts",
                                 "Mg0.5 Fe1.5 Si O4",
                                 {{"O", 4}, {"Fe", 1.5f}, {"Mg", 0.5f}, {"Si", 1}}},
                    reading_case{"DecimalMultiplier", "(H2 O)0.5", {{"H", 1}, {"O", 0.5f}}},
                    reading_case{"BlankBeforeCountRemoved", "C 2 H 4", {{"C", 2}, {"H", 4}}},
                    reading_case{"BlankInsideCountRemoved", "C2 3", {{"C", 23}}},
                    reading_case{"BlankBeforePointRemoved", "C H3 . 5", {{"C", 1}, {"H", 3.5f}}},
                    reading_case{"TrailingPoint", "C2. H3", {{"C", 2}, {"H", 3}}},
                    reading_case{"PointAloneIsZero", "C. H", {{"C", 0}, {"H", 1}}},
                    reading_case{"LeadingPoint", "C.5", {{"C", 0.5f}}},
                    reading_case{"LeadingCountDropped", "2 C H4", {{"C", 1}, {"H", 4}}},
                    reading_case{"SeparatedGroups", "(C) (H)", {{"C", 1}, {"H", 1}}},
                    reading_case{"BlankAfterOpen", "( C H3)2", {{"C", 2}, {"H", 6}}},
                    reading_case{"BlankBeforeClose", "(C H3 )2", {{"C", 2}, {"H", 6}}},
                    reading_case{"GroupAfterSymbol", "P (C H3)3", {{"C", 3}, {"H", 9}, {"P", 1}}},
                    reading_case{"GroupWithoutMultiplier", "(C H3)", {{"C", 1}, {"H", 3}}},
                    reading_case{"AdjacentCloses", "((C)2)3", {{"C", 6}}},
                    reading_case{"MultiplierAfterBlank", "(C H3) 2", {{"C", 2}, {"H", 6}}},
                    reading_case{"Deuterium", "D2 O", {{"O", 1}, {"D", 2}}},
                    reading_case{"Tritium", "T H O", {{"H", 1}, {"O", 1}, {"T", 1}}},
                    reading_case{"OneLetterBeforeTwo", "Ba B", {{"B", 1}, {"Ba", 1}}},
                    reading_case{"ZeroCount", "C0 H", {{"C", 0}, {"H", 1}}},
                    reading_case{"LeadingZeros", "C007", {{"C", 7}}},
                    reading_case{"LeadingBlanks", "     Na Cl", {{"Cl", 1}, {"Na", 1}}},
                    reading_case{"FullLine",
                                 std::string(79, ' ') + "C",  // the symbol at position 80
                                 {{"C", 1}}},
                    // Each digit's place value and each sum are rounded to single precision, right
                    // to left: 123456788 is halfway and goes to the even neighbour, not to the
                    // nearest float of 123456789.
                    reading_case{"RoundedAtEveryStep", "C123456789", {{"C", 123456784.0f}}},
                    reading_case{"NoRoundingBelowTwoTo24", "C16777215", {{"C", 16777215.0f}}},
                    reading_case{"FractionScaledByPowerOfTen", "C1.25", {{"C", 1.25f}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseFormula, NamesNoElement) {
  for (std::string_view text : {"", "     ", "5", "2.5", ".", " 12 "}) {
    const parse_result r = parse(text);
    EXPECT_EQ(r.status, 0) << text;
    EXPECT_TRUE(r.elements.empty());
  }
}

struct fault_case {
  const char* name;
  std::string text;
  friend void PrintTo(const fault_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
  int code;
};

class ParseFormulaFault : public testing::TestWithParam<fault_case> {};

TEST_P(ParseFormulaFault, ReportsTheRightmostFault) {
  const auto& c = GetParam();
  EXPECT_EQ(parse(c.text).status, c.code) << c.text;
}

std::string nested(int levels, std::string_view inside) {
  return std::string(static_cast<std::size_t>(levels), '(') + std::string(inside) +
         std::string(static_cast<std::size_t>(levels), ')');
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ParseFormulaFault,
    testing::Values(
        fault_case{"CountBeforeSymbol", "H2O", -1}, fault_case{"LeadingCountJoined", "2C", -1},
        fault_case{"CountBeforeSymbolAfterPoint", "C2.O", -1},
        fault_case{"CountBeforeOpen", "Ca3(P O4)2", -1},
        fault_case{"LetterBeforeOpen", "P(C H3)3", -1},
        fault_case{"SymbolAfterClose", "(C H3)Cl", -1},
        fault_case{"CloseOpenWithoutBlank", "(C)(H)", -1},
        fault_case{"CountAfterOpen", "(2 H)", -1}, fault_case{"PointAfterOpen", "(.5 H)", -1},
        fault_case{"EmptyGroup", "()", -1}, fault_case{"BlankGroup", "( )", -1},
        fault_case{"GroupOfEmptyGroup", "(())", -1}, fault_case{"GroupOfCountOnly", "(2)", -1},
        fault_case{"PointBeforeSymbol", "C.O", -1}, fault_case{"PlusSign", "C2 H6 N+", -2},
        fault_case{"Comma", "C2,H6", -2}, fault_case{"Tab", "C2\tH6", -2},
        fault_case{"Bracket", "[C]", -2}, fault_case{"Brace", "C{", -2},
        fault_case{"Minus", "C-2", -2}, fault_case{"HighByte", "C\xe9", -2},
        fault_case{"ZeroByte", std::string("C\0H", 3), -2}, fault_case{"ThreeLetters", "NaCl", -3},
        fault_case{"ThreeLettersShort", "CaO", -3}, fault_case{"UnknownSymbol", "Xx2", -3},
        fault_case{"UnknownLetter", "J", -3}, fault_case{"UnknownSingleA", "A", -3},
        fault_case{"UnknownBeforeOpen", "(Q)", -3}, fault_case{"UnclosedGroup", "(C H3", -4},
        fault_case{"UnopenedGroup", "C H3)", -4},
        fault_case{"TwentyFiveLevels", nested(25, "C"), -4},
        fault_case{"SecondPoint", "O1.2.3", -5}, fault_case{"TwoPoints", "C..", -5},
        // Of several faults the rightmost is met first.
        fault_case{"RightmostUnknownBeforeJoinedCount", "H2O Xx", -3},
        fault_case{"RightmostJoinedCountBeforeUnknown", "Xx H2O", -1},
        fault_case{"RightmostForeignBeforeThreeLetters", "NaCl +", -2},
        fault_case{"RightmostSecondPointBeforeThreeLetters", "NaCl O1.2.3", -5},
        fault_case{"RightmostThreeLettersBeforeSecondPoint", "O1.2.3 NaCl", -3},
        fault_case{"UnopenedFoundOnlyAtTheLeftEnd", "+ C)", -2},
        fault_case{"UnclosedFoundAtItsOpen", "Xx (C", -4},
        // At "(" the pending symbol is completed before the depth is checked.
        fault_case{"SymbolCheckedBeforeUnclosedOpen", "(Q", -3},
        // An unbalanced ")" is checked at the left end before the pending symbol.
        fault_case{"DepthCheckedBeforeLastSymbol", "Xx C)", -4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseFormula, TwentyFourLevelsAreRead) {
  const parse_result plain = parse(nested(24, "C"));
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.elements, (std::vector<element>{{"C", 1}}));
  // Every level doubles: each multiplier is kept.
  std::string doubled = std::string(24, '(') + "C";
  for (int i = 0; i < 24; ++i)
    doubled += ")2";
  EXPECT_EQ(parse(doubled).elements, (std::vector<element>{{"C", 16777216.0f}}));
}

// The 16 one-letter codes and 15 two-letter ones, rightmost first in the line.
std::string distinct_symbols(int n) {
  static const char* const codes[] = {
      "B",  "C",  "D",  "F",  "H",  "I",  "K",  "N",  "O",  "P",  "S",  "T",  "U",  "V",  "W", "Y",
      "Ag", "Al", "Ba", "Be", "Ca", "Cd", "Fe", "Ge", "Mg", "Na", "Ni", "Pb", "Zn", "Zr", "Xe"};
  std::string text;
  for (int i = n - 1; i >= 0; --i) {
    text += codes[i];
    if (i > 0) text += ' ';
  }
  return text;
}

TEST(ParseFormula, ThirtyElementsAreRead) {
  const std::string text = distinct_symbols(30);
  ASSERT_LE(text.size(), 80u);
  const parse_result r = parse(text);
  ASSERT_EQ(r.status, 30);
  EXPECT_EQ(r.elements.front(), (element{"C", 1}));
  EXPECT_EQ(r.elements.back(), (element{"Zr", 1}));
  // Repeating a listed element adds no new one.
  EXPECT_EQ(parse(text + " C2").status, 30);
}

TEST(ParseFormula, ThirtyFirstElementFails) {
  const std::string text = distinct_symbols(31);
  ASSERT_LE(text.size(), 80u);
  EXPECT_EQ(parse(text).status, -6);
  // The rightmost fault wins: the 31st element is the leftmost symbol, so an unclosed "("
  // to its left is never reached, while a foreign character at the right end is met first.
  EXPECT_EQ(parse("( " + text).status, -6);
  EXPECT_EQ(parse(text + " +").status, -2);
}

struct line_case {
  const char* name;
  std::string text;
  friend void PrintTo(const line_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
  std::string compacted;
};

class ReturnedLine : public testing::TestWithParam<line_case> {};

TEST_P(ReturnedLine, IsLeftJustifiedAndCompacted) {
  const auto& c = GetParam();
  EXPECT_EQ(parse(c.text).line, padded(c.compacted));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ReturnedLine,
    testing::Values(line_case{"BlanksBeforeCounts", "  C 2 H 4", "C2 H4"},
                    line_case{"BlankRunAndMultiplier", "Ca3  (P O4) 2", "Ca3 (P O4)2"},
                    line_case{"BlanksAroundPoint", "C H3 . 5", "C H3.5"},
                    line_case{"CaseKept", " ca3 (p o4)2", "ca3 (p o4)2"},
                    line_case{"Unchanged", "Ca3 (P O4)2", "Ca3 (P O4)2"},
                    line_case{"AllBlank", "", ""},
                    line_case{"KeptOnFault", "   H2O    Xx  ", "H2O Xx"},
                    line_case{"TabIsNoBlank", " C \t 2", "C \t2"},
                    line_case{"LastPosition", std::string(79, ' ') + "C", "C"},
                    line_case{"FarApart", "C" + std::string(78, ' ') + "2", "C2"},
                    line_case{"FullLineUntouched", std::string(40, 'C') + std::string(40, 'H'),
                              std::string(40, 'C') + std::string(40, 'H')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LeftJustify, MovesOverLeadingBlanks) {
  struct justify_case {
    std::string text, expected;
  };
  for (const auto& c :
       {justify_case{"  ab c", "ab c  "}, justify_case{"abc", "abc"}, justify_case{"   ", "   "},
        justify_case{"", ""}, justify_case{" \tx", "\tx "}, justify_case{"     z", "z     "}}) {
    std::string text = c.text;
    left_justify(text);
    EXPECT_EQ(text, c.expected) << '"' << c.text << '"';
  }
}

TEST(IsDigitOrPoint, AcceptsDigitsAndPointOnly) {
  for (int c = -128; c < 128; ++c) {
    const bool expected = (c >= '0' && c <= '9') || c == '.';
    EXPECT_EQ(is_digit_or_point(static_cast<char>(c)), expected) << c;
  }
}

TEST(ParseFormula, LeavesSlotsBeyondTheResultUntouched) {
  const symbol_text marker("marker");
  for (std::string_view text : {"Ca3 (P O4)2", "", "5", "H2O", "(C H3", "NaCl"}) {
    fixed_text<80> line(text);
    std::array<symbol_text, max_formula_elements> symbols;
    symbols.fill(marker);
    std::array<float, max_formula_elements> counts;
    counts.fill(-7.0f);
    int status = 99;
    parse_formula(line, symbols, counts, status);
    const int n = status > 0 ? status : 0;
    for (int i = n; i < max_formula_elements; ++i) {
      EXPECT_EQ(symbols[i], marker) << text << ' ' << i;
      if (status >= 0) {
        EXPECT_EQ(counts[i], -7.0f) << text << ' ' << i;
      }
    }
  }
}

TEST(ParseFormula, NothingCarriesOverBetweenCalls) {
  // A fault left mid-scan (open groups, a pending symbol, a pending count) must not
  // change the next reading.
  for (std::string_view before : {"C H3)", "(C H3", "Xx", "H2O", "O1.2.3", "2 C", "(C)2 ("}) {
    parse(before);
    EXPECT_EQ(parse("Ca3 (P O4)2").elements, (std::vector<element>{{"O", 8}, {"P", 2}, {"Ca", 3}}))
        << before;
  }
}

// Ten to the power e, written as a count: each power is the correctly rounded binary32
// value, as the C library reads "1e<e>".
TEST(CountArithmetic, PowersOfTenAreCorrectlyRounded) {
  // From 40 zeros on, a zero stands at an infinite place and the count is not a number.
  for (int e = 0; e <= 39; ++e) {
    const parse_result r = parse("C1" + std::string(static_cast<std::size_t>(e), '0'));
    ASSERT_EQ(r.status, 1) << e;
    const float expected = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.elements[0].second),
              std::bit_cast<std::uint32_t>(expected))
        << "1e" << e;
  }
  for (int k = 1; k <= 39; ++k) {
    const parse_result r = parse("C." + std::string(static_cast<std::size_t>(k - 1), '0') + "1");
    ASSERT_EQ(r.status, 1) << k;
    const float expected = std::strtof(("1e-" + std::to_string(k)).c_str(), nullptr);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.elements[0].second),
              std::bit_cast<std::uint32_t>(expected))
        << "1e-" << k;
  }
  // The fraction of 45 ones is infinite and its scale 10^-45 the smallest subnormal; from
  // 10^-46 on the scale is zero, and infinity times zero is not a number.
  EXPECT_TRUE(std::isinf(parse("C." + std::string(45, '1')).elements[0].second));
  EXPECT_TRUE(std::isnan(parse("C." + std::string(46, '1')).elements[0].second));
  // Not 0.1f multiplied seven times.
  EXPECT_EQ(parse("C.0000001").elements[0].second, 1e-7f);
  EXPECT_EQ(parse("C.0000001").elements[0].second, std::strtof("1e-7", nullptr));
}

TEST(CountArithmetic, InfinityAndNotANumberAreKept) {
  const float nines = parse("C" + std::string(39, '9')).elements[0].second;
  EXPECT_TRUE(std::isinf(nines) && nines > 0);
  // Every place from the 40th on is infinite.
  EXPECT_TRUE(std::isinf(parse("C" + std::string(78, '1')).elements[0].second));
  EXPECT_EQ(parse("C" + std::string(38, '9')).elements[0].second, 1e38f);
  // A zero at the 40th place: zero times an infinite power.
  EXPECT_TRUE(std::isnan(parse("C" + std::string(39, '0') + "1").elements[0].second));
  const parse_result summed = parse("C" + std::string(39, '9') + " H C");
  ASSERT_EQ(summed.status, 2);
  EXPECT_TRUE(std::isinf(summed.elements[0].second));
  // An infinite multiplier times a zero count.
  EXPECT_TRUE(std::isnan(parse("(C0)1" + std::string(39, '0')).elements[0].second));
}

// Random formulas written from a known composition: groups with multipliers, random blanks
// between a symbol or ")" and its count, random runs of blanks, random letter case.
class formula_writer {
 public:
  explicit formula_writer(std::uint32_t seed, bool decimals) : random_(seed), decimals_(decimals) {}

  // Writes one formula; expected receives each element's total.
  std::string write(std::map<int, double>& expected) {
    std::string text = blanks(0, 3);
    items(text, expected, 1.0, 0);
    return text + blanks(0, 2);
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
  std::string blanks(int lo, int hi) {
    return std::string(static_cast<std::size_t>(pick(lo, hi)), ' ');
  }

  // A count: an integer 1..9 or, with decimals, a number like "2.5", ".25", "3." or "12".
  std::pair<std::string, double> count() {
    if (!decimals_) {
      const int v = pick(1, 9);
      return {std::to_string(v), v};
    }
    const int whole = pick(0, 12);
    const int places = pick(0, 2);
    const int fraction = places == 0 ? 0 : pick(0, places == 1 ? 9 : 99);
    std::string text = whole == 0 && places > 0 && pick(0, 1) ? "" : std::to_string(whole);
    if (places > 0 || pick(0, 3) == 0) text += '.';
    if (places == 2) text += (fraction < 10 ? "0" : "") + std::to_string(fraction);
    if (places == 1) text += std::to_string(fraction);
    if (text.empty()) text = "0";
    return {text, whole + fraction / (places == 2 ? 100.0 : 10.0)};
  }

  std::string symbol(int index) {
    std::string text(element_code(index));
    if (text[1] == ' ') text.pop_back();
    for (char& c : text)
      if (pick(0, 1)) c = static_cast<char>(c - 'A' + 'a');
    return text;
  }

  void items(std::string& text, std::map<int, double>& expected, double factor, int depth) {
    const int n = pick(1, depth == 0 ? 5 : 3);
    for (int i = 0; i < n; ++i) {
      if (i > 0) text += blanks(1, 3);
      if (depth < 3 && pick(0, 3) == 0) {
        auto [multiplier, value] = pick(0, 3) ? count() : std::pair<std::string, double>{"", 1};
        text += '(' + blanks(0, 1);
        items(text, expected, factor * value, depth + 1);
        text += blanks(0, 1) + ')';
        if (!multiplier.empty()) text += blanks(0, 2) + multiplier;
      } else {
        const int index = pick(1, element_count);
        text += symbol(index);
        auto [written, value] = pick(0, 3) ? count() : std::pair<std::string, double>{"", 1};
        if (!written.empty()) text += blanks(0, 2) + written;
        expected[index] += factor * value;
      }
    }
  }

  std::mt19937 random_;
  bool decimals_;
};

// The compacted form by its description: no leading or trailing blank, a single blank
// between words, none before a digit or point.
std::string compacted(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      if ((is_digit_or_point(c)) && !out.empty() && out.back() == ' ') out.pop_back();
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

void check_random_formulas(bool decimals, std::uint32_t seed) {
  formula_writer writer(seed, decimals);
  int checked = 0;
  while (checked < 3000) {
    std::map<int, double> expected;
    const std::string text = writer.write(expected);
    if (text.size() > 80) continue;
    ++checked;
    const parse_result r = parse(text);
    ASSERT_EQ(r.status, static_cast<int>(expected.size())) << '"' << text << '"';
    ASSERT_EQ(r.line, padded(compacted(text))) << '"' << text << '"';
    std::vector<int> indices;
    std::vector<float> totals;
    for (auto [index, total] : expected) {
      indices.push_back(index);
      totals.push_back(static_cast<float>(total));
    }
    order_elements(indices, totals);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      ASSERT_EQ(r.elements[i].first, display_symbol(indices[i]).trimmed()) << text;
      if (decimals) {
        ASSERT_NEAR(r.elements[i].second, totals[i], 1e-5 * std::max(1.0f, totals[i])) << text;
      } else {
        // Integer counts and multipliers stay far below 2^24: exact.
        ASSERT_EQ(r.elements[i].second, totals[i]) << text;
      }
    }
  }
}

TEST(ParseFormulaProperty, IntegerCompositionsReadExactly) {
  check_random_formulas(false, 7);
}

TEST(ParseFormulaProperty, DecimalCompositionsReadClosely) {
  check_random_formulas(true, 11);
}

// Reading the line as it stands against compacting it first: the same status, symbols and
// counts (to the bit), and the line unchanged. The lines mix element symbols, counts with
// points, groups, stray characters and runs of blanks anywhere, leading ones included.
TEST(ParseFormulaLine, AgreesWithParsingTheCompactedLine) {
  static constexpr std::string_view pieces[] = {
      " ",   "  ", "   ", "C", "H", "O",  "Ca",    "Na", "Cl", "U",  "x", "Q",   "2",  "13",
      "0.5", ".",  "4.",  "(", ")", ")2", "1.2.3", "#",  "\t", "Fe", "k", "  3", " .5"};
  std::mt19937 random(29u);
  for (int k = 0; k < 100000; ++k) {
    std::string text;
    const std::size_t count = random() % 24;
    for (std::size_t i = 0; i < count && text.size() < 80; ++i)
      text += pieces[random() % std::size(pieces)];
    if (text.size() > 80) text.resize(80);
    const fixed_text<80> original(text);

    fixed_text<80> compacted = original;
    std::array<symbol_text, max_formula_elements> expected_symbols;
    std::array<float, max_formula_elements> expected_counts{};
    int expected_status = 99;
    parse_formula(compacted, expected_symbols, expected_counts, expected_status);

    const fixed_text<80> line = original;
    std::array<symbol_text, max_formula_elements> symbols;
    std::array<float, max_formula_elements> counts{};
    int status = 99;
    parse_formula_line(line, symbols, counts, status);

    ASSERT_EQ(status, expected_status) << '"' << text << '"';
    ASSERT_EQ(line.view(), original.view());
    for (int i = 0; i < status; ++i) {
      ASSERT_EQ(symbols[static_cast<std::size_t>(i)], expected_symbols[static_cast<std::size_t>(i)])
          << text;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(counts[static_cast<std::size_t>(i)]),
                std::bit_cast<std::uint32_t>(expected_counts[static_cast<std::size_t>(i)]))
          << text;
    }
  }
}

// The plain-shape reader behind parse_formula_line against the character reader behind
// parse_formula: wherever the plain reader takes a line, the same status, symbols and counts
// to the bit; wherever it does not, nothing written.
struct reading_outputs {
  int status = 99;
  std::array<symbol_text, max_formula_elements> symbols;
  std::array<float, max_formula_elements> counts;
  reading_outputs() {
    symbols.fill(symbol_text("unset"));
    counts.fill(-7.0f);
  }
};

::testing::AssertionResult same_outputs(const reading_outputs& a, const reading_outputs& b) {
  if (a.status != b.status)
    return ::testing::AssertionFailure() << "status " << a.status << " against " << b.status;
  for (std::size_t i = 0; i < max_formula_elements; ++i) {
    if (a.symbols[i] != b.symbols[i])
      return ::testing::AssertionFailure()
             << "symbol " << i << ": " << a.symbols[i].view() << " against " << b.symbols[i].view();
    if (std::bit_cast<std::uint32_t>(a.counts[i]) != std::bit_cast<std::uint32_t>(b.counts[i]))
      return ::testing::AssertionFailure()
             << "count " << i << ": " << a.counts[i] << " against " << b.counts[i];
  }
  return ::testing::AssertionSuccess();
}

// Compares the readings of one line; returns whether the plain reader took it.
bool check_plain_reading(const std::string& text) {
  const fixed_text<80> line(text);
  fixed_text<80> compacted = line;
  reading_outputs reference;
  parse_formula(compacted, reference.symbols, reference.counts, reference.status);
  reading_outputs plain;
  const bool taken =
      formula_detail::read_plain_formula(line, plain.symbols, plain.counts, plain.status);
  if (taken) {
    EXPECT_TRUE(same_outputs(plain, reference)) << '"' << text << '"';
  } else {
    EXPECT_TRUE(same_outputs(plain, reading_outputs())) << '"' << text << '"';
  }
  reading_outputs line_reading;
  parse_formula_line(line, line_reading.symbols, line_reading.counts, line_reading.status);
  EXPECT_TRUE(same_outputs(line_reading, reference)) << '"' << text << '"';
  return taken;
}

struct plain_case {
  const char* name;
  std::string text;
  friend void PrintTo(const plain_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }
};

class PlainFormula : public testing::TestWithParam<plain_case> {};

TEST_P(PlainFormula, IsTakenAndAgreesWithTheCharacterReader) {
  EXPECT_TRUE(check_plain_reading(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PlainFormula,
    testing::Values(
        plain_case{"WorkedExample", "Ca3 (P O4)2"}, plain_case{"Blank", ""},
        plain_case{"LeadingAndTrailingBlanks", "   Fe2 O3   "}, plain_case{"BlankRuns", "Na    Cl"},
        plain_case{"LowerCase", "ca3 (p o4)2"}, plain_case{"SevenDigits", "C9999999"},
        plain_case{"SevenDigitsWithPoint", "C.123456"},
        plain_case{"TwoDigitsBeforePoint", "C12.3456"},
        plain_case{"OneDigitEachSideOfPoint", "C4.7 Fe1.8 (Zr0.0 H9.9)2.5 (Cu9.1)4 O3.3"},
        plain_case{"PointCountsOfEveryLength", "C12.5 H1.25 O.5 N3. S2.0 P12. K.25"},
        plain_case{"PointFirst", "C.5"}, plain_case{"PointLast", "C2. H3"},
        plain_case{"PointAlone", "C. H"}, plain_case{"ZerosBeforePoint", "C00.5 H0.0"},
        plain_case{"LeadingZeros", "C0000007"},
        // The sum of each element is taken in reading order, right to left.
        plain_case{"SumsInReadingOrder", "C0.1 C0.2 C0.3 H.7 H1677721 H1"},
        plain_case{"ProductToInfinity",
                   "((((((C9999999 )999999 )999999 )999999 )999999 )999999 )999999 H"},
        plain_case{"NestedMultipliers", "((C H3)3 Si)2 O"},
        plain_case{"MultiplierWithPoint", "(H2 O)0.5 (Mg1.5 )12.25"},
        plain_case{"ClosesWithCounts", "((C2.5 )1.5 )3.25 ((N)2)3"},
        plain_case{"TwentyFourLevels", std::string(24, '(') + "C))))))) ))))))) ))))))) )))"},
        plain_case{
            "TwentyFourMultipliers",
            std::string(24, '(') + "C2.5)1.5 )2)3)4) )5)6)7) )8)9)2) )3)4)5) )6)7)8) )9)2)3"},
        plain_case{"CloseAfterPointCount", "(Cu9.1)4 (Fe2.)3"},
        plain_case{"ClosesAfterSymbol", "((C H)2 O)3"},
        plain_case{"SevenDigitsBeforeClose", "(C1234567)2"},
        plain_case{"GroupsSideBySide", "(C) (H) (O H)2"}, plain_case{"BlankAfterOpen", "( C H3)2"},
        plain_case{"BlankRunsAroundGroups", "  (   C H3   )2   (  (O)  )  "},
        plain_case{"BlankBeforeClose", "(C H3 )2"},
        plain_case{"ThirtyElements",
                   "B C D F H I K N O P S T U V W Y Ag Al Ba Be Ca Cd Fe Ge Mg "
                   "Na Ni Pb Zn Zr C2 Zr"},
        plain_case{"OneLetterBeforeTwo", "Ba B Bi"},
        plain_case{"FullLine", std::string(78, ' ') + "Cl"},
        plain_case{"SymbolAtTheStart", "C" + std::string(78, ' ') + "H"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines the plain reader leaves to the character reader: faults of every kind, and the
// shapes it does not read.
TEST(PlainFormula, LeavesOtherLinesToTheCharacterReader) {
  for (const std::string& text : std::vector<std::string>{
           "H2O",
           "NaCl",
           "CaO",
           "Xx",
           "J",
           "A2",
           "C2 H6 N+",
           "C2,H6",
           "C\tH",
           "C\xe9",
           std::string("C\0", 2),
           "C/2",
           "C*2",
           "O1.2.3",
           "C..",
           "C123.5",
           "C12345678",
           "C1234567.",
           "(C H3",
           "C H3)",
           "(C)(H)",
           "()",
           "( )",
           "(())",
           "(2 H)",
           "P(C H3)3",
           "Ca3(P O4)2",
           "(C H3)Cl",
           "C 2 H 4",
           "2 C H4",
           "5",
           ". C",
           "C1.234567",
           "C.1234567",
           "(   )",
           "( (  ) )",
           "C  )2 (",
           "C2)3)4)5)",
           "( )2",
           "(C H3) 2",
           std::string(25, '(') + "C" + std::string(25, ')'),
           "B C D F H I K N O P S T U V W Y Ag Al Ba Be Ca Cd Fe Ge Mg Na Ni Pb Zn Zr Xe",
           "C" + std::string(60, '1')}) {
    EXPECT_FALSE(check_plain_reading(text)) << '"' << text << '"';
  }
}

// Every count of up to three digits and points, after a symbol and after a group's close,
// at the end of the line and before another field: the reader that takes counts by their
// last three bytes must give the character reader's sums to the bit, and must take every
// count with at most one point.
TEST(PlainFormula, EveryShortCountAgreesWithTheCharacterReader) {
  static constexpr std::string_view count_characters = "0123456789.";
  std::vector<std::string> counts{""};
  for (std::size_t begin = 0, length = 1; length <= 3; ++length) {
    const std::size_t end = counts.size();
    for (std::size_t k = begin; k < end; ++k)
      for (char c : count_characters)
        counts.push_back(counts[k] + c);
    begin = end;
  }
  for (const std::string& count : counts) {
    const bool readable = std::count(count.begin(), count.end(), '.') <= 1;
    for (const std::string& text :
         {"C" + count, "Zn" + count + " O", "(H2 O)" + count, "(Fe" + count + ")2 B" + count,
          "K" + count + " (c" + count + ")" + count}) {
      const bool taken = check_plain_reading(text);
      EXPECT_TRUE(taken || !readable) << '"' << text << '"';
    }
    if (::testing::Test::HasFailure()) FAIL() << '"' << count << '"';
  }
}

// Every element alone, twice (its counts summed), beside another and inside a group: each
// place of the output order, the first and last of both halves of the set of places among
// them, must be found and written where the character reader puts it.
TEST(PlainFormula, EveryElementAgreesWithTheCharacterReader) {
  for (int index = 1; index <= element_count; ++index) {
    const std::string symbol(display_code(index));
    const std::string other(display_code(1 + (index * 37) % element_count));
    for (const std::string& text :
         {symbol, symbol + "3 " + other + "1.5 " + symbol + ".25",
          "(" + other + " " + symbol + "2)3 " + symbol, other + "12 " + symbol + "7.5"}) {
      EXPECT_TRUE(check_plain_reading(text)) << '"' << text << '"';
    }
    if (::testing::Test::HasFailure()) FAIL() << symbol;
  }
}

// Lines of groups closed right after a count, a point or a symbol, nested up to past the
// deepest level, with multipliers of every length and with points, and stray closes and
// blanks: wherever the plain reader takes one, it must read it as the character reader does.
TEST(PlainFormula, ClosesAfterCountsAgreeWithTheCharacterReader) {
  static constexpr std::string_view symbols[] = {"C", "h", "O", "Ca", "fE", "Zr", "U", "Cl"};
  static constexpr std::string_view numbers[] = {"",   "",     "2", "12",      "123", "3.",
                                                 ".5", "1.25", "0", "9999999", "0.5", "12.5"};
  std::mt19937 random(43u);
  int taken = 0;
  for (int k = 0; k < 40000; ++k) {
    std::string text;
    int open = 0;
    const int depth_limit = k % 3 == 0 ? 26 : 4;
    while (text.size() < 70) {
      const unsigned choice = random() % 8;
      if (choice < 2 && open < depth_limit) {
        text += "(";
        ++open;
      } else if (choice < 4 && open > 0) {
        text += ")";
        text += numbers[random() % std::size(numbers)];
        --open;
      } else if (choice == 4 && k % 5 == 0) {
        text += random() % 2 ? ")" : " ";
      } else {
        text += symbols[random() % std::size(symbols)];
        text += numbers[random() % std::size(numbers)];
      }
      if (random() % 3 == 0) text += ' ';
      if (random() % 6 == 0) break;
    }
    while (open-- > 0 && text.size() < 80)
      text.append(")").append(numbers[random() % 4]);
    if (text.size() > 80) text.resize(80);
    if (check_plain_reading(text)) ++taken;
    if (::testing::Test::HasFailure()) FAIL() << '"' << text << '"';
  }
  EXPECT_GT(taken, 4000);
}

// Random lines near the notation: compositions from the writer, as written and compacted,
// and the same lines with characters replaced, inserted or deleted; and lines of random
// characters over the notation's alphabet and a few others.
TEST(PlainFormula, AgreesWithTheCharacterReaderOnRandomLines) {
  static constexpr char alphabet[] = "CHONSPcaFeZnlBxXqJ0123456789..((())      \t+-/*,\xe9";
  std::mt19937 random(31u);
  formula_writer integers(37u, false);
  formula_writer decimals(41u, true);
  int taken = 0;
  int compositions = 0;
  for (int k = 0; k < 60000; ++k) {
    std::string text;
    if (k % 4 == 3) {
      text.resize(random() % 81);
      for (char& c : text)
        c = alphabet[random() % (sizeof alphabet - 1)];
    } else {
      std::map<int, double> expected;
      text = (k % 2 == 0 ? integers : decimals).write(expected);
      if (k % 8 < 4) text = compacted(text);
      if (k % 4 == 2) {
        for (std::size_t edits = 1 + random() % 3; edits > 0 && !text.empty(); --edits) {
          const std::size_t at = random() % text.size();
          const char c = alphabet[random() % (sizeof alphabet - 1)];
          switch (random() % 3) {
            case 0:
              text[at] = c;
              break;
            case 1:
              text.insert(at, 1, c);
              break;
            default:
              text.erase(at, 1);
          }
        }
      } else {
        ++compositions;
      }
    }
    if (text.size() > 80) continue;
    const bool plain = check_plain_reading(text);
    if (k % 4 < 2 && plain) ++taken;
    if (::testing::Test::HasFailure()) FAIL() << '"' << text << '"';
  }
  // The comparison means something only where the plain reader takes the line.
  EXPECT_GT(taken, compositions / 3);
}

}  // namespace
}  // namespace ref2zem
