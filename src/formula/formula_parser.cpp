#include "formula/formula_parser.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The common field, read in one step (read_common_fields): a symbol of one or two letters
// and a count of at most three digits and points, with a blank or the left end before it.
// The count is told by the classes of the field's last three bytes, its length and value
// looked up whole, and the symbol and its length by the field's first two bytes, so that no
// branch depends on the lengths.
constexpr std::size_t count_classes = 12;  // the ten digits, the point, any other byte
constexpr std::size_t point_class = 10;
constexpr std::size_t other_class = 11;
constexpr std::size_t short_codes = count_classes * count_classes * count_classes;

// The class of each byte as a count character, weighted by its place among the last three
// bytes of a field (last, second last, third last), so that the sum of the three is the
// code of the three.
struct count_class_weights {
  std::uint16_t last, second_last, third_last, unused;
};
constexpr std::array<count_class_weights, 256> count_class_of = [] {
  std::array<count_class_weights, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c) {
    const unsigned kind = character_kinds[c];
    const std::size_t cls = kind < kinds::point    ? kind
                            : kind == kinds::point ? point_class
                                                   : other_class;
    table[c] = {static_cast<std::uint16_t>(cls), static_cast<std::uint16_t>(cls * count_classes),
                static_cast<std::uint16_t>(cls * count_classes * count_classes), 0};
  }
  return table;
}();

// The count that ends a field, by the code of its last three bytes: the run of digits and
// points at the end, at most three, its length and its value as read_count sums it (1 when
// there is no count). A run with two points has length 0: the field is then longer than its
// symbol and count, and the general steps read it and report it.
struct short_count {
  float value;
  std::uint32_t length;
};
constexpr std::array<short_count, short_codes> short_counts = [] {
  std::array<short_count, short_codes> table{};
  for (std::size_t code = 0; code < short_codes; ++code) {
    // The classes from the last byte leftwards, up to the first other byte.
    std::size_t classes[3];
    std::uint32_t length = 0;
    for (std::size_t c = code; length < 3 && c % count_classes != other_class; c /= count_classes)
      classes[length++] = c % count_classes;
    // read_count's sum, step by step.
    float value = 0.0f;
    std::size_t exponent = 0;
    bool point = false;
    bool second = false;
    for (std::uint32_t i = 0; i < length; ++i) {
      if (classes[i] == point_class) {
        second = second || point;
        point = true;
        value *= count_inverse_power(exponent);
        exponent = 0;
      } else {
        value += static_cast<float>(classes[i]) * count_power(exponent);
        ++exponent;
      }
    }
    table[code] = second        ? short_count{1.0f, 0}
                  : length == 0 ? short_count{1.0f, 0}
                                : short_count{value, length};
  }
  return table;
}();

// A byte as a letter of a symbol: 32 plus its low five bits (the same for either case) for
// a letter, 0 for any other byte.
constexpr std::uint8_t letter_flag = 32;
constexpr std::array<std::uint8_t, 256> letter_code = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t c = 0; c < table.size(); ++c)
    if (character_kinds[c] == kinds::letter)
      table[c] = static_cast<std::uint8_t>(letter_flag | (c & 31));
  return table;
}();

// The symbol that starts a field, by the letter codes of the field's first two bytes (the
// first in the high six bits of the place): its output rank and its length, 2 when the
// second byte is a letter too (the symbol is the two), 1 when it is not; when the first
// byte is not a letter or the symbol is not an element, the length is no_symbol, longer
// than any field, so that the field's length matches no symbol and count.
struct leading_symbol {
  std::uint8_t rank;
  std::uint8_t length;
};
constexpr std::uint8_t no_symbol = 64;
constexpr std::array<leading_symbol, 64 * 64> symbol_by_letters = [] {
  std::array<leading_symbol, 64 * 64> table{};
  table.fill({0, no_symbol});
  for (std::size_t first = letter_flag; first < 64; ++first) {
    const int high = static_cast<int>(first & 31);
    for (std::size_t second = 0; second < 64; ++second) {
      const bool two = second >= letter_flag;
      const std::uint8_t rank = rank_by_code[static_cast<std::size_t>(
          high << 5 | (two ? static_cast<int>(second & 31) : 0))];
      if (rank != 255) table[first << 6 | second] = {rank, static_cast<std::uint8_t>(two ? 2 : 1)};
    }
  }
  return table;
}();

// The tables of the common field's step in one object, so that its loop keeps one base
// address for all of them.
struct field_tables {
  std::array<short_count, short_codes> counts;
  std::array<leading_symbol, 64 * 64> symbols;
  std::array<count_class_weights, 256> classes;
  std::array<std::uint8_t, 256> letters;
};
constexpr field_tables tables{short_counts, symbol_by_letters, count_class_of, letter_code};

// The entry of the symbol table for the field that starts at p.
inline leading_symbol symbol_starting_at(const char* p) {
  return tables.symbols[std::size_t{tables.letters[static_cast<unsigned char>(p[0])]} << 6 |
                        tables.letters[static_cast<unsigned char>(p[1])]];
}

// The entry of the count table for the field that ends before p.
inline short_count count_ending_at(const char* p) {
  return tables.counts[std::size_t{tables.classes[static_cast<unsigned char>(p[-1])].last} +
                       tables.classes[static_cast<unsigned char>(p[-2])].second_last +
                       tables.classes[static_cast<unsigned char>(p[-3])].third_last];
}

// The blanks of the 64 bytes from p, bit i for p[i]: the places where the fields of a line
// end, found once a line.
inline std::uint64_t blanks_of_64(const char* p) {
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi8(blank);
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    mask |=
        std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blanks)))}
        << (16 * i);
  }
  return mask;
#else
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    mask |= std::uint64_t{p[i] == blank} << i;
  return mask;
#endif
}

// The state of the reading of a line: the last character read, the group multipliers
// ([0, depth) are set, outermost first) and whether a ")" was the last thing read but blanks.
struct reading {
  const char* p;
  int depth = 0;
  bool after_close = false;
  std::array<float, max_group_depth> multipliers;
};

// Adds a symbol's count, times the multipliers of the groups it stands in, to its element;
// false for a 31st element.
inline bool take(element_tally& tally, const reading& r, unsigned rank, float count) {
  // Outermost group first, each product rounded to single precision.
  float contribution = count;
  for (int d = 0; d < r.depth; ++d)
    contribution *= r.multipliers[static_cast<std::size_t>(d)];
  if (tally.holds(rank)) {
    tally.add(rank, contribution);
    return true;
  }
  if (tally.size() == max_formula_elements) return false;
  tally.enter(rank, contribution);
  return true;
}

// What read_items returns where it has read its one item and the line goes on.
constexpr int read_on = 1;

/// The general steps: reads items from r.p leftwards to the stop, character by character,
/// and returns what the line reads as; with one_item, returns read_on after the first item
/// where the line goes on.
///
/// It reads one item at a time: a count, then the symbol or the ")" that takes it; a
/// symbol; a ")"; a "(". What may stand left of each is known where it ends, so the reading
/// state is only the group multipliers, the depth and whether a ")" was the last thing read
/// but blanks.
template <bool one_item>
inline int read_items(reading& r, element_tally& tally, const char* const stop) {
  // The result at the left end: every group must be closed there.
  const auto left_end = [](int depth) { return depth != 0 ? unbalanced_groups : no_fault; };
  const char*& p = r.p;
  int& depth = r.depth;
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
      r.after_close = false;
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
      if (!take(tally, r, rank, count)) return too_many_elements;
      if (kind == kinds::blank) {
        // The blanks left of this one are dropped by the compaction; the run ends at the
        // first character, which is not a blank, or at the stop.
        while (p[-1] == blank)
          --p;
        if constexpr (one_item) return read_on;
        continue;
      }
      if (kind != kinds::open) return no_fault;
      // A "(" right after the symbol: the symbol took the group's multiplier.
    } else if (kind == kinds::close) {
      ++depth;
      if (depth > max_group_depth) return unbalanced_groups;
      r.multipliers[static_cast<std::size_t>(depth - 1)] = count;
      r.after_close = true;
      if constexpr (one_item) return read_on;
      continue;
    } else if (kind == kinds::blank) {
      // Only after a ")": the run of blanks is passed over.
      while (p[-1] == blank)
        --p;
      if constexpr (one_item) return read_on;
      continue;
    } else if (kind == kinds::open) {
      if (r.after_close) return misplaced;  // an empty group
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
    if constexpr (one_item) return read_on;
  }
}

// One item by the general steps, for read_common_fields: out of its loop, so that the
// loop keeps its state in registers.
[[gnu::noinline]] int read_one_item(reading& r, element_tally& tally, const char* stop) {
  return read_items<true>(r, tally, stop);
}

/// Reads a line from r.p leftwards by its fields: each common field in one step, any other
/// item by the general steps (one item, then the fields again). The first and the last
/// byte of every field are bits of two masks made once a line from its separators (bit i
/// for the byte at base + i: the line's blanks and the stop), and each field's place is
/// the highest bits left in them, so that it does not wait for the reading of the field
/// right of it; the field is common when it is a symbol and a count of at most three digits
/// and points, or when it ends with a ")" and such a count. The reads stay in the line's
/// copy: p is at the stop's right at least, which has two bytes before it (p[-3] is at
/// least the copy's first byte even where a general step has read the line's first
/// character), and a field's first two bytes end at most one byte past the line, of at most
/// 63 characters; where a general step leaves p right of the stop, the field's first byte
/// is base, which is no letter.
///
/// Kept out of read_formula (not inlined), so that the general steps of the short lines
/// compile as they would without it: with the step inside the loop of the general steps,
/// the real-shaped input converted 0.8 to 1.7% slower (interleaved runs, the median of 31
/// to 41) where no line took the step, and 2 to 3% slower where the lines of 10 characters
/// and more took it.
///
/// Against the place of each field found from the end of the field right of it (the
/// highest separator below it, then the blanks before that passed over), with the state in
/// the reading and the general steps inlined in the loop (d086a08): see the figures beside
/// read_formula's call.
[[gnu::noinline]] int read_common_fields(reading& r, element_tally& tally, const char* base,
                                         const char* stop) {
  // The blanks are found in the copy by loads of the bytes of its 16-byte stores, from
  // base + 1: a 16-byte load across two stores waits until they are done. base holds no
  // blank, so the line's 63 characters from its first make the mask. Made here, not by
  // the caller, so that the caller's reading of the lines of the general steps alone stays
  // as it would be without this step.
  const std::uint64_t separators = blanks_of_64(base + 1) << 1 | std::uint64_t{1} << (stop - base);
  const auto place = [base](const char* q) { return static_cast<unsigned>(q - base); };
  // The first and the last byte of each field, bit i for the byte at base + i: a byte of the
  // line (between the stop and r.p) that is not a separator, after a separator or before
  // one (or the line's last byte).
  const unsigned line_end = place(r.p - 1);
  const std::uint64_t content =
      ~separators & ~std::uint64_t{0} << (place(stop) + 1) & ~std::uint64_t{0} >> (63 - line_end);
  const std::uint64_t all_starts = content & separators << 1;
  const std::uint64_t all_ends = content & (separators >> 1 | std::uint64_t{1} << line_end);
  // The fields left to read, each from the highest bits down: a field's place is its bits,
  // not the reading of the field right of it. Where a general step or a ")" has read the end
  // of a field, the byte before the place reached ends what is left of it.
  std::uint64_t starts = all_starts;
  std::uint64_t ends = all_ends;
  const auto restart_at = [&](const char* p) {
    const std::uint64_t last = std::uint64_t{1} << place(p - 1);
    ends = (all_ends & (last - 1)) | last;
    starts = all_starts & ((last << 1) - 1);
  };
  int depth = r.depth;
  bool after_close = r.after_close;
  for (;;) {
    const unsigned first_place = 63 ^ static_cast<unsigned>(std::countl_zero(starts | 1));
    const unsigned last_place = 63 ^ static_cast<unsigned>(std::countl_zero(ends | 1));
    starts ^= std::uint64_t{1} << first_place;
    ends ^= std::uint64_t{1} << last_place;
    const char* const start = base + first_place;
    const char* const p = base + last_place + 1;
    const leading_symbol symbol = symbol_starting_at(start);
    const short_count count = count_ending_at(p);
    if (start + symbol.length + count.length == p) [[likely]] {
      // Adds the count, times the multipliers of the groups it stands in (outermost first,
      // each product rounded to single precision), to its element; false for a 31st one.
      const auto take_symbol = [&] {
        float contribution = count.value;
        for (int d = 0; d < depth; ++d)
          contribution *= r.multipliers[static_cast<std::size_t>(d)];
        if (tally.holds(symbol.rank)) {
          tally.add(symbol.rank, contribution);
          return true;
        }
        if (tally.size() == max_formula_elements) return false;
        tally.enter(symbol.rank, contribution);
        return true;
      };
      if (starts == 0) {
        // The field at the left end: every group must be closed there; the groups are
        // checked before the symbol is taken.
        if (depth != 0) return unbalanced_groups;
        return take_symbol() ? no_fault : too_many_elements;
      }
      if (!take_symbol()) return too_many_elements;
      after_close = false;
      continue;
    }
    if (p[-1 - static_cast<std::ptrdiff_t>(count.length)] == ')') {
      ++depth;
      if (depth > max_group_depth) return unbalanced_groups;
      r.multipliers[static_cast<std::size_t>(depth - 1)] = count.value;
      after_close = true;
      restart_at(p - 1 - count.length);
      continue;
    }
    r.p = p;
    r.depth = depth;
    r.after_close = after_close;
    if (const int read = read_one_item(r, tally, stop); read != read_on) return read;
    depth = r.depth;
    after_close = r.after_close;
    restart_at(r.p);
  }
}

/// Reads a formula line as its left-justified, compacted form reads, into the tally;
/// returns the fault or no_fault. The blanks before the content would change nothing, and
/// a blank that stands before a blank, a digit or a decimal point is passed over, as the
/// compaction drops it. The scan goes from the right end to the left, so a count is read
/// before the symbol or group it belongs to.
int read_formula(const fixed_text<80>& formula_line, element_tally& tally) {
  // The line is read from a copy with a stop character in front of its first character
  // that is not a blank: the stop is outside the notation, so the scan meets the left end
  // only where it meets a character it does not take, and tells the two apart there. Two
  // more bytes lie before the stop, as the common field's step reads the last three bytes
  // of what is left of the line, which may be the stop and its first character.
  constexpr std::size_t capacity = fixed_text<80>::capacity;
  constexpr std::size_t before = 3;
  char text[before + capacity];
  std::memcpy(text + before, formula_line.data(), capacity);
  const std::size_t size = formula_line.trimmed().size();
  const char* const end = text + before + size;
  char* first = text + before;
  while (first < end && *first == blank)
    ++first;
  // Lines of 20 to 63 characters are read by their fields (read_common_fields); a longer
  // one does not fit in the separators' 64 bits from base. The shorter ones (98 real
  // formula lines in 100, three synthetic ones in ten) are read by the general steps alone.
  //
  // Against every line by the general steps, the median of 21 rounds' ratios, that
  // variant's time over this one's, two runs (taskset -c 7 make bench JOBS=4 BENCH_VARIANT=
  // bench/variants/every-formula-line-by-the-general-steps.patch BENCH_SCALING=0
  // BENCH_OUTPUTS=null): synthetic 1.147, 1.154; real-shaped 0.991, 0.996. From 10
  // characters, three runs: synthetic 1.178, 1.184, 1.180, but real-shaped 0.989, 0.993,
  // 0.989, a loss beyond 1%; before the mask of the blanks was made inside
  // read_common_fields (where the caller made it), 1.187, 1.184 and 0.979, 0.980.
  //
  // Against the tree before the field masks, the step's single compare, its tables in one
  // object and the blanks found in the copy (d086a08, which read lines of 20 to 63
  // characters by fields), by `taskset -c 3 make bench JOBS=4 BENCH_VARIANT=d086a08
  // BENCH_SCALING=0 BENCH_OUTPUTS=null`, the median of 21 rounds' ratios d086a08 / this,
  // from 10 characters, three runs: synthetic 1.057, 1.062, 1.051; real-shaped 0.999, 0.998,
  // 0.993. Read by fields from 15 characters: synthetic 1.046, real-shaped 0.999; from 20
  // (two earlier forms, one run each): synthetic 1.035, 1.036, real-shaped 1.001, 1.007;
  // every line of 1 to 63 characters: synthetic 1.069, 1.060, real-shaped 0.987, 0.987 (in
  // the parse alone the real lines take 12% less time that way; in the conversion they do
  // not).
  const bool common_fields = size - 20 <= 63 - 20;
  text[0] = text[1] = text[2] = '\0';
  first[-1] = '\0';
  static_assert(character_kinds['\0'] == kinds::other);
  const char* const stop = first - 1;
  reading r;
  r.p = end;
  if (common_fields) return read_common_fields(r, tally, text + before - 1, stop);
  return read_items<false>(r, tally, stop);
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
