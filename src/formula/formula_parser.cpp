#include "formula/formula_parser.h"

#include <cstdint>
#include <cstring>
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
constexpr std::size_t power_bound = 80;
static_assert(fixed_text<80>::capacity <= power_bound);
constexpr std::array<float, 2 * power_bound + 1> count_powers = [] {
  std::array<float, 2 * power_bound + 1> powers{};
  for (std::size_t i = 0; i < powers.size(); ++i)
    powers[i] = power_of_ten(static_cast<int>(i) - static_cast<int>(power_bound));
  return powers;
}();
// 10^e and 10^-e for a count's e = 0..80.
constexpr float count_power(std::size_t e) {
  return count_powers[power_bound + e];
}
constexpr float count_inverse_power(std::size_t e) {
  return count_powers[power_bound - e];
}

constexpr int no_fault = 0;
constexpr int misplaced = -1;
constexpr int foreign_character = -2;
constexpr int unknown_symbol = -3;
constexpr int unbalanced_groups = -4;
constexpr int second_point = -5;
constexpr int too_many_elements = -6;

// What each character is to the reader: a digit is its value, 0 to 9; letters of either
// case are letters. A count starts at a digit or a point and goes on over blanks too.
namespace kinds {
constexpr unsigned point = 10;
constexpr unsigned blank = 11;
constexpr unsigned letter = 12;
constexpr unsigned open = 13;
constexpr unsigned close = 14;
constexpr unsigned other = 15;
}  // namespace kinds

constexpr std::array<std::uint8_t, 256> character_kinds = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kinds::other);
  for (int c = '0'; c <= '9'; ++c)
    table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'Z'; ++c) {
    table[static_cast<std::size_t>(c)] = kinds::letter;
    table[static_cast<std::size_t>(c - 'A' + 'a')] = kinds::letter;
  }
  table['.'] = kinds::point;
  table[' '] = kinds::blank;
  table['('] = kinds::open;
  table[')'] = kinds::close;
  return table;
}();

constexpr unsigned kind_of(char c) {
  return character_kinds[static_cast<unsigned char>(c)];
}

// The fault for a character that may not stand where it is read: -2 for one outside the
// notation, else -1.
constexpr int misplaced_or_foreign(unsigned kind) {
  return kind == kinds::other ? foreign_character : misplaced;
}

/// Reads the count whose last character is at p (of the given kind, a digit or a point)
/// from right to left: each digit adds its value times its power of ten; a point scales the
/// digits read so far into the fraction. A blank left of the count is passed over, like one
/// inside it. Returns false at a second point; else count is the count's value, and p and
/// kind are the first character left of it and its kind.
inline bool read_count(const char*& p, unsigned& kind, float& count) {
  float value = 0.0f;
  std::size_t exponent = 0;  // the power of ten of the next digit: the digits since the point
  bool point = false;
  do {
    if (kind < kinds::point) {
      value += static_cast<float>(kind) * count_power(exponent);
      ++exponent;
    } else if (kind == kinds::point) {
      // The first point stands left of all the digits read.
      if (point) return false;
      point = true;
      value *= count_inverse_power(exponent);
      exponent = 0;
    }
    kind = kind_of(*--p);
  } while (kind <= kinds::blank);
  count = value;
  return true;
}

/// Reads a formula line as its left-justified, compacted form reads, into the tally;
/// returns the fault or no_fault. The blanks before the content would change nothing, and
/// a blank that stands before a blank, a digit or a decimal point is passed over, as the
/// compaction drops it.
///
/// The scan goes from the right end to the left, so a count is read before the symbol or
/// group it belongs to. It reads one item at a time: a count, then the symbol or the ")"
/// that takes it; a symbol; a ")"; a "(". What may stand left of each is known where it
/// ends, so the reading state is only the group multipliers, the depth and whether a ")"
/// was the last thing read but blanks.
int read_formula(const fixed_text<80>& formula_line, element_tally& tally) {
  // The line is read from a copy with a stop character in front of its first character
  // that is not a blank: the stop is outside the notation, so the scan meets the left end
  // only where it meets a character it does not take, and tells the two apart there.
  constexpr std::size_t capacity = fixed_text<80>::capacity;
  char text[1 + capacity];
  std::memcpy(text + 1, formula_line.data(), capacity);
  const char* const end = text + 1 + formula_line.trimmed().size();
  char* first = text + 1;
  while (first < end && *first == blank)
    ++first;
  first[-1] = '\0';
  static_assert(character_kinds['\0'] == kinds::other);
  const char* const stop = first - 1;
  // The result at the left end: every group must be closed there.
  const auto left_end = [](int depth) { return depth != 0 ? unbalanced_groups : no_fault; };

  std::array<float, max_group_depth> multipliers;  // [0, depth) are set, outermost first
  int depth = 0;
  bool after_close = false;

  // p points at the last character read.
  const char* p = end;
  for (;;) {
    char c = *--p;
    unsigned kind = kind_of(c);
    float count = 1.0f;
    if (kind <= kinds::point) {
      if (!read_count(p, kind, count)) return second_point;
      c = *p;
      // Left of a count stands its symbol or its ")". A count at the left end belongs to
      // no symbol: it is dropped.
      if (kind != kinds::letter && kind != kinds::close)
        return p == stop ? left_end(depth) : misplaced_or_foreign(kind);
    }
    if (kind == kinds::letter) {
      after_close = false;
      const char before = p[-1];
      const bool two_letters = kind_of(before) == kinds::letter;
      const int slot = two_letters ? code_slot(before, c) : code_slot(c, blank);
      p -= two_letters ? 1 : 0;
      // Left of a symbol stands a blank, a "(" or the left end; the symbol is complete
      // there. Its letters and what stands left of it are checked first, the groups at
      // the left end before the symbol.
      c = *--p;
      kind = kind_of(c);
      if (kind == kinds::letter) return unknown_symbol;
      if (kind != kinds::blank && kind != kinds::open) {
        if (p != stop) return misplaced_or_foreign(kind);
        if (depth != 0) return unbalanced_groups;
      }
      const unsigned rank = rank_by_code[static_cast<std::size_t>(slot)];
      if (rank == 255) return unknown_symbol;
      // Outermost group first, each product rounded to single precision.
      float contribution = count;
      for (int d = 0; d < depth; ++d)
        contribution *= multipliers[static_cast<std::size_t>(d)];
      if (tally.holds(rank)) {
        tally.add(rank, contribution);
      } else {
        if (tally.size() == max_formula_elements) return too_many_elements;
        tally.enter(rank, contribution);
      }
      if (kind == kinds::blank) {
        // The blanks left of this one are dropped by the compaction; the run ends at the
        // first character, which is not a blank, or at the stop.
        while (p[-1] == blank)
          --p;
        continue;
      }
      if (kind != kinds::open) return no_fault;
      // A "(" right after the symbol: the symbol took the group's multiplier.
    } else if (kind == kinds::close) {
      ++depth;
      if (depth > max_group_depth) return unbalanced_groups;
      multipliers[static_cast<std::size_t>(depth - 1)] = count;
      after_close = true;
      continue;
    } else if (kind == kinds::blank) {
      // Only after a ")": the run of blanks is passed over.
      while (p[-1] == blank)
        --p;
      continue;
    } else if (kind == kinds::open) {
      if (after_close) return misplaced;  // an empty group
    } else {
      return p == stop ? left_end(depth) : foreign_character;
    }
    // A "(" at p: it closes the group. Left of it stands a blank, another "(" or the left
    // end.
    for (;;) {
      --depth;
      if (depth < 0) return unbalanced_groups;
      c = *--p;
      if (c == '(') continue;
      if (c != blank) return p == stop ? left_end(depth) : misplaced_or_foreign(kind_of(c));
      while (p[-1] == blank)
        --p;
      break;
    }
  }
}

}  // namespace

formula_elements parse_formula(const fixed_text<80>& formula_line) {
  formula_elements result;
  element_tally tally;
  const int fault = read_formula(formula_line, tally);
  if (fault != no_fault) {
    result.status = fault;
    return result;
  }
  tally.write_in_order(result.indices, result.counts);
  result.status = tally.size();
  return result;
}

}  // namespace ref2zem
