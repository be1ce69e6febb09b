#include "formula/formula_parser.h"

#include <cstdint>
#include <limits>
#include <string_view>

#include "formula/element_table.h"

namespace ref2zem {

namespace {

// 10^e for e = 0..38, as the compiler rounds each decimal literal: correctly.
constexpr float positive_powers[] = {
    1e0f,  1e1f,  1e2f,  1e3f,  1e4f,  1e5f,  1e6f,  1e7f,  1e8f,  1e9f,  1e10f, 1e11f, 1e12f,
    1e13f, 1e14f, 1e15f, 1e16f, 1e17f, 1e18f, 1e19f, 1e20f, 1e21f, 1e22f, 1e23f, 1e24f, 1e25f,
    1e26f, 1e27f, 1e28f, 1e29f, 1e30f, 1e31f, 1e32f, 1e33f, 1e34f, 1e35f, 1e36f, 1e37f, 1e38f};
// 10^-k for k = 1..45, each correctly rounded (1e-45f is the smallest subnormal).
constexpr float negative_powers[] = {
    1e-1f,  1e-2f,  1e-3f,  1e-4f,  1e-5f,  1e-6f,  1e-7f,  1e-8f,  1e-9f,  1e-10f, 1e-11f, 1e-12f,
    1e-13f, 1e-14f, 1e-15f, 1e-16f, 1e-17f, 1e-18f, 1e-19f, 1e-20f, 1e-21f, 1e-22f, 1e-23f, 1e-24f,
    1e-25f, 1e-26f, 1e-27f, 1e-28f, 1e-29f, 1e-30f, 1e-31f, 1e-32f, 1e-33f, 1e-34f, 1e-35f, 1e-36f,
    1e-37f, 1e-38f, 1e-39f, 1e-40f, 1e-41f, 1e-42f, 1e-43f, 1e-44f, 1e-45f};

/// The binary32 value of ten to the power e: infinite from e = 39, zero from e = -46.
constexpr float power_of_ten(int e) {
  if (e >= 0) {
    return e < static_cast<int>(std::size(positive_powers))
               ? positive_powers[e]
               : std::numeric_limits<float>::infinity();
  }
  return -e <= static_cast<int>(std::size(negative_powers)) ? negative_powers[-e - 1] : 0.0f;
}

// A count is shorter than the line, so its digits take 10^0 to 10^79 and its point 10^-79
// to 10^0: power_of_ten for those, looked up without a test.
constexpr int power_bound = 80;
static_assert(fixed_text<80>::capacity <= power_bound);
constexpr std::array<float, 2 * power_bound + 1> count_powers = [] {
  std::array<float, 2 * power_bound + 1> powers{};
  for (int e = -power_bound; e <= power_bound; ++e)
    powers[static_cast<std::size_t>(e + power_bound)] = power_of_ten(e);
  return powers;
}();
constexpr float count_power(int e) {
  return count_powers[static_cast<std::size_t>(e + power_bound)];
}

constexpr int no_fault = 0;
constexpr int misplaced = -1;
constexpr int foreign_character = -2;
constexpr int unknown_symbol = -3;
constexpr int unbalanced_groups = -4;
constexpr int second_point = -5;
constexpr int too_many_elements = -6;

enum class character_kind : std::uint8_t { other, digit, letter, point, blank, open, close };

// What each character is to the reader; letters of either case are letters.
constexpr std::array<character_kind, 256> character_kinds = [] {
  std::array<character_kind, 256> kinds{};
  for (int c = '0'; c <= '9'; ++c)
    kinds[static_cast<std::size_t>(c)] = character_kind::digit;
  for (int c = 'A'; c <= 'Z'; ++c) {
    kinds[static_cast<std::size_t>(c)] = character_kind::letter;
    kinds[static_cast<std::size_t>(c - 'A' + 'a')] = character_kind::letter;
  }
  kinds['.'] = character_kind::point;
  kinds[' '] = character_kind::blank;
  kinds['('] = character_kind::open;
  kinds[')'] = character_kind::close;
  return kinds;
}();

// The characters that a count read from the right goes on over: digits, points, blanks.
constexpr std::array<bool, 256> continues_count = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const character_kind kind = character_kinds[static_cast<std::size_t>(c)];
    table[static_cast<std::size_t>(c)] = kind == character_kind::digit ||
                                         kind == character_kind::point ||
                                         kind == character_kind::blank;
  }
  return table;
}();

constexpr character_kind kind_of(char c) {
  return character_kinds[static_cast<unsigned char>(c)];
}

// A letter's place in the alphabet, 0..25, of either case.
constexpr int letter_place(char c) {
  return static_cast<int>(static_cast<unsigned char>(c) & ~0x20u) - 'A';
}

/// The reading state of one call. The scan goes from the right end of the line to the
/// left, so a count is read before the symbol or group it belongs to. A count, with the
/// blanks inside and before it, and a symbol's letters are each read in one step; each
/// element's sum is kept at its place in output order.
class formula_reader {
 public:
  // Reads the line, without its trailing blanks, as its left-justified, compacted form
  // reads: the blanks before the content would change nothing, and a blank that stands
  // before a blank, a digit or a decimal point is passed over, as the compaction drops it.
  int read(std::string_view line) {
    const char* const first = line.data();
    const char* const end = first + line.size();
    const char* begin = first;
    while (begin < end && *begin == blank)
      ++begin;
    // Reading steps left: p is one past the next character to read. A field mostly reads
    // as a count, then a symbol, then a blank: those follow one another straight, and
    // whatever else comes, or comes first, is told apart by its kind. Against a dispatch
    // on the kind for every step: 133 against 149 ns a line, parsing the synthetic file's
    // formula lines alone (least of 60 passes on one core).
    const char* p = end;
    while (p != begin) {
      char c = *--p;
      character_kind kind = kind_of(c);
      if (kind == character_kind::digit || kind == character_kind::point) {
        if (const int fault = read_count(p, begin); fault != no_fault) return fault;
        if (p == begin) break;
        c = *--p;
        kind = kind_of(c);
      }
      if (kind == character_kind::letter) {
        if (const int fault = read_symbol(c, p, begin); fault != no_fault) return fault;
        if (p == begin) break;
        c = *--p;
        kind = kind_of(c);
      }
      int fault = no_fault;
      switch (kind) {
        case character_kind::blank:
          fault = read_blank();
          // The blanks left of this one are dropped by the compaction; the leftmost
          // character of the content is not a blank, so the run ends before begin.
          while (p[-1] == blank)
            --p;
          break;
        case character_kind::open:
          fault = read_open();
          break;
        case character_kind::close:
          fault = read_close();
          break;
        case character_kind::digit:
        case character_kind::point:
          // Right after a symbol: misplaced.
          fault = read_count(p, begin);
          break;
        case character_kind::letter:
          // Not met: a letter after a count is read above, and read_symbol reports a
          // third letter itself.
          return unknown_symbol;
        case character_kind::other:
          return foreign_character;
      }
      if (fault != no_fault) return fault;
    }
    if (depth_ != 0) return unbalanced_groups;
    if (symbol_pending_) return complete_symbol();
    return no_fault;
  }

  const element_tally& elements() const { return tally_; }

 private:
  // Reads the count whose rightmost character, a digit or a point, p points at, and the
  // digits, points and blanks left of it; p is left at its leftmost character. Each digit
  // adds its value times its power of ten; a point scales the digits read so far into the
  // fraction.
  int read_count(const char*& p, const char* begin) {
    // A count may not stand directly before a symbol or a "(".
    if (symbol_pending_) return misplaced;
    if (after_open_) return misplaced;
    float value = 0.0f;
    int length = 0;    // the characters of the count read, its point included
    int exponent = 0;  // the power of ten of the next digit
    bool point = false;
    for (;;) {
      const char c = *p;
      const auto digit = static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
      if (digit <= 9) {
        value += static_cast<float>(digit) * count_power(exponent);
        ++exponent;
        ++length;
      } else if (c == '.') {
        if (point) return second_point;
        point = true;
        value *= count_power(-length);
        ++length;
        exponent = 0;
      }
      // A blank left of the count is passed over, like one inside it.
      if (p == begin || !continues_count[static_cast<unsigned char>(p[-1])]) break;
      --p;
    }
    count_value_ = value;
    count_pending_ = true;
    return no_fault;
  }

  // Reads the symbol whose last letter c is, p pointing at it, and the letter left of it
  // if there is one; p is left at its first letter.
  int read_symbol(char c, const char*& p, const char* begin) {
    if (after_open_) return misplaced;
    after_close_ = false;
    count_pending_ = false;  // the count read is this symbol's
    int slot = letter_place(c) * 27;
    if (p != begin && kind_of(p[-1]) == character_kind::letter) {
      --p;
      slot = letter_place(*p) * 27 + letter_place(c) + 1;
      if (p != begin && kind_of(p[-1]) == character_kind::letter) return unknown_symbol;
    }
    symbol_slot_ = slot;
    symbol_pending_ = true;
    return no_fault;
  }

  int read_blank() {
    after_open_ = false;
    return symbol_pending_ ? complete_symbol() : no_fault;
  }

  int read_open() {
    if (count_pending_) return misplaced;
    if (after_close_) return misplaced;  // an empty group
    after_open_ = true;
    // The pending symbol belongs to this group, so it takes the group's multiplier.
    if (symbol_pending_) {
      if (const int fault = complete_symbol(); fault != no_fault) return fault;
    }
    --depth_;
    if (depth_ < 0) return unbalanced_groups;
    return no_fault;
  }

  int read_close() {
    if (symbol_pending_) return misplaced;
    if (after_open_) return misplaced;
    count_pending_ = false;
    ++depth_;
    if (depth_ > max_group_depth) return unbalanced_groups;
    after_close_ = true;
    group_multipliers_[static_cast<std::size_t>(depth_ - 1)] = count_value_;
    count_value_ = 1.0f;
    return no_fault;
  }

  // Called only with a symbol read (symbol_pending_).
  int complete_symbol() {
    const unsigned rank = rank_by_code[static_cast<std::size_t>(symbol_slot_)];
    if (rank == 255) return unknown_symbol;
    // Outermost group first, each product rounded to single precision.
    float contribution = count_value_;
    for (int d = 0; d < depth_; ++d)
      contribution *= group_multipliers_[static_cast<std::size_t>(d)];
    if (tally_.holds(rank)) {
      tally_.add(rank, contribution);
    } else {
      if (tally_.size() == max_formula_elements) return too_many_elements;
      tally_.enter(rank, contribution);
    }
    count_value_ = 1.0f;
    symbol_pending_ = false;
    return no_fault;
  }

  float count_value_ = 1.0f;    // the count read for the next symbol or ")"
  bool count_pending_ = false;  // a count was the last thing read
  bool symbol_pending_ = false;
  int symbol_slot_ = 0;  // the code_slot of the pending symbol
  int depth_ = 0;
  std::array<float, max_group_depth> group_multipliers_;  // [0, depth_) are set
  bool after_open_ = false;                               // the last character read was a "("
  bool after_close_ = false;  // a ")" was the last thing read but blanks
  element_tally tally_;
};

}  // namespace

formula_elements parse_formula(const fixed_text<80>& formula_line) {
  formula_elements result;
  formula_reader reader;
  const int fault = reader.read(formula_line.trimmed());
  if (fault != no_fault) {
    result.status = fault;
    return result;
  }
  reader.elements().write_in_order(result.indices, result.counts);
  result.status = reader.elements().size();
  return result;
}

}  // namespace ref2zem
