// Editing of single-record layouts straight into a character buffer. The table line, the
// element pairs and the entry number are written once per entry, so they skip the record
// bookkeeping of the general walk: a flat edit_list (no repeat group, record break or
// no_advance) with one value per field is edited item after item into the buffer, giving
// exactly the characters edited_write gives. edited_write remains the general walk and the
// reference these are checked against.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/edit_list.h"
#include "textio/fixed_text.h"

namespace ref2zem {

/// True when the list writes one record and takes each of its values once: it holds no
/// repeat_group, record_break or no_advance.
constexpr bool is_flat(edit_list list) {
  for (const edit_item& item : list)
    if (item.kind == edit_kind::repeat_group || item.kind == edit_kind::record_break ||
        item.kind == edit_kind::no_advance)
      return false;
  return true;
}

/// The number of value-taking fields of the list.
constexpr std::size_t value_field_count(edit_list list) {
  std::size_t n = 0;
  for (const edit_item& item : list)
    if (item.takes_value()) ++n;
  return n;
}

/// The characters of the list's items for these values, blank skips included: at least
/// the record's length.
std::size_t flat_length_bound(edit_list list, std::span<const edit_value> values);

/// flat_write's result when the record would not fit in the buffer.
inline constexpr std::size_t record_too_long = static_cast<std::size_t>(-1);

/// Edits the values into out[0, capacity) through a flat list that has exactly one field
/// per value, and returns the record's length: the same characters as edited_write writes
/// before the record terminator. Returns record_too_long, with out partly written, when the
/// record needs more than capacity characters (flat_length_bound is always enough).
std::size_t flat_write(char* out, std::size_t capacity, edit_list list,
                       std::span<const edit_value> values);

/// out[0, width) = v in a fixed_field of that width and decimals, as edited_write renders
/// it. Exact integer arithmetic for every finite value below 2^33 with at most 9
/// decimals; anything else goes through the general walk.
void edit_fixed(char* out, int width, int decimals, float v);

/// out[0, width) = v in an integer_field of that width, as edited_write renders it.
void edit_integer(char* out, int width, std::int32_t v);

namespace flat_detail {

using fixed_detail::copy_forward;
using fixed_detail::copy_short;

inline constexpr char sixteen_blanks[] = "                ";
inline constexpr char sixteen_asterisks[] = "****************";

inline void fill_blanks(char* to, std::size_t n) {
  if (n <= 16)
    copy_short(to, sixteen_blanks, n);
  else
    std::memset(to, blank, n);
}

inline void fill_asterisks(char* to, std::size_t n) {
  if (n <= 16)
    copy_short(to, sixteen_asterisks, n);
  else
    std::memset(to, '*', n);
}

// The text right-justified in width characters, or its first width characters.
inline void put_text(char* out, std::size_t width, std::string_view text) {
  if (width > text.size()) {
    const std::size_t pad = width - text.size();
    fill_blanks(out, pad);
    copy_short(out + pad, text.data(), text.size());
  } else {
    copy_short(out, text.data(), width);
  }
}

inline constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};

// 10^0 to 10^19: the smallest numbers of 1 to 20 digits (0 counts as no digit).
inline constexpr std::uint64_t digit_limits_from_one[] = {1ULL,
                                                          10ULL,
                                                          100ULL,
                                                          1000ULL,
                                                          10000ULL,
                                                          100000ULL,
                                                          1000000ULL,
                                                          10000000ULL,
                                                          100000000ULL,
                                                          1000000000ULL,
                                                          10000000000ULL,
                                                          100000000000ULL,
                                                          1000000000000ULL,
                                                          10000000000000ULL,
                                                          100000000000000ULL,
                                                          1000000000000000ULL,
                                                          10000000000000000ULL,
                                                          100000000000000000ULL,
                                                          1000000000000000000ULL,
                                                          10000000000000000000ULL};

// q = |v| * 10^d rounded to an integer, an exact half to the even one. v is finite and
// |v| = m * 2^e with m below 2^24; with d at most 9, m * 10^d stays below 2^54, and for e
// up to 9 the shifted product below 2^63. False beyond that.
inline bool scaled_and_rounded(float v, int d, std::uint64_t& q) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const auto biased = static_cast<int>((bits >> 23) & 0xff);
  const std::uint64_t m = biased == 0 ? bits & 0x7fffff : (bits & 0x7fffff) | 0x800000;
  const int e = biased == 0 ? -149 : biased - 150;
  if (d > 9 || e > 9) return false;
  const std::uint64_t scaled = m * powers_of_ten[d];
  if (e >= 0) {
    q = scaled << e;
  } else if (e > -64) {
    const int shift = -e;
    q = scaled >> shift;
    const std::uint64_t rest = scaled - (q << shift);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    q += rest > half || (rest == half && (q & 1) != 0) ? 1 : 0;
  } else {
    q = 0;  // below 2^54 / 2^64: less than half
  }
  return true;
}

/// The fixed field by the general walk, for the values the integer path leaves out.
void fixed_by_walk(char* out, int width, int decimals, float v);

inline constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of v < 100 before p.
inline char* put_two_digits(char* p, std::uint64_t v) {
  p -= 2;
  std::memcpy(p, digit_pairs + 2 * v, 2);
  return p;
}

// The digits of v > 0 before p, two at a time.
inline char* put_digits(char* p, std::uint64_t v) {
  while (v >= 100) {
    p = put_two_digits(p, v % 100);
    v /= 100;
  }
  if (v >= 10) return put_two_digits(p, v);
  *--p = static_cast<char>('0' + v);
  return p;
}

// The field for q = |v| * 10^D rounded, written straight into out[0, w): blanks, the sign,
// the integer digits (a 0 instead when there are none and the field has room), the point
// and D decimals. With D fixed the splits of q compile to multiplications.
template <int D>
inline void put_fixed(char* out, std::size_t w, std::uint64_t q, bool negative) {
  constexpr std::uint64_t scale = powers_of_ten[D];
  const std::uint64_t integer = q / scale;
  std::uint64_t fraction = q % scale;
  // Room for the integer digits: the field less the point, the decimals and the sign.
  const auto room = static_cast<std::ptrdiff_t>(w) - 1 - D - (negative ? 1 : 0);
  if (room < 0 || (room < 20 && integer >= digit_limits_from_one[room]))
    return fill_asterisks(out, w);
  fill_blanks(out, w);
  char* p = out + w;
  if constexpr (D % 2 == 1) {
    *--p = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  for (int k = 0; k < D / 2; ++k) {
    p = put_two_digits(p, fraction % 100);
    fraction /= 100;
  }
  *--p = '.';
  if (integer != 0)
    p = put_digits(p, integer);
  else if (room > 0)
    *--p = '0';  // only where the field has room
  if (negative) *--p = '-';
}

template <int W, int D>
inline void put_fixed_field(char* out, float v) {
  static_assert(D >= 0 && D <= 9 && W >= 1);
  std::uint64_t q;
  const auto bits = std::bit_cast<std::uint32_t>(v);
  if ((bits & 0x7f800000) == 0x7f800000 || !scaled_and_rounded(v, D, q))
    return fixed_by_walk(out, W, D, v);
  // A value that rounds to zero shows no sign.
  put_fixed<D>(out, W, q, q != 0 && (bits >> 31) != 0);
}

inline void put_integer(char* out, std::size_t w, std::int32_t v) {
  const std::uint32_t magnitude =
      v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  // Room for the digits: the field less the sign; there is always one digit.
  const auto room = static_cast<std::ptrdiff_t>(w) - (v < 0 ? 1 : 0);
  if (room < 1 || (room < 20 && magnitude >= digit_limits_from_one[room]))
    return fill_asterisks(out, w);
  fill_blanks(out, w);
  char* p = magnitude == 0 ? out + w - 1 : put_digits(out + w, magnitude);
  if (magnitude == 0) *p = '0';
  if (v < 0) *--p = '-';
}

// Two-character texts of 0 to 99 for the leading digits of a field: lead_pairs blanks
// every leading zero ("  " for 0), last_pairs all but the last digit (" 0" for 0).
inline constexpr auto lead_pairs = [] {
  std::array<char, 200> t{};
  for (int v = 0; v < 100; ++v) {
    t[static_cast<std::size_t>(2 * v)] = v >= 10 ? static_cast<char>('0' + v / 10) : blank;
    t[static_cast<std::size_t>(2 * v + 1)] = v >= 1 ? static_cast<char>('0' + v % 10) : blank;
  }
  return t;
}();
inline constexpr auto last_pairs = [] {
  std::array<char, 200> t{};
  for (int v = 0; v < 100; ++v) {
    t[static_cast<std::size_t>(2 * v)] = v >= 10 ? static_cast<char>('0' + v / 10) : blank;
    t[static_cast<std::size_t>(2 * v + 1)] = static_cast<char>('0' + v % 10);
  }
  return t;
}();

// out[0, K) = n < 10^K right-justified, its leading zeros blanks but the last digit; K is
// 3, 4 or 6. Each pair of digits comes whole from a table, chosen by whether a digit stands
// before it.
template <int K>
inline void put_integer_digits(char* out, std::uint32_t n) {
  static_assert(K == 3 || K == 4 || K == 6);
  if constexpr (K == 3) {
    const std::uint32_t high = n / 100;
    const std::uint32_t low = n % 100;
    out[0] = " 123456789"[high];
    std::memcpy(out + 1, (high != 0 ? digit_pairs : last_pairs.data()) + 2 * low, 2);
  } else if constexpr (K == 4) {
    const std::uint32_t high = n / 100;
    const std::uint32_t low = n % 100;
    std::memcpy(out, lead_pairs.data() + 2 * high, 2);
    std::memcpy(out + 2, (high != 0 ? digit_pairs : last_pairs.data()) + 2 * low, 2);
  } else {
    const std::uint32_t high = n / 10000;
    const std::uint32_t middle = n / 100 % 100;
    const std::uint32_t low = n % 100;
    std::memcpy(out, lead_pairs.data() + 2 * high, 2);
    std::memcpy(out + 2, (high != 0 ? digit_pairs : lead_pairs.data()) + 2 * middle, 2);
    std::memcpy(out + 4, ((high | middle) != 0 ? digit_pairs : last_pairs.data()) + 2 * low, 2);
  }
}

// out[0, D) = the D digits of f < 10^D, leading zeros included; D is 2, 3 or 4.
template <int D>
inline void put_decimals(char* out, std::uint32_t f) {
  static_assert(D >= 2 && D <= 4);
  if constexpr (D == 2) {
    std::memcpy(out, digit_pairs + 2 * f, 2);
  } else if constexpr (D == 3) {
    out[0] = static_cast<char>('0' + f / 100);
    std::memcpy(out + 1, digit_pairs + 2 * (f % 100), 2);
  } else {
    std::memcpy(out, digit_pairs + 2 * (f / 100), 2);
    std::memcpy(out + 2, digit_pairs + 2 * (f % 100), 2);
  }
}

// v * 10^D rounded to an integer, an exact half to the even one, as a 64-bit pattern: the
// rounded value itself where it is not negative and below 2^51 in magnitude, else a pattern
// of 2^51 or more when read unsigned (a negative value, one too large, no finite value).
// v * 10^D is exact in double (24 + 14 bits), so one rounding of it is the exact rounding.
template <int D>
inline std::uint64_t scaled_rounded_bits(float v) {
  static_assert(D >= 0 && D <= 4);
  const double scaled = static_cast<double>(v) * static_cast<double>(powers_of_ten[D]);
#if defined(__SSE2__) && defined(__x86_64__)
  // The conversion rounds in the current mode, the default nearest-even one; beyond the
  // 64-bit range and for NaN it gives 2^63.
  return static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_set_sd(scaled)));
#else
  // Below 2^51 in magnitude, adding and taking away 1.5 * 2^52 rounds it in the default
  // rounding mode, negative values too; one comparison keeps the conversion in range and
  // fails NaN.
  if (!(std::fabs(scaled) < 0x1p51)) return std::uint64_t{1} << 63;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>((scaled + 0x1.8p52) - 0x1.8p52));
#endif
}

// q = |v| * 10^D rounded to an integer, an exact half to the even one, as scaled_and_rounded
// gives it: true when q < Limit and v is not negative or rounds to zero (whose field shows
// no sign, the same as for zero), false for every other value (a sign, a larger value, no
// finite value).
template <int D, std::uint32_t Limit>
inline bool scaled_below(float v, std::uint32_t& q) {
  static_assert(Limit < (std::uint64_t{1} << 51));
  const std::uint64_t rounded = scaled_rounded_bits<D>(v);
  q = static_cast<std::uint32_t>(rounded);
  return rounded < Limit;  // a negative rounded value fails, read unsigned
}

// The fixed field W.D for a value of at most K integer digits, straight-line: true with
// out[0, W) written, false (nothing written) for every value of another form (a sign, more
// digits, no finite value), which put_fixed_field takes. lead receives the field's leading
// blanks.
template <int W, int D, int K>
inline bool put_fixed_by_pairs(char* out, float v, int& lead) {
  constexpr int integer_room = W - 1 - D;
  static_assert(K <= integer_room && D <= 4);
  constexpr auto scale = static_cast<std::uint32_t>(powers_of_ten[D]);
  static_assert(K + D <= 9);
  std::uint32_t q;
  if (!scaled_below<D, static_cast<std::uint32_t>(powers_of_ten[K + D])>(v, q)) return false;
  const std::uint32_t integer = q / scale;
  const std::uint32_t fraction = q % scale;
  if constexpr (integer_room > K) std::memcpy(out, sixteen_blanks, integer_room - K);
  put_integer_digits<K>(out + integer_room - K, integer);
  out[integer_room] = '.';
  put_decimals<D>(out + integer_room + 1, fraction);
  // One blank fewer for each power of ten up to the integer.
  lead = integer_room - 1 - [integer]<std::size_t... k>(std::index_sequence<k...>) {
    return ((integer >= powers_of_ten[k + 1] ? 1 : 0) + ... + 0);
  }
  (std::make_index_sequence<K - 1>());
  return true;
}

// Three-digit texts of 0 to 999 and a fourth byte, each as one 32-bit word in memory order:
// all_digits "000." to "999.", last_digits with the leading zeros blank but the last digit
// ("  0." for 0), lead_digits with every leading zero blank ("   ." for 0). The fourth
// byte is the point, which the fields below either keep or overwrite.
struct digit_triples {
  std::array<std::uint32_t, 1000> all_digits;
  std::array<std::uint32_t, 1000> last_digits;
  std::array<std::uint32_t, 1000> lead_digits;
};
inline constexpr digit_triples triples = [] {
  digit_triples t{};
  for (std::uint32_t n = 0; n < 1000; ++n) {
    const std::uint32_t d0 = '0' + n / 100;
    const std::uint32_t d1 = '0' + n / 10 % 10;
    const std::uint32_t d2 = '0' + n % 10;
    const std::uint32_t b0 = n >= 100 ? d0 : blank;
    const std::uint32_t b1 = n >= 10 ? d1 : blank;
    t.all_digits[n] = d0 | d1 << 8 | d2 << 16 | std::uint32_t{'.'} << 24;
    t.last_digits[n] = b0 | b1 << 8 | d2 << 16 | std::uint32_t{'.'} << 24;
    t.lead_digits[n] = b0 | b1 << 8 | (n >= 1 ? d2 : blank) << 16 | std::uint32_t{'.'} << 24;
  }
  return t;
}();

// Four-digit texts of 0 to 9999, each as one 32-bit word in memory order: all_digits
// "0000" to "9999", last_digits with the leading zeros blank but the last digit ("   0" for
// 0). The 9.4 fields take their integer part from last_digits (small numbers: few lines of
// the table are used) and their decimals from all_digits.
struct digit_quads {
  std::array<std::uint32_t, 10000> all_digits;
  std::array<std::uint32_t, 10000> last_digits;
};
inline constexpr digit_quads quads = [] {
  digit_quads t{};
  for (std::uint32_t n = 0; n < 10000; ++n) {
    std::uint32_t all = 0;
    std::uint32_t last = 0;
    for (std::uint32_t k = 0, p = 1000; k < 4; ++k, p /= 10) {
      const std::uint32_t digit = '0' + n / p % 10;
      all |= digit << (8 * k);
      last |= (n >= p || k == 3 ? digit : std::uint32_t{blank}) << (8 * k);
    }
    t.all_digits[n] = all;
    t.last_digits[n] = last;
  }
  return t;
}();

// The shapes put_fixed_by_tables edits.
constexpr bool by_tables(int w, int d, int k) {
  return (w == 9 && d == 4 && k == 4) || (w == 7 && d == 3 && k == 3) ||
         (w == 12 && d == 2 && k == 6);
}

inline void store_word(char* out, std::uint32_t word) {
  std::memcpy(out, &word, sizeof word);
}

// The fixed fields 9.4 (four integer digits), 7.3 (three) and 12.2 (six) from the digit
// tables, for rounded = scaled_rounded_bits<D>(v): true with out[0, W) written and possibly
// out[W] too, false (nothing written) for every value of another form (a sign, more digits,
// no finite value).
template <int W, int D, int K>
inline bool put_rounded_by_tables(char* out, std::uint64_t rounded) {
  static_assert(by_tables(W, D, K));
  if (!(rounded < powers_of_ten[K + D])) return false;
  const auto q = static_cast<std::uint32_t>(rounded);
  if constexpr (D == 4) {
    // "iiii", the point, "ffff". q < 10^8 < 2^27, where q * 109951163 / 2^40 is q / 10^4
    // rounded down (109951163 * 10^4 - 2^40 = 2224 is below 2^(40 - 27)), and the factor
    // fits a multiplication's immediate operand.
    const auto integer = static_cast<std::uint32_t>((std::uint64_t{q} * 109951163) >> 40);
    store_word(out, quads.last_digits[integer]);
    out[4] = '.';
    store_word(out + 5, quads.all_digits[q - integer * 10000]);
  } else if constexpr (D == 3) {
    // "iii." then "fff", and the byte after the field.
    store_word(out, triples.last_digits[q / 1000]);
    store_word(out + 4, triples.all_digits[q % 1000]);
  } else {
    // Three blanks, the high three integer digits, the low three and the point, two decimals.
    // q < 10^8 < 2^27, where q * 175921861 / 2^44 is q / 10^5 rounded down (175921861 * 10^5 -
    // 2^44 = 55584 is below 2^(44 - 27)).
    const std::uint32_t integer = q / 100;
    const auto high = static_cast<std::uint32_t>((std::uint64_t{q} * 175921861) >> 44);
    const std::uint32_t low = integer - high * 1000;
    store_word(out, 0x20202020);
    store_word(out + 3, triples.lead_digits[high]);
    store_word(out + 6, (high != 0 ? triples.all_digits : triples.last_digits)[low]);
    std::memcpy(out + 10, digit_pairs + 2 * (q % 100), 2);
  }
  return true;
}

// put_rounded_by_tables for the value itself.
template <int W, int D, int K>
inline bool put_fixed_by_tables(char* out, float v) {
  return put_rounded_by_tables<W, D, K>(out, scaled_rounded_bits<D>(v));
}

// put_fixed_field of *v, out of line: the usual way needs the value in no register but
// the vector one it is scaled in.
template <int W, int D>
[[gnu::noinline, gnu::cold]] void put_fixed_field_of(char* out, const float* v) {
  put_fixed_field<W, D>(out, *v);
}

// The fixed field W.D of *v into out[0, W), and possibly out[W], where rounded is
// scaled_rounded_bits<D>(*v): from the digit tables where they take the value, else by
// put_fixed_field.
template <int W, int D, int K>
inline void put_fixed_rounded(char* out, std::uint64_t rounded, const float* v) {
  if (put_rounded_by_tables<W, D, K>(out, rounded)) return;
  put_fixed_field_of<W, D>(out, v);
}

// scaled_rounded_bits of two adjacent values, v[0] with D0 decimals and v[1] with D1, by
// one widening and one multiplication for both.
template <int D0, int D1>
inline std::pair<std::uint64_t, std::uint64_t> scaled_rounded_pair(const float* v) {
#if defined(__SSE2__) && defined(__x86_64__)
  static_assert(D0 >= 0 && D0 <= 4 && D1 >= 0 && D1 <= 4);
  // The two floats' 8 bytes, widened to two doubles and scaled exactly; each conversion
  // rounds as scaled_rounded_bits does.
  const __m128 both = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
  const __m128d scaled = _mm_mul_pd(
      _mm_cvtps_pd(both),
      _mm_set_pd(static_cast<double>(powers_of_ten[D1]), static_cast<double>(powers_of_ten[D0])));
  return {static_cast<std::uint64_t>(_mm_cvtsd_si64(scaled)),
          static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_unpackhi_pd(scaled, scaled)))};
#else
  return {scaled_rounded_bits<D0>(v[0]), scaled_rounded_bits<D1>(v[1])};
#endif
}

// The fixed field W.D into out[0, W), and possibly out[W]: straight-line where
// put_fixed_by_tables (for its shapes) or put_fixed_by_pairs takes the value, else by
// put_fixed_field.
template <int W, int D, int K>
inline void put_fixed_fast(char* out, float v) {
  if constexpr (by_tables(W, D, K)) {
    if (put_fixed_by_tables<W, D, K>(out, v)) return;
  } else {
    int lead;
    if (put_fixed_by_pairs<W, D, K>(out, v, lead)) return;
  }
  put_fixed_field<W, D>(out, v);
}

// The record being written: positions between length and pos were passed over by a
// blank_skip and become blanks once something is written after them.
struct record_cursor {
  char* out;
  std::size_t pos = 0;
  std::size_t length = 0;
  void open(std::size_t width) {
    if (pos > length) fill_blanks(out + length, pos - length);
    length = pos + width;
  }
};

template <const auto& Items, std::size_t I>
constexpr std::size_t value_index() {
  std::size_t n = 0;
  for (std::size_t k = 0; k < I; ++k)
    if (Items[k].takes_value()) ++n;
  return n;
}

// Item I of the list, with everything about it but the value known at compile time.
template <const auto& Items, std::size_t I>
inline void put_item(record_cursor& r, const edit_value* values) {
  constexpr edit_item item = Items[I];
  if constexpr (item.kind == edit_kind::literal_text) {
    constexpr std::size_t n = item.text.size();
    if constexpr (n > 0) {
      r.open(n);
      std::memcpy(r.out + r.pos, item.text.data(), n);
      r.pos += n;
    }
  } else if constexpr (item.kind == edit_kind::blank_skip) {
    r.pos += static_cast<std::size_t>(item.width);
  } else if constexpr (item.kind == edit_kind::text_field) {
    const edit_value& v = values[value_index<Items, I>()];
    if constexpr (item.plain) {
      if (v.kind != edit_value::kind_t::text) return;  // a field of width 0
      const std::size_t n = v.text_value.size();
      if (n == 0) return;
      r.open(n);
      std::memcpy(r.out + r.pos, v.text_value.data(), n);
      r.pos += n;
    } else {
      constexpr auto w = static_cast<std::size_t>(item.width);
      r.open(w);
      if (v.kind != edit_value::kind_t::text)
        fill_asterisks(r.out + r.pos, w);
      else
        put_text(r.out + r.pos, w, v.text_value);
      r.pos += w;
    }
  } else if constexpr (item.kind == edit_kind::integer_field) {
    const edit_value& v = values[value_index<Items, I>()];
    constexpr auto w = static_cast<std::size_t>(item.width);
    r.open(w);
    if (v.kind != edit_value::kind_t::integer)
      fill_asterisks(r.out + r.pos, w);
    else
      put_integer(r.out + r.pos, w, v.integer_value);
    r.pos += w;
  } else if constexpr (item.kind == edit_kind::fixed_field) {
    const edit_value& v = values[value_index<Items, I>()];
    constexpr auto w = static_cast<std::size_t>(item.width);
    r.open(w);
    if (v.kind != edit_value::kind_t::real)
      fill_asterisks(r.out + r.pos, w);
    else
      put_fixed_field<item.width, item.decimals>(r.out + r.pos, v.real_value);
    r.pos += w;
  }
}

// The characters of the items, plain text fields aside.
template <const auto& Items>
constexpr std::size_t fixed_characters() {
  std::size_t n = 0;
  for (const edit_item& item : Items) {
    if (item.kind == edit_kind::literal_text)
      n += item.text.size();
    else if (!(item.kind == edit_kind::text_field && item.plain))
      n += static_cast<std::size_t>(item.width);
  }
  return n;
}

template <const auto& Items, std::size_t I>
inline std::size_t plain_characters(const edit_value* values) {
  constexpr edit_item item = Items[I];
  if constexpr (item.kind == edit_kind::text_field && item.plain) {
    const edit_value& v = values[value_index<Items, I>()];
    return v.kind == edit_value::kind_t::text ? v.text_value.size() : 0;
  } else {
    return 0;
  }
}

template <const auto& Items, std::size_t... I>
inline std::size_t write_items(char* out, std::size_t capacity, const edit_value* values,
                               std::index_sequence<I...>) {
  const std::size_t bound =
      fixed_characters<Items>() + (plain_characters<Items, I>(values) + ... + 0);
  if (bound > capacity) return record_too_long;
  record_cursor r{out};
  (put_item<Items, I>(r, values), ...);
  return r.length;
}

}  // namespace flat_detail

/// flat_write for a list known at compile time (a constant array of items): the walk over
/// its items is unrolled and every width, literal and decimal count is a constant. Returns
/// record_too_long, writing nothing, when capacity is below flat_length_bound.
template <const auto& Items>
inline std::size_t flat_write(char* out, std::size_t capacity,
                              std::span<const edit_value, value_field_count(Items)> values) {
  static_assert(is_flat(Items), "a flat list writes one record");
  return flat_detail::write_items<Items>(out, capacity, values.data(),
                                         std::make_index_sequence<std::size(Items)>());
}

}  // namespace ref2zem
