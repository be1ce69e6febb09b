#include "formula/formula_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formula/element_table.h"
#include "reference/element_reference.h"
#include "reference/formula_reference.h"

namespace ref2zem {
namespace {

using element = std::pair<std::string, float>;
using reference::symbol_text;

struct parse_result {
  int status = 0;
  std::vector<element> elements;  // display symbol without its blanks, count
};

parse_result parse(std::string_view text) {
  const formula_elements formula = parse_formula(fixed_text<80>(text));
  parse_result result;
  result.status = formula.status;
  for (std::size_t i = 0; i < formula.size(); ++i)
    result.elements.emplace_back(
        std::string(reference::display_symbol(formula.indices[i]).trimmed()), formula.counts[i]);
  return result;
}

// Whether parse_formula reads the line as the reference's parse of its left-justified,
// compacted form does: the same status, symbols and counts (to the bit).
testing::AssertionResult agrees_with_reference(const std::string& text) {
  fixed_text<80> compacted(text);
  std::array<symbol_text, max_formula_elements> expected_symbols;
  std::array<float, max_formula_elements> expected_counts{};
  int expected_status = 99;
  reference::parse_formula_in_place(compacted, expected_symbols, expected_counts, expected_status);
  const formula_elements formula = parse_formula(fixed_text<80>(text));
  if (formula.status != expected_status)
    return testing::AssertionFailure() << '"' << text << "\": status " << formula.status
                                       << ", the reference's " << expected_status;
  for (std::size_t i = 0; i < formula.size(); ++i) {
    if (reference::display_symbol(formula.indices[i]) != expected_symbols[i] ||
        std::bit_cast<std::uint32_t>(formula.counts[i]) !=
            std::bit_cast<std::uint32_t>(expected_counts[i]))
      return testing::AssertionFailure()
             << '"' << text << "\": element " << i << " is " << formula.counts[i] << " of "
             << reference::display_symbol(formula.indices[i]).view() << ", the reference's "
             << expected_counts[i] << " of " << expected_symbols[i].view();
  }
  return testing::AssertionSuccess();
}

// The line as the in-place parse leaves it, all 80 characters.
std::string compacted_line(std::string_view text) {
  fixed_text<80> line(text);
  std::array<symbol_text, max_formula_elements> symbols;
  std::array<float, max_formula_elements> counts{};
  int status = 0;
  reference::parse_formula_in_place(line, symbols, counts, status);
  return std::string(line.view());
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
    testing::Values(
        reading_case{"WorkedExample", "Ca3 (P O4)2", {{"O", 8}, {"P", 2}, {"Ca", 3}}},
        reading_case{"LowerCase", "ca3 (p o4)2", {{"O", 8}, {"P", 2}, {"Ca", 3}}},
        reading_case{"MixedCase", "cA3 (p O4)2", {{"O", 8}, {"P", 2}, {"Ca", 3}}},
        reading_case{"CaseIgnoredJoinsPO", "CA3 (PO4)2", {{"Ca", 3}, {"Po", 8}}},
        reading_case{"Glucose", "C6 H12 O6", {{"C", 6}, {"H", 12}, {"O", 6}}},
        reading_case{"IronOxide", "Fe2 O3", {{"O", 3}, {"Fe", 2}}},
        reading_case{"NoCounts", "Na Cl", {{"Cl", 1}, {"Na", 1}}},
        reading_case{
            "RepeatsSummed", "Cu S O4 (H2 O)5", {{"H", 10}, {"O", 9}, {"S", 1}, {"Cu", 1}}},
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
        reading_case{
            "EveryPriorityElementAndTheFirstAndLastOthers",
            "Zr Ac P S N O H C",
            {{"C", 1}, {"H", 1}, {"O", 1}, {"N", 1}, {"S", 1}, {"P", 1}, {"Ac", 1}, {"Zr", 1}}},
        // Ne and Ni are the last of the first 64 places in output order and the
        // first after them; each sum stays with its element.
        reading_case{"NeighboursAcrossTheSixtyFourthPlace",
                     "Ni2 Zr Ne Ni Ne4 C",
                     {{"C", 1}, {"Ne", 5}, {"Ni", 3}, {"Zr", 1}}},
        reading_case{"RepeatsOfThePriorityElementsSummed",
                     "P S2 N O3 H C P3 S C2 O H4 N.5",
                     {{"C", 3}, {"H", 5}, {"O", 4}, {"N", 1.5f}, {"S", 3}, {"P", 4}}},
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
  // Bytes outside the printable ones as \xNN, so that a zero byte does not end the name.
  friend void PrintTo(const fault_case& c, std::ostream* os) {
    *os << '"';
    for (const char ch : c.text) {
      const auto byte = static_cast<unsigned char>(ch);
      if (byte >= 0x20 && byte < 0x7f) {
        *os << ch;
      } else {
        constexpr char hex[] = "0123456789abcdef";
        *os << "\\x" << hex[byte >> 4] << hex[byte & 15];
      }
    }
    *os << '"';
  }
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
        fault_case{"ZeroByte", std::string("C\0H", 3), -2},
        // A zero byte where the left end could stand is still outside the notation.
        fault_case{"ZeroByteAtTheRightEnd", std::string("C\0", 2), -2},
        fault_case{"ZeroByteLeftOfSymbol", std::string("\0C", 2), -2},
        fault_case{"ZeroByteLeftOfCount",
                   std::string("\0"
                               "2 C",
                               4),
                   -2},
        fault_case{"ZeroByteLeftOfOpen", std::string("\0(C)", 4), -2},
        fault_case{"ZeroByteLeftOfBlank", std::string("\0 C", 3), -2},
        fault_case{"ZeroByteAfterLeadingBlanks", std::string("  \0C2", 5), -2},
        fault_case{"ThreeLetters", "NaCl", -3}, fault_case{"ThreeLettersShort", "CaO", -3},
        fault_case{"UnknownSymbol", "Xx2", -3}, fault_case{"UnknownLetter", "J", -3},
        fault_case{"UnknownSingleA", "A", -3}, fault_case{"UnknownBeforeOpen", "(Q)", -3},
        fault_case{"UnclosedGroup", "(C H3", -4}, fault_case{"UnopenedGroup", "C H3)", -4},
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
        fault_case{"DepthCheckedBeforeLastSymbol", "Xx C)", -4},
        // Leading blanks are no separator: the symbol after them stands at the left end.
        fault_case{"DepthCheckedBeforeSymbolAfterLeadingBlanks", "   Xx C)", -4}),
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
  // Both ends of the output order and the 64th place between them.
  const std::vector<std::string> in_order = {
      "C",  "H",  "O", "N", "S",  "P",  "Ag", "Al", "B", "Ba", "Be", "Ca", "Cd", "D",  "F",
      "Fe", "Ge", "I", "K", "Mg", "Na", "Ni", "Pb", "T", "U",  "V",  "W",  "Y",  "Zn", "Zr"};
  std::vector<element> expected;
  for (const std::string& symbol : in_order)
    expected.emplace_back(symbol, 1.0f);
  EXPECT_EQ(r.elements, expected);
  // Repeating a listed element adds no new one.
  ASSERT_LE(text.size() + 7, 80u);
  const parse_result repeated = parse(text + " C2 Zr3");
  ASSERT_EQ(repeated.status, 30);
  expected.front().second = 3;
  expected.back().second = 4;
  EXPECT_EQ(repeated.elements, expected);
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
  EXPECT_EQ(compacted_line(c.text), padded(c.compacted));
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
      if ((std::isdigit(static_cast<unsigned char>(c)) || c == '.') && !out.empty() &&
          out.back() == ' ')
        out.pop_back();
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
    ASSERT_EQ(compacted_line(text), padded(compacted(text))) << '"' << text << '"';
    // C, H, O, N, S, P first, then the others by table index.
    const auto place = [](int index) {
      const auto* p = std::find(priority_elements.begin(), priority_elements.end(), index);
      return p != priority_elements.end() ? p - priority_elements.begin() : 6 + index;
    };
    std::vector<std::pair<int, double>> ordered(expected.begin(), expected.end());
    std::sort(ordered.begin(), ordered.end(),
              [&](const auto& a, const auto& b) { return place(a.first) < place(b.first); });
    std::vector<int> indices;
    std::vector<float> totals;
    for (auto [index, total] : ordered) {
      indices.push_back(index);
      totals.push_back(static_cast<float>(total));
    }
    for (std::size_t i = 0; i < indices.size(); ++i) {
      ASSERT_EQ(r.elements[i].first, reference::display_symbol(indices[i]).trimmed()) << text;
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
// counts (to the bit). The lines mix element symbols, counts with points, groups, stray
// characters and runs of blanks anywhere, leading ones included.
TEST(ParseFormula, AgreesWithParsingTheCompactedLine) {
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

    ASSERT_TRUE(agrees_with_reference(text));
  }
}

// Lines read by fields whose first character is taken by a general step: a ")" with a count
// of four characters or more at the left end leaves the reading at the line's first
// character, and the next field's reads reach the bytes before the stop. Checked against
// the reference, and under AddressSanitizer for the reads.
TEST(ParseFormula, FieldsAfterAGeneralStepAtTheLeftEnd) {
  const std::string lines[] = {
      "(Na2 Cl3 K4 Ca5 Mg6 Fe7)2",          "(C H3 Si O4 Na2 Cl3 K4 Fe2)",
      "( (C)" + std::string(40, 'x') + ")", "C1234 Na2 Cl3 K4 Ca5 Mg6 Fe7",
      "((Na2 Cl3 K4 Ca5 Mg6 Fe7)2)3",       ")1234 Na2 Cl3 K4 Ca5 Mg6 Fe7",
      ")12.5 C H3 Si O4 Na2 Cl3",           "   )1234 Na2 Cl3 K4 Ca5 Mg6 Fe7",
  };
  for (const std::string& text : lines) {
    EXPECT_TRUE(agrees_with_reference(text));
  }
}

// Lines read by fields where a ")" or a general step leaves the reading inside a field or
// right of a blank, so that the next field is found again from where the reading stands:
// a ")" with its count after a blank, at the line's first character, after a "(", runs of
// blanks and leading ones, groups that open right after a symbol, an empty group, a second
// point and a 31st element in short lines. Checked against the reference, as written and
// after leading blanks that make a short line 20 characters long: lines from 20 characters
// are read by fields, and the blanks before the content change nothing.
TEST(ParseFormula, FieldsFoundAgainWhereTheReadingStands) {
  const std::string lines[] = {
      "Na2 (Cl3 K)2 Fe",
      "Ca (O H)2 )3 Mg2",
      "Ca (O H)2  )3 Mg2",
      "K2  Na3   Cl",
      "  Zn O2 Cu3",
      ")2 Na Cl Ca",
      "(Na Cl)2 Ca3",
      "((C)2)3 H2 O",
      "C H ( ) Na2",
      "C H () Na2",
      "Na2.5.1 Cl K",
      "Fe(C O)5 Na",
      "(Fe)2(C O)5 Na",
      "Na Cl)2 Ca3",
      "Si O2 )12.5 Fe",
      "Na2 Cl3)1234",
      "B H C N O F P S K V Y I W U " + std::string(30, ' ') + "D",
      "B H C N O F P S K V Y I W U D T Na Cl Ca Mg Fe Co Ni Cu Zn Ga Ge As Se Br Kr",
  };
  for (const std::string& text : lines) {
    EXPECT_TRUE(agrees_with_reference(text)) << text;
    if (text.size() < 20) {
      const std::string padded = std::string(20 - text.size(), ' ') + text;
      EXPECT_TRUE(agrees_with_reference(padded)) << padded;
    }
  }
}

// The fields the parser reads in one step (a symbol and a count of up to three digits and
// points after a blank or the left end, ")" with such a count) among others of every shape,
// against the reference: the same status, symbols and counts (to the bit). Symbols are
// drawn from the whole table and a few that are not elements, so lines of more than 30
// distinct elements, with a fault left or right of the 31st, occur as well. Lines of 20 to
// 63 characters are read by fields, the others by the general steps alone: the lines end
// often at the edges of that range, and runs of leading blanks put the left end anywhere in
// it; a zero byte, like the stop the parser puts before the line, stands inside some.
TEST(ParseFormula, AgreesOnCommonFields) {
  static constexpr std::string_view counts[] = {
      "",    "",    "2",   "9",  "0",  "13",  "24",   "99",   "1.5", "0.5", ".5", "5.",
      "12.", ".25", "100", "1.", "..", "1..", "1234", "2.75", " 3",  "3 ",  "."};
  static constexpr std::string_view separators[] = {
      " ", " ", " ", " ", "  ", "(", " (", ")", ") ", "(", "+", "", std::string_view("\0", 1)};
  static constexpr std::size_t edges[] = {9, 10, 11, 19, 20, 21, 62, 63, 64, 65};
  static constexpr std::string_view strangers[] = {"Q", "XX", "J", "Aa", "cl", "fE", "q"};
  // Every one-letter element and the first two-letter ones: 31 and more distinct elements
  // fit in a line only when they are short.
  std::vector<std::string> crowd;
  for (int index = 1; index <= element_count; ++index)
    if (element_code(index)[1] == ' ') crowd.emplace_back(element_code(index).substr(0, 1));
  for (int index = 1; crowd.size() < 40; ++index)
    if (element_code(index)[1] != ' ') crowd.emplace_back(element_code(index));
  std::mt19937 random(31u);
  for (int k = 0; k < 200000; ++k) {
    std::string text;
    if (k % 10 == 0) {
      // A crowded line: distinct symbols, a few with counts, one fault somewhere or none.
      std::shuffle(crowd.begin(), crowd.end(), random);
      for (const std::string& symbol : crowd) {
        text += symbol;
        if (random() % 8 == 0) text += counts[random() % std::size(counts)];
        text += ' ';
      }
      if (random() % 2 == 0)
        text.insert(random() % std::min<std::size_t>(text.size(), 80),
                    separators[random() % std::size(separators)]);
    }
    const std::size_t fields = k % 10 == 0 ? 0 : random() % 45;
    for (std::size_t i = 0; i < fields && text.size() < 80; ++i) {
      if (random() % 4 == 0) text += separators[random() % std::size(separators)];
      if (random() % 40 == 0)
        text += strangers[random() % std::size(strangers)];
      else
        text += element_code(static_cast<int>(random() % element_count) + 1);
      while (!text.empty() && text.back() == ' ')
        text.pop_back();
      text += counts[random() % std::size(counts)];
      if (random() % 8 == 0) text += random() % 2 == 0 ? ")" : ")2";
      text += ' ';
    }
    if (random() % 3 == 0)
      text.insert(0, std::string(random() % 2 == 0 ? random() % 4 : random() % 40, ' '));
    if (random() % 4 == 0) text.resize(std::min(text.size(), edges[random() % std::size(edges)]));
    if (text.size() > 80) text.resize(80);

    ASSERT_TRUE(agrees_with_reference(text));
  }
}

}  // namespace
}  // namespace ref2zem
