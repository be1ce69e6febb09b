#include "textio/fixed_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>

namespace ref2zem {
namespace {

TEST(TrimmedLength, CountsUpToTheLastNonBlank) {
  EXPECT_EQ(trimmed_length("AB                  "), 2);
  EXPECT_EQ(trimmed_length("                    "), 0);
  EXPECT_EQ(trimmed_length(""), 0);
  EXPECT_EQ(trimmed_length("AB \t"), 4);                 // a tab is not fill
  // The explicit length 3 is needed: built from the bare literal, the string would end at the zero
  // byte.
  EXPECT_EQ(trimmed_length(std::string("A\0 ", 3)), 2);  // nor is a zero byte
  // Leading blanks count, so two blanks and the x give 3.
  EXPECT_EQ(trimmed_length("  x  "), 3);
}

struct equal_case {
  const char* name;
  std::string a;
  std::string b;
  bool equal;
};

// Makes a failing case print its name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const equal_case& c) {
  return out << c.name;
}

class TextsEqual : public testing::TestWithParam<equal_case> {};

TEST_P(TextsEqual, ComparesWithBlankPadding) {
  const auto& c = GetParam();
  EXPECT_EQ(texts_equal(c.a, c.b), c.equal);
  // The padding has to apply whichever side is the shorter one.
  EXPECT_EQ(texts_equal(c.b, c.a), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextsEqual,
    testing::Values(
        equal_case{"ZeroWithBlanks", std::string("0").append(19, ' '), "0", true},
        equal_case{"LeadingBlankDiffers", std::string(" 0").append(18, ' '), "0", false},
        equal_case{"AllBlankIsEmpty", std::string(20, ' '), "", true},
        equal_case{"EmptyIsEmpty", "", "", true}, equal_case{"CaseSensitive", "n   ", "N", false},
        equal_case{"SameLetter", "n   ", "n", true}, equal_case{"TailNotBlank", "n  x", "n", false},
        equal_case{"TabIsNotBlank", "\t", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A file name built as the dialogue builds it: trimmed base, extension, blanks.
std::string build_name(std::string_view base20, std::string_view extension) {
  fixed_text<20> name;
  char* pos = name.data();
  // append_text moves pos past what it wrote and returns the room left. For "structures" that is
  // 20 - 10 = 10, then 6 after ".ref", and those 6 become blanks.
  std::size_t left = append_text(pos, 20, base20.substr(0, trimmed_length(base20)));
  left = append_text(pos, left, extension);
  blank_fill(pos, static_cast<std::ptrdiff_t>(left));
  return std::string(name.view());
}

TEST(AppendText, BuildsNamesAndCutsTheExtension) {
  EXPECT_EQ(build_name(fixed_text<20>("structures").view(), ".ref"), "structures.ref      ");
  // 17 characters leave room for 3, so ".ref" is cut to ".re"; each longer base below loses one
  // more character of it.
  EXPECT_EQ(build_name(fixed_text<20>("abcdefghijklmnopq").view(), ".ref"), "abcdefghijklmnopq.re");
  EXPECT_EQ(build_name(fixed_text<20>("abcdefghijklmnopqr").view(), ".ref"),
            "abcdefghijklmnopqr.r");
  EXPECT_EQ(build_name(fixed_text<20>("abcdefghijklmnopqrs").view(), ".ref"),
            "abcdefghijklmnopqrs.");
  EXPECT_EQ(build_name(fixed_text<20>("abcdefghijklmnopqrst").view(), ".ref"),
            "abcdefghijklmnopqrst");
}

TEST(AppendText, NothingFitsOnceFull) {
  char buffer[3] = {'x', 'x', 'x'};
  char* pos = buffer;
  EXPECT_EQ(append_text(pos, 3, "abcd"), 0u);
  // With no room left the call must write nothing and leave pos one past the end, as the next
  // check confirms.
  EXPECT_EQ(append_text(pos, 0, "zz"), 0u);
  EXPECT_EQ(pos, buffer + 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(FixedCopyAndBlankFill, CopyExactCountsAndIgnoreNonPositive) {
  fixed_text<11> t("ab");
  // A count of 7 takes "ab" and five blanks; the x is the eighth character and must stay out.
  fixed_copy(t.data(), "ab     x", 7);
  EXPECT_EQ(t.view(), "ab         ");
  fixed_copy(t.data(), "zz", 0);
  fixed_copy(t.data(), "zz", -3);
  blank_fill(t.data(), -1);
  EXPECT_EQ(t.view(), "ab         ");
  blank_fill(t.data(), 1);
  EXPECT_EQ(t.view(), " b         ");
}

TEST(FixedText, ReassignmentAndMutableAccessKeepTheFillExact) {
  fixed_text<2000> title("a long title of some length");
  title.assign("short");
  EXPECT_EQ(title.view(), "short" + std::string(1995, ' '));
  EXPECT_EQ(title.trimmed(), "short");
  // A write through the index bypasses assign, so trimmed and is_blank must still notice a
  // character far behind the assigned content.
  title[1999] = 'z';  // written behind the content
  EXPECT_EQ(title.trimmed().size(), 2000u);
  EXPECT_FALSE(title.is_blank());
  title.assign("");
  EXPECT_TRUE(title.is_blank());
  EXPECT_EQ(title.view(), std::string(2000, ' '));
  title.span()[7] = 'x';
  EXPECT_EQ(title.trimmed(), "       x");
  // The x moves from position 7 to 0, and its old place must turn blank again.
  title.assign(title.view().substr(7, 1));  // a source inside the text itself
  EXPECT_EQ(title.trimmed(), "x");
  EXPECT_EQ(title.view().substr(1), std::string(1999, ' '));
}

// Assignments of every length in a random order, against a plain model of the padded text:
// the copy and the fill go by whole words and must never leave a character of an earlier,
// longer content or touch anything past the new content but blanks.
template <std::size_t N>
void check_random_assignments(unsigned seed) {
  std::mt19937 random(seed);
  fixed_text<N> text;
  std::string model(N, ' ');
  for (int k = 0; k < 3000; ++k) {
    // Lengths run from 0 to N + 39, so both padding and cutting occur.
    const std::size_t length = random() % (N + 40);
    std::string source(length, ' ');
    for (char& c : source)
      c = static_cast<char>('!' + random() % 90);
    text.assign(source);
    // With N = 7, a length of 3 gives 3 characters and 4 blanks, and a length of 12 gives 7 and
    // none. The min keeps the unsigned subtraction from wrapping.
    model = source.substr(0, N) + std::string(N - std::min(length, N), ' ');
    ASSERT_EQ(text.view(), model) << "capacity " << N << " length " << length;
  }
}

TEST(FixedText, AssignmentsOfAnyLengthKeepTheFillExact) {
  check_random_assignments<7>(1u);
  check_random_assignments<32>(2u);
  check_random_assignments<80>(3u);
  check_random_assignments<255>(4u);
  check_random_assignments<2000>(5u);
}

// A record as the stream layer hands it out: its characters, then bytes that belong to
// something else (the next records). None of them may show in a text.
std::string record_with_junk(std::mt19937& random, std::size_t length, std::size_t following) {
  // The bytes are all drawn from '!' to 'z', never a blank, so one that leaks into the fill is
  // visible.
  std::string bytes(length + following, ' ');
  for (char& c : bytes)
    c = static_cast<char>('!' + random() % 90);
  return bytes;
}

template <std::size_t N>
void check_random_record_assignments(unsigned seed) {
  std::mt19937 random(seed);
  fixed_text<N> text;
  for (int k = 0; k < 3000; ++k) {
    // Mostly short contents, the case the whole moves are for; now and then a longer one.
    const std::size_t length = random() % (k % 10 == 0 ? N + 40 : N / 2 + 2);
    // N bytes follow the record, so even for an empty one a read of N characters from its start
    // stays inside the string.
    const std::string bytes = record_with_junk(random, length, N);
    const std::string_view record(bytes.data(), length);
    text.assign(record);
    const std::string model =
        std::string(record.substr(0, N)) + std::string(N - std::min(length, N), ' ');
    ASSERT_EQ(text.view(), model) << "capacity " << N << " length " << length;
    // The reused text must trim to the same result as one freshly built from the record.
    ASSERT_EQ(text.trimmed(), fixed_text<N>(record).trimmed());
  }
}

TEST(FixedText, AssignmentsFromRecordsShowNothingPastTheRecord) {
  check_random_record_assignments<7>(6u);
  check_random_record_assignments<32>(7u);
  check_random_record_assignments<80>(8u);
  check_random_record_assignments<2000>(9u);
}

}  // namespace
}  // namespace ref2zem
