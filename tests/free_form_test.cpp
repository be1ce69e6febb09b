// Free-form reading of the six cell values: the number converter on its own, then whole
// reads from an in-memory reference file, with the failure reports they end in.
#include "textio/free_form.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <ostream>
#include <string>

#include "cell_reads.h"
#include "doubles/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// Gives the 32-bit pattern of a single, so that values are compared exactly. Plain float equality
// takes -0.0 and +0.0 as equal, although their patterns differ in the sign bit (0x80000000 against
// 0), and the cases "-0" and "-" rest on that difference.
std::uint32_t bits(float f) {
  return std::bit_cast<std::uint32_t>(f);
}

struct number_case {
  // Becomes the last part of the test's name, so it has to be unique within its table and hold
  // only letters, digits and underscores.
  const char* name;
  // A string with its own length rather than a C string, because the ZeroByte case holds a zero
  // byte that would otherwise end the token early.
  std::string token;
  number_status status;
  float value;  // compared bit for bit when status is ok
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing case would be shown as the raw bytes of the struct.
void PrintTo(const number_case& c, std::ostream* os) {
  *os << c.name;
}

// Empty fixture that ties one test body to several value tables, so a new group of tokens needs
// only another instantiation.
class ConvertNumber : public testing::TestWithParam<number_case> {};

TEST_P(ConvertNumber, GivesTheSingleOrTheFailure) {
  const number_case& c = GetParam();
  const number_result r = convert_number(c.token);
  EXPECT_EQ(r.status, c.status);
  // A failing case has only its status checked; the 0 in its value column is a filler and says
  // nothing about what the result holds.
  if (c.status == number_status::ok) {
    EXPECT_EQ(bits(r.value), bits(c.value)) << r.value << " expected " << c.value;
  }
}

// Short names keep the rows of the tables below readable.
constexpr auto ok = number_status::ok;
constexpr auto syntax = number_status::syntax_error;
constexpr auto conversion = number_status::conversion_error;

// Tokens that convert. A sign after the digits starts an exponent without a letter, so "1.5-3" is
// 1.5 times 10 to the -3, or 0.0015. The same rule explains "++1": the first plus is the sign, the
// second starts the exponent 1, and with no digit before it the result is 0. Such digitless tokens
// give +0.0 even after a minus, whereas "-0" has a digit and keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Forms, ConvertNumber,
    testing::Values(
        number_case{"Whole", "10", ok, 10.0f}, number_case{"LeadingPlus", "+5", ok, 5.0f},
        number_case{"Negative", "-5", ok, -5.0f}, number_case{"TrailingPoint", "5.", ok, 5.0f},
        number_case{"LeadingPoint", ".5", ok, 0.5f},
        number_case{"SignedLeadingPoint", "-.5", ok, -0.5f},
        number_case{"ExponentE", "1.0E1", ok, 10.0f},
        number_case{"ExponentLowerE", "1.5e-3", ok, 0.0015f},
        number_case{"ExponentD", "1D1", ok, 10.0f}, number_case{"ExponentLowerD", "1d-1", ok, 0.1f},
        number_case{"ExponentQ", "1Q1", ok, 10.0f},
        number_case{"ExponentLowerQ", "2q2", ok, 200.0f},
        number_case{"SignExponentPlus", "1.5+3", ok, 1500.0f},
        number_case{"SignExponentMinus", "1.5-3", ok, 0.0015f},
        number_case{"NegativeSignExponent", "-1.5-3", ok, -0.0015f},
        number_case{"PointThenExponent", ".1E2", ok, 10.0f},
        number_case{"TrailingPointThenExponent", "5.e3", ok, 5000.0f},
        number_case{"NegativeZero", "-0", ok, -0.0f},
        // Missing exponent digits mean exponent 0.
        number_case{"LetterWithoutDigits", "1E", ok, 1.0f},
        number_case{"LetterSignWithoutDigits", "1E+", ok, 1.0f},
        number_case{"PlusWithoutDigits", "1+", ok, 1.0f},
        number_case{"MinusWithoutDigits", "1-", ok, 1.0f},
        // No digit before the exponent gives +0.0.
        number_case{"MinusAlone", "-", ok, 0.0f}, number_case{"PlusAlone", "+", ok, 0.0f},
        number_case{"PointAlone", ".", ok, 0.0f}, number_case{"SignLetter", "+E5", ok, 0.0f},
        number_case{"PointLetter", ".E5", ok, 0.0f},
        number_case{"MinusPointLetter", "-.E5", ok, 0.0f},
        number_case{"SignSignDigit", "++1", ok, 0.0f},
        number_case{"MinusSignExponent", "-+5", ok, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// The two failures differ in what is wrong. A character that does not belong, a second point, a
// second exponent letter or a letter in first place is a syntax error. A token made of acceptable
// characters that still has some left over once a number has been read is a conversion error:
// "1-2-3" reads as 1 with exponent -2 and leaves "-3". A letter in first place fails, yet "+E5" in
// the table above is a valid zero.
INSTANTIATE_TEST_SUITE_P(
    Failures, ConvertNumber,
    testing::Values(
        number_case{"LetterO", "9O", syntax, 0}, number_case{"NaN", "NaN", syntax, 0},
        number_case{"Infinity", "Infinity", syntax, 0}, number_case{"LetterFirst", "E5", syntax, 0},
        number_case{"LetterAlone", "d", syntax, 0}, number_case{"QFirst", "Q1", syntax, 0},
        number_case{"TwoPoints", "1.5.3", syntax, 0}, number_case{"TwoLetters", "1E5E3", syntax, 0},
        number_case{"TwoDifferentLetters", "1E5D3", syntax, 0},
        number_case{"StarFirst", "*5", syntax, 0}, number_case{"SignedRepeat", "+2*5", syntax, 0},
        number_case{"DecimalRepeat", "1.5*3", syntax, 0},
        number_case{"ClosingParenthesis", ")", syntax, 0},
        number_case{"ClosingParenthesisAfterDigit", "1)", syntax, 0},
        number_case{"Hash", "1#", syntax, 0},
        number_case{"ZeroByte", std::string("1\0", 2), syntax, 0},
        number_case{"Empty", "", syntax, 0},
        // Characters are checked before the form and the range.
        number_case{"BadCharacterBeatsRange", "1E39x", syntax, 0},
        number_case{"SecondSignedPart", "1-2-3", conversion, 0},
        number_case{"SignAfterExponent", "1E5-3", conversion, 0},
        number_case{"PointInExponent", "1E.5", conversion, 0},
        number_case{"SignAfterSignOnly", "+-+", conversion, 0},
        number_case{"PointAfterSignExponent", "1+2.", conversion, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The limits of single precision. 3.4028235e38 lies just above FLT_MAX (about 3.40282347e38) and
// must fail, although rounding to nearest would bring it back to FLT_MAX; the range therefore has
// to be judged before rounding to single. At the low end nothing fails: half the smallest
// subnormal is about 7.006e-46, so 8e-46 rounds up to 2^-149 and 7e-46 down to 0. Long digit
// strings must be combined with their exponent before either is judged: 400 zeros and a 1 after
// the point make 1e-401, which e405 turns into 10000.
INSTANTIATE_TEST_SUITE_P(
    Range, ConvertNumber,
    testing::Values(
        number_case{"BeyondLargestSingle", "1E39", conversion, 0},
        number_case{"JustAboveLargestSingle", "3.4028235e38", conversion, 0},
        number_case{"NegativeJustAboveLargestSingle", "-3.4028235e38", conversion, 0},
        number_case{"JustBelowLargestSingle", "3.4028234e38", ok, FLT_MAX},
        number_case{"BeyondDouble", "1e400", conversion, 0},
        number_case{"BeyondDoubleFromLongDigits", "1" + std::string(400, '0'), conversion, 0},
        number_case{"SmallestSubnormal", "1e-45", ok, 0x1p-149f},
        number_case{"AboveHalfSmallestSubnormal", "8e-46", ok, 0x1p-149f},
        number_case{"BelowHalfSmallestSubnormal", "7e-46", ok, 0.0f},
        number_case{"BelowDoubleRange", "1e-400", ok, 0.0f},
        number_case{"NegativeBelowDoubleRange", "-1e-400", ok, -0.0f},
        number_case{"BelowDoubleFromLongFraction", "0." + std::string(400, '0') + "1", ok, 0.0f},
        number_case{"ZeroWithHugeExponent", "0e99999", ok, 0.0f},
        number_case{"LongExponentDigits", "1e0000000000000000000000003", ok, 1000.0f},
        number_case{"LongMantissa", "1" + std::string(199, '0') + "e-198", ok, 10.0f},
        number_case{"LongFractionScaledUp", "0." + std::string(400, '0') + "1e405", ok, 10000.0f},
        // Just above 1 + 2^-24: the double is exactly the halfway point, which then rounds
        // to even, where a direct rounding to single would give 1 + 2^-23.
        number_case{"RoundedToDoubleFirst", "1.00000005960464477550", ok, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

using testing_cells::six;

// What the six items hold before the read. The null cases show them as 0.5, 1.5, 2.5, 3.5, 4.5 and
// 5.5, all different, so an item that was left alone can be told from one that was set or shifted.
constexpr six previous = testing_cells::previous_values;
// A read that ends the run returns no values.
constexpr six none = {};

// Builds the first line of the failure report expected for a status, with the unit and file name
// that the in-memory reference file has.
std::string report_line(int status) {
  // A status that matches neither constant gets the end-of-file wording, so a case with another
  // failure status needs a branch of its own here.
  const char* text = status == messages::syntax_error       ? "list-directed I/O syntax error"
                     : status == messages::conversion_error ? "input conversion error"
                                                            : "end-of-file during read";
  return "pelvan: severe (" + std::to_string(status) + "): " + text +
         ", unit 25, file /mem/ref\r\n";
}

// One whole read: the file's text, and either the six values with the line that follows or the
// status that ends the run.
struct read_case {
  const char* name;
  std::string input;
  // 0 for a read that succeeds, otherwise the status the run ends with.
  int status;
  six values;
  // The record a further read should return, which shows where the read stopped; "<end>" stands
  // for no record left. It is compared only when the status is 0.
  std::string next = "next";
};

void PrintTo(const read_case& c, std::ostream* os) {
  *os << c.name;
}

// Instantiations run under prefixed suite names such as Lists/ReadCellValues, which keeps them
// apart from the plain TEST of the same name at the end.
class ReadCellValues : public testing::TestWithParam<read_case> {};

TEST_P(ReadCellValues, FillsTheItemsOrEndsTheRun) {
  const read_case& c = GetParam();
  const testing_cells::cell_read out = testing_cells::read_cells(c.input);
  EXPECT_EQ(out.status, c.status);
  if (c.status == 0) {
    // Has to be an ASSERT: the loop below indexes the first list, which a read that failed
    // unexpectedly might not have supplied.
    ASSERT_EQ(out.lists.size(), 1u);
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_EQ(bits(out.lists[0][i]), bits(c.values[i]))
          << "item " << i + 1 << ": " << out.lists[0][i] << " expected " << c.values[i];
    // Checks that the read used up the whole line on which it ended, including any text after the
    // last value.
    EXPECT_EQ(out.next, c.next);
    EXPECT_EQ(out.standard_error, "");
  } else {
    // Only the start is compared, since the report may go on after this line. If the output is
    // shorter, substr gives what there is and the comparison fails without throwing.
    EXPECT_EQ(out.standard_error.substr(0, report_line(c.status).size()), report_line(c.status));
  }
}

constexpr six hexagonal = {10, 10, 20, 90, 90, 120};
constexpr six tens = {10, 10, 10, 10, 10, 10};

// Separators and line ends. The read goes on over as many lines as six values need, then drops the
// rest of the line unread, which is why the unclosed quote and parentheses in RestOfLineSkipped do
// no harm. In EndOfFileAfterComma the last comma only closes the fifth value, so a sixth is still
// wanted and the read ends with 24; without a final line end, "120" still counts as a complete
// value.
INSTANTIATE_TEST_SUITE_P(
    Lists, ReadCellValues,
    testing::Values(
        read_case{"OneLine", "10 10 20 90 90 120\nnext\n", 0, hexagonal},
        read_case{"CommasBlankLineSecondLine", "10,10,20,\n\n90 90 120\nnext\n", 0, hexagonal},
        read_case{"Tabs", "10\t10\t20\t90\t90\t120\nnext\n", 0, hexagonal},
        read_case{"CrLf", "10 10 20\r\n  \r\n90 90 120\r\nnext\r\n", 0, hexagonal},
        read_case{"OneValuePerLine", "10\n10\n20\n90\n90\n120\nnext\n", 0, hexagonal},
        read_case{"CommaWithBlanksIsOneSeparator", "10 , 10 ,20, 90 ,90  ,  120\nnext", 0,
                  hexagonal},
        read_case{"AllForms", "1.0E1 1D1 1Q1 1.0+1 10 .1E2\nnext\n", 0, tens},
        read_case{"RestOfLineSkipped", "10 10 20 90 90 120 junk 'x' ((\nnext\n", 0, hexagonal},
        read_case{"LastLineWithoutLineEnd", "10 10 20 90 90 120", 0, hexagonal, "<end>"},
        read_case{"SubnormalWithoutFailure",
                  "1e-45 1 1 90 90 90\nnext",
                  0,
                  {0x1p-149f, 1, 1, 90, 90, 90}},
        read_case{"EndOfFileAfterThree", "10 10 10\n", 24, none},
        read_case{"EmptyFile", "", 24, none},
        read_case{"EndOfFileAfterComma", "10,10,10,10,10,", 24, none}),
    [](const auto& info) { return std::string(info.param.name); });

// A null leaves its item as it was, and a slash does so for all remaining items. In
// "5,,7,90,90,90" the first comma closes the 5, the second finds nothing before it, so item 2
// stays 1.5 and 7 goes to item 3. A comma that opens the read is a null for item 1, even after
// blank lines, but a comma opening a later line merely separates if the value before it has had no
// comma yet: "10" then ",20" gives 10, 20, while "1," then ",2" gives 1, null, 2.
INSTANTIATE_TEST_SUITE_P(
    NullsAndSlash, ReadCellValues,
    testing::Values(
        read_case{"SlashKeepsTheRest", "5 6 7 /\nnext\n", 0, {5, 6, 7, 3.5f, 4.5f, 5.5f}},
        read_case{"SlashRightAfterValue", "5 6 7/ 8\nnext\n", 0, {5, 6, 7, 3.5f, 4.5f, 5.5f}},
        read_case{"SlashFirst", "/ 1 2 3 4 5 6\nnext", 0, previous},
        read_case{"SlashOnLaterLine", "5 6\n/\nnext", 0, {5, 6, 2.5f, 3.5f, 4.5f, 5.5f}},
        read_case{"NullInside", "5,,7,90,90,90\nnext", 0, {5, 1.5f, 7, 90, 90, 90}},
        read_case{"NullBetweenBlanks", "5 , , 7 90 90 90\nnext", 0, {5, 1.5f, 7, 90, 90, 90}},
        read_case{"LeadingComma", ",6,7,90,90,90\nnext", 0, {0.5f, 6, 7, 90, 90, 90}},
        read_case{"LeadingCommaAfterBlankLines",
                  "\n   \n,6,7,90,90,90\nnext",
                  0,
                  {0.5f, 6, 7, 90, 90, 90}},
        read_case{"CommaStartingLaterLineSeparates",
                  "10\n,20,30,40,50,60\nnext",
                  0,
                  {10, 20, 30, 40, 50, 60}},
        read_case{"CommaAfterCommaAcrossLines", "1,\n,2,3,4,5\nnext", 0, {1, 1.5f, 2, 3, 4, 5}},
        read_case{"SixNulls", ",,,,,,\nnext", 0, previous},
        read_case{"SeventhCommaIgnored", ",,,,,,,x\nnext", 0, previous},
        read_case{"TrailingNullFillsSixth", "1,2,3,4,5,,\nnext", 0, {1, 2, 3, 4, 5, 5.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

// A count and a star repeat a value, or a null when nothing follows the star. The comma after "2*"
// closes that group and adds no further null, so "2*,7" puts 7 in item 3. Copies beyond the sixth
// item are dropped, and the twenty-digit count, too large for 64 bits, must act as a large count
// and not wrap round. Zero, signed or missing counts are syntax errors, but leading zeros are
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Repeats, ReadCellValues,
    testing::Values(
        read_case{"TwoGroups", "3*10 3*90\nnext", 0, {10, 10, 10, 90, 90, 90}},
        read_case{"NullRepeat", "2*,7,90,90,90\nnext", 0, {0.5f, 1.5f, 7, 90, 90, 90}},
        read_case{"NullRepeatThenBlank", "2* 7 90 90 90\nnext", 0, {0.5f, 1.5f, 7, 90, 90, 90}},
        read_case{"NullRepeatAtLineEnd", "1 2*\n7 8 9\nnext", 0, {1, 1.5f, 2.5f, 7, 8, 9}},
        read_case{"NullRepeatThenSlash", "1 2*/ 5\nnext", 0, {1, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}},
        read_case{"ExtraCopiesDropped", "9*7 junk\nnext", 0, {7, 7, 7, 7, 7, 7}},
        read_case{"ExtraCopiesDroppedLate", "1 2 3 4 5*6\nnext", 0, {1, 2, 3, 4, 6, 6}},
        read_case{"HugeCount", "99999999999999999999*1\nnext", 0, {1, 1, 1, 1, 1, 1}},
        read_case{"LeadingZeroCount", "02*5 1 2 3 4\nnext", 0, {5, 5, 1, 2, 3, 4}},
        read_case{"RepeatedTruth", "2*T 1 2 3 4\nnext", 0, {-1, -1, 1, 2, 3, 4}},
        read_case{"RepeatedPair", "2*(1,2) 3 4 5 6\nnext", 0, {1, 1, 3, 4, 5, 6}},
        read_case{"ZeroCount", "0*5 1 2 3 4 5 6\n", 59, none},
        read_case{"ZeroCountAlone", "1 0* 1 2 3 4 5\n", 59, none},
        read_case{"StarWithoutCount", "*5 1 2 3 4 5\n", 59, none},
        read_case{"SignedCount", "+2*5 1 2 3 4\n", 59, none},
        read_case{"DoubleStar", "2**5 1 2 3 4\n", 59, none},
        read_case{"RepeatedText", "2*'a' 1 2 3 4\n", 64, none}),
    [](const auto& info) { return std::string(info.param.name); });

// T stores -1 and F stores 0, in either case and with an optional point before the letter.
// Whatever follows the letter is skipped up to a blank, comma, slash or line end, so in "T*5" the
// star is no repeat. In the last case "Fe2" gives 0 for item 1 and the read fails only at "O3".
INSTANTIATE_TEST_SUITE_P(
    TruthValues, ReadCellValues,
    testing::Values(
        read_case{"TrueAndFalse", "10 10 10 T F 90\nnext", 0, {10, 10, 10, -1, 0, 90}},
        read_case{"LowerCaseAndPoints", "t f .T .f .TRUE. FALSE\nnext", 0, {-1, 0, -1, 0, -1, 0}},
        read_case{"RestOfTokenSkipped", "T*5 Fx'( 1 2 3 4\nnext", 0, {-1, 0, 1, 2, 3, 4}},
        read_case{"EndsAtSlash", "T/ 5\nnext", 0, {-1, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}},
        read_case{"EndsAtComma", "T,,F,1,2,3\nnext", 0, {-1, 1.5f, 0, 1, 2, 3}},
        // A formula line read out of step: the F is a truth value and the read goes on.
        read_case{"FormulaLineOutOfStep", "Fe2\n1 2 3 4 5\nnext", 0, {0, 1, 2, 3, 4, 5}},
        read_case{"FormulaLineSecondElement", "Fe2 O3\n1 2 3 4 5\n", 59, none}),
    [](const auto& info) { return std::string(info.param.name); });

// A parenthesised pair fills one item with its first number. The second is dropped but must still
// convert, hence 64 for "(1,1E39)". A pair may span lines, and when it supplies the sixth value
// the line skipped is the one holding its closing parenthesis: after "(6," and "7) junk" the next
// record is "next". Both numbers are required, and the parenthesis must be followed by a
// separator, so "(1,2)x" is a syntax error.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ReadCellValues,
    testing::Values(
        read_case{"FirstNumberTaken", "(1.0,2.0) 2 3 4 5 6\nnext", 0, {1, 2, 3, 4, 5, 6}},
        read_case{"BlanksAroundParts", "( 1.5 , 2 ) 2 3 4 5 6\nnext", 0, {1.5f, 2, 3, 4, 5, 6}},
        read_case{"SpansLines", "(\n1.5\n,\n\n2\n) 2 3 4 5 6\nnext", 0, {1.5f, 2, 3, 4, 5, 6}},
        read_case{"ThenComma", "(1,2),3,4,5,6,7\nnext", 0, {1, 3, 4, 5, 6, 7}},
        read_case{"ThenSlash", "(1,2)/\nnext", 0, {1, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}},
        read_case{"SecondNumberAnyForm", "(1,-.E5) (2,1.5-3) 3 4 5 6\nnext", 0, {1, 2, 3, 4, 5, 6}},
        read_case{"SixthValueEndsLine", "1 2 3 4 5 (6,\n7) junk\nnext", 0, {1, 2, 3, 4, 5, 6}},
        read_case{"TextAfterClose", "(1,2)x 1 2 3 4 5\n", 59, none},
        read_case{"TruthInside", "(1,T) 1 2 3 4 5\n", 59, none},
        read_case{"OneNumber", "(1) 1 2 3 4 5\n", 59, none},
        read_case{"ThreeNumbers", "(1,2,3) 1 2 3 4 5\n", 59, none},
        read_case{"NullInside", "(,2) 1 2 3 4 5\n", 59, none},
        read_case{"Empty", "() 1 2 3 4 5\n", 59, none},
        read_case{"SlashInside", "(1/2) 1 2 3 4 5\n", 59, none},
        read_case{"Nested", "((1,2),3) 1 2 3 4 5\n", 59, none},
        read_case{"SecondBeyondRange", "(1,1E39) 1 2 3 4 5\n", 64, none},
        read_case{"FirstBeyondRange", "(1E39,2) 1 2 3 4 5\n", 64, none},
        // The pair's syntax is checked before a conversion failure counts.
        read_case{"SyntaxBeforeConversion", "(1E39,x) 1 2 3 4 5\n", 59, none},
        read_case{"EndOfFileInside", "(1,\n2", 24, none},
        read_case{"UnopenedClose", "1 2) 3 4 5 6\n", 59, none}),
    [](const auto& info) { return std::string(info.param.name); });

// The converter's failures seen through a whole read: syntax errors end the run with 59,
// conversion errors with 64. Quoted text is 64 even when it spells a number, as '10' does. A form
// feed is not a blank, so it counts as a bad character within the token.
INSTANTIATE_TEST_SUITE_P(
    BadTokens, ReadCellValues,
    testing::Values(
        read_case{"LetterOForZero", "10 10 10 90 90 9O\n", 59, none},
        read_case{"BeyondSingleRange", "10 10 10 90 90 1E39\n", 64, none},
        read_case{"NaNWord", "10 NaN 1 1 1 1\n", 59, none},
        read_case{"InfinityWord", "Infinity 1 1 1 1 1\n", 59, none},
        read_case{"QuotedText", "'10' 1 1 1 1 1\n", 64, none},
        read_case{"DoubleQuotedText", "\"10\" 1 1 1 1 1\n", 64, none},
        read_case{"ExponentLetterFirst", "E5 1 1 1 1 1\n", 59, none},
        read_case{"LeftOverCharacters", "1-2-3 1 1 1 1 1\n", 64, none},
        read_case{"BadCharacterBeforeRange", "1E39x 1 1 1 1 1\n", 59, none},
        read_case{"ControlCharacter", "1\f 1 1 1 1 1\n", 59, none},
        read_case{"MissingExponentDigits", "1E 1E+ 1+ 1- - +\nnext", 0, {1, 1, 1, 1, 0, 0}},
        read_case{"LargestSingle", "3.4028234e38 1 1 1 1 1\nnext", 0, {FLT_MAX, 1, 1, 1, 1, 1}},
        read_case{"JustBeyondLargestSingle", "3.4028235e38 1 1 1 1 1\n", 64, none}),
    [](const auto& info) { return std::string(info.param.name); });

// A number whose digits are followed by anything but a blank, a tab, a comma, a slash or the
// end of its line is no plain number: the exponent forms, a repeat count and a bad
// character each take the item's own rules, and a number at the end of its line, or just
// before a comma or slash, is one.
INSTANTIATE_TEST_SUITE_P(
    PlainNumberEnds, ReadCellValues,
    testing::Values(
        read_case{"WholeAtLineEnd", "1 2 3 4 5 90\nnext", 0, {1, 2, 3, 4, 5, 90}},
        read_case{"DecimalAtLineEnd", "1 2 3 4 5 90.5\nnext", 0, {1, 2, 3, 4, 5, 90.5f}},
        read_case{"WholeAtFileEnd", "1 2 3 4 5 90", 0, {1, 2, 3, 4, 5, 90}, "<end>"},
        read_case{"WholeBeforeTab", "90\t1\t2\t3\t4\t5\nnext", 0, {90, 1, 2, 3, 4, 5}},
        read_case{"WholeBeforeComma", "90,1,2.5,3,4,5\nnext", 0, {90, 1, 2.5f, 3, 4, 5}},
        read_case{"WholeBeforeSlash", "90 2.5/ 7\nnext", 0, {90, 2.5f, 2.5f, 3.5f, 4.5f, 5.5f}},
        read_case{"WholeBeforeStar", "2*90 3*1.5 1\nnext", 0, {90, 90, 1.5f, 1.5f, 1.5f, 1}},
        read_case{"WholeThenExponentForms",
                  "90E1 90d1 90q-1 90+1 90-1 90E\nnext",
                  0,
                  {900, 900, 9, 900, 9, 90}},
        read_case{"DecimalThenExponentForms",
                  "2.5E1 2.5D1 2.5-1 .5+1 5.E1 -2.5e1\nnext",
                  0,
                  {25, 25, 0.25f, 5, 50, -25}},
        read_case{"PointsAndSignsAlone", "- + . -. +. 7\nnext", 0, {0, 0, 0, 0, 0, 7}},
        read_case{"WholeThenLetter", "1 2 3 4 5 9O\n", 59, none},
        read_case{"WholeThenSecondPoint", "1.5.3 2 3 4 5 6\n", 59, none},
        read_case{"WholeThenParenthesis", "90) 2 3 4 5 6\n", 59, none},
        read_case{"WholeThenQuote", "90' 2 3 4 5 6\n", 59, none},
        read_case{"WholeThenSignedPart", "90-1-1 2 3 4 5 6\n", 64, none}),
    [](const auto& info) { return std::string(info.param.name); });

// The array belongs to the caller and is never cleared: a second read that leaves items
// alone keeps the first read's values there, and it starts on the line after the one that
// held the first read's sixth value.
TEST(ReadCellValues, SuccessiveReadsKeepValuesAndStayInStep) {
  memory_io io;
  // The first read needs two lines and leaves "7 8" over; the second should end at the slash on
  // line three, with "title" next.
  io.files["/mem/ref"] = "1 2 3\n4 5 6 7 8\n9 ,, /\ntitle\n";
  streams s(io);
  s.connect_stream(units::reference, "ref");
  // Starts at zero, so the nonzero items left after the second read can only come from the first.
  six values{};
  read_cell_values(s, units::reference, values);
  EXPECT_EQ(values, (six{1, 2, 3, 4, 5, 6}));
  read_cell_values(s, units::reference, values);
  // 9 goes to item 1, the first comma closes it, the second makes item 2 a null, and the slash
  // leaves items 3 to 6 alone. A leftover 7 in item 1 would mean that the first read had not
  // dropped the rest of its line.
  EXPECT_EQ(values, (six{9, 2, 3, 4, 5, 6}));
  // The slash ends the read early, yet its line is used up just as it is after a sixth value.
  EXPECT_EQ(s.read_record(units::reference), "title");
}

}  // namespace
}  // namespace ref2zem
