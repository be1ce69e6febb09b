// The field editors at the bottom of the edit layer: a text, an integer or a fixed-point
// real edited into a range of characters exactly as its field shows it. Every writer of the
// program edits its fields here: the entry id, the table line, the element echo and the
// formula text. Each rule is one function, its fast path by the digit tables inside it; the
// tables themselves are defined once, in field_edit.cpp.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "textio/fixed_text.h"

namespace ref2zem {

/// The most decimals a fixed field may have.
inline constexpr int max_decimals = 100;

namespace field_detail {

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

inline constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                                  100000, 1000000, 10000000, 100000000, 1000000000};

/// v * 10^D rounded to an integer, an exact half to the even one, as a 64-bit pattern: the
/// rounded value itself where it is not negative and below 2^51, else a pattern of 2^51 or
/// more when read unsigned (a negative value, one too large, no finite value). v * 10^D is
/// exact in double (24 + 14 bits), so one rounding of it is the exact rounding.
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
  if (!(scaled < 0x1p51 && scaled > -0x1p51)) return std::uint64_t{1} << 63;
  return static_cast<std::uint64_t>(static_cast<std::int64_t>((scaled + 0x1.8p52) - 0x1.8p52));
#endif
}

/// q = |v| * 10^D rounded, an exact half to the even one: true when q < Limit and v is not
/// negative (or rounds to zero, whose field shows no sign either), false for every other
/// value.
template <int D, std::uint32_t Limit>
inline bool scaled_below(float v, std::uint32_t& q) {
  static_assert(Limit < (std::uint64_t{1} << 51));
  const std::uint64_t rounded = scaled_rounded_bits<D>(v);
  q = static_cast<std::uint32_t>(rounded);
  return rounded < Limit;  // a negative rounded value fails, read unsigned
}

static_assert(std::endian::native == std::endian::little,
              "the words hold characters in memory order");

// Four-digit texts of 0 to 9999, each as one 32-bit word in memory order: every_digit
// "0000" to "9999", last_kept with the leading zeros blank but the last digit ("   0" for
// 0). They edit the integer fields and the table line's fixed fields, four digits a load.
struct digit_quad_tables {
  std::array<std::uint32_t, 10000> every_digit;
  std::array<std::uint32_t, 10000> last_kept;
};
extern const digit_quad_tables digit_quads;

// The count field 6.2 by tables, for the counts of the element pairs: a number of
// hundredths q = 100 i + f below 100000 is split by one multiplication. With
// t = q * 167773 = i * 2^24 + 84 i + 167773 f, where 84 i + 167773 f stays below 2^24, the
// integer part i is t >> 24, and t's bits 16 to 23, (84 i + 167773 f) >> 16, are a key that
// tells the decimals f: 84 i stays below 84000, so the keys of f all lie below those of
// f + 1. The tables' definition checks both at compile time.
struct hundredths_split {
  constexpr explicit hundredths_split(std::uint32_t q)
      : integer(static_cast<std::uint32_t>(std::uint64_t{q} * 167773 >> 24)),
        decimals_key(static_cast<std::uint8_t>(std::uint64_t{q} * 167773 >> 16)) {}
  std::uint32_t integer;
  std::uint8_t decimals_key;
};

struct count_field_tables {
  // A blank, "iii." and a blank in bytes 0 to 4 and 7, the leading zeros of the integer
  // part blank but the last.
  std::array<std::uint64_t, 1000> integer_words;
  // The field's leading blanks for each integer part: 2, 1 or 0.
  std::array<std::uint8_t, 1000> leads;
  // The two decimals in the word's bytes 5 and 6, by the decimals' key.
  std::array<std::uint64_t, 256> decimal_words;
};
extern const count_field_tables count_fields;

/// out[0, n) = the first n bytes of word in memory order, n at most 8, in at most two
/// stores.
inline void store_bytes(char* out, std::uint64_t word, std::size_t n = 8) {
  if (n == 8) {
    std::memcpy(out, &word, 8);
  } else if (n >= 4) {
    const auto first = static_cast<std::uint32_t>(word);
    const auto last = static_cast<std::uint32_t>(word >> (8 * (n - 4)));
    std::memcpy(out, &first, 4);
    std::memcpy(out + n - 4, &last, 4);
  } else if (n >= 2) {
    const auto first = static_cast<std::uint16_t>(word);
    const auto last = static_cast<std::uint16_t>(word >> (8 * (n - 2)));
    std::memcpy(out, &first, 2);
    std::memcpy(out + n - 2, &last, 2);
  } else if (n == 1) {
    *out = static_cast<char>(word);
  }
}

inline constexpr std::uint32_t four_blanks = 0x20202020;

/// The integer digits the tables edit in each fixed-field shape that has them (the table
/// line's cell lengths, angles and volume), 0 for any other shape.
constexpr int table_integer_digits(int w, int d) {
  return w == 9 && d == 4 ? 4 : w == 7 && d == 3 ? 3 : w == 12 && d == 2 ? 6 : 0;
}

// The fixed field W.D from the digit tables: true with out[0, W) written, false with
// nothing written for every value the tables do not take (a sign, more than K integer
// digits, no finite value).
template <int W, int D, int K = table_integer_digits(W, D)>
inline bool fixed_by_tables(char* out, float v) {
  static_assert(K > 0 && K == table_integer_digits(W, D));
  const digit_quad_tables& t = digit_quads;
  std::uint32_t q;
  if (!scaled_below<D, static_cast<std::uint32_t>(powers_of_ten[K + D])>(v, q)) return false;
  if constexpr (D == 4) {
    // "iiii.ffff": the integer group, the point, the decimals' group.
    const std::uint32_t integer = t.last_kept[q / 10000];
    const std::uint32_t decimals = t.every_digit[q % 10000];
    std::memcpy(out, &integer, 4);
    out[4] = '.';
    std::memcpy(out + 5, &decimals, 4);
  } else if constexpr (D == 3) {
    // "iii.fff": the decimals' group "0fff" at 3, then over its 0 the last three characters
    // of the integer group and the point.
    const std::uint32_t decimals = t.every_digit[q % 1000];
    const std::uint32_t integer = t.last_kept[q / 1000] >> 8 | std::uint32_t{'.'} << 24;
    std::memcpy(out + 3, &decimals, 4);
    std::memcpy(out, &integer, 4);
  } else {
    // A blank, the two high integer digits in a group of four, the four low ones, ".ff":
    // the decimals' group "00ff" at 8, then the blank and the integer groups over its first
    // character, then the point.
    const std::uint32_t integer = q / 100;
    const std::uint32_t high = integer / 10000;
    const std::uint32_t low = (high != 0 ? t.every_digit : t.last_kept)[integer % 10000];
    const std::uint32_t decimals = t.every_digit[q % 100];
    std::memcpy(out + 8, &decimals, 4);
    store_bytes(out, blank | std::uint64_t{high != 0 ? t.last_kept[high] : four_blanks} << 8 |
                         std::uint64_t{low} << 40);
    out[8] = static_cast<char>(low >> 24);
    out[9] = '.';
  }
  return true;
}

}  // namespace field_detail

/// out[0, width) = the text right-justified in width characters, or its first width
/// characters.
inline void edit_text(char* out, std::size_t width, std::string_view text) {
  if (width > text.size()) {
    const std::size_t pad = width - text.size();
    field_detail::fill_blanks(out, pad);
    fixed_detail::copy_short(out + pad, text.data(), text.size());
  } else {
    fixed_detail::copy_short(out, text.data(), width);
  }
}

/// out[0, width) = v right-justified in an integer field of that width, or asterisks when
/// its digits and sign need more. The field holds the value where its magnitude is below
/// 10^k, k the width less the sign's character: one comparison. The magnitude's twelve
/// characters are three four-digit groups from the digit tables: the group holding the
/// first digit with its leading zeros blank, the groups before it blank; a field of up to
/// four (eight) characters takes one group (two). A minus sign takes the blank before the
/// first digit.
inline void edit_integer(char* out, std::size_t width, std::int32_t v) {
  using namespace field_detail;
  const digit_quad_tables& t = digit_quads;
  const bool negative = v < 0;
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  if (width == 0) return;
  const std::size_t room = width - (negative ? 1 : 0);  // the characters for the digits
  if (room < std::size(powers_of_ten) && magnitude >= powers_of_ten[room])
    return fill_asterisks(out, width);
  // top holds characters 0 to 3 of the twelve, tail characters 4 to 11.
  std::uint32_t top = four_blanks;
  std::uint64_t tail;
  if (width <= 4) {
    tail = four_blanks | std::uint64_t{t.last_kept[magnitude]} << 32;
  } else {
    const std::uint32_t low = magnitude % 10000;
    const std::uint32_t rest = magnitude / 10000;
    if (rest == 0) {
      tail = four_blanks | std::uint64_t{t.last_kept[low]} << 32;
    } else if (width <= 8 || rest < 10000) {
      tail = t.last_kept[rest] | std::uint64_t{t.every_digit[low]} << 32;
    } else {
      top = t.last_kept[rest / 10000];  // at most 21
      tail = t.every_digit[rest % 10000] | std::uint64_t{t.every_digit[low]} << 32;
    }
  }
  if (negative) {
    // The blank before the first digit becomes '-' (a blank xor 0x0d). A blank xor a blank
    // is 0, a digit xor a blank is not: the bits of the blanks before the first digit.
    if (magnitude >= 100000000) {
      top ^= std::uint32_t{0x0d} << ((std::countr_zero(top ^ four_blanks) & ~7) - 8);
    } else if (const int blank_bits = std::countr_zero(tail ^ 0x2020202020202020) & ~7;
               blank_bits != 0) {
      tail ^= std::uint64_t{0x0d} << (blank_bits - 8);
    } else {
      top ^= std::uint32_t{0x0d} << 24;
    }
  }
  if (width >= 12) {
    fill_blanks(out, width - 12);
    store_bytes(out + width - 12, top, 4);
    store_bytes(out + width - 8, tail, 8);
  } else if (width > 8) {
    store_bytes(out, top >> (8 * (12 - width)), width - 8);
    store_bytes(out + width - 8, tail, 8);
  } else {
    store_bytes(out, tail >> (8 * (8 - width)), width);
  }
}

/// out[0, width) = v in a fixed field of that width and decimals: rounded exactly from the
/// value the real holds (an exact half to the even digit), no sign on a value that rounds
/// to zero, the 0 before the point only where the field has room, asterisks when the text
/// is wider than the field, and " Infinity", " -Infinity" or " NaN" cut at the field. The
/// rule for every shape; the shapes known at compile time take edit_fixed<W, D> below.
void edit_fixed(char* out, int width, int decimals, float v);

/// The 6.2 field of a count the tables take (its hundredths, rounded, 0 to 99999: below
/// 999.995 and showing no sign) in bytes 1 to 6 of framed, bytes 0 and 7 blanks, with the
/// field's leading blanks in leading; false, with nothing set, for every other value, which
/// edit_fixed edits. The element pairs take it as it is (formula_text.cpp): the framed
/// word is the pair's tail after its symbol, and, stored over the leading blanks, the tail
/// of its squeezed form.
inline bool framed_count_by_tables(float v, std::uint64_t& framed, std::size_t& leading) {
  using namespace field_detail;
  const std::uint64_t q = scaled_rounded_bits<2>(v);
  if (q >= 100000) [[unlikely]]
    return false;
  const hundredths_split split(static_cast<std::uint32_t>(q));
  framed =
      count_fields.integer_words[split.integer] + count_fields.decimal_words[split.decimals_key];
  leading = count_fields.leads[split.integer];
  return true;
}

/// The fixed field W.D into out[0, W): the digit tables where the shape has them and they
/// take the value, else edit_fixed. Routed to edit_fixed alone, a conversion takes 1.62 and
/// 1.69 times as long on the real-shaped input, 1.31 and 1.34 on the synthetic one (median
/// of 21 rounds' ratios, two runs: make bench BENCH_SCALING=0 BENCH_OUTPUTS=null
/// BENCH_VARIANT=bench/variants/fixed-fields-by-edit-fixed.patch).
template <int W, int D>
inline void edit_fixed(char* out, float v) {
  if constexpr (field_detail::table_integer_digits(W, D) > 0) {
    if (field_detail::fixed_by_tables<W, D>(out, v)) return;
  } else if constexpr (W == 6 && D == 2) {
    std::uint64_t framed = 0;
    std::size_t leading = 0;
    if (framed_count_by_tables(v, framed, leading))
      return field_detail::store_bytes(out, framed >> 8, 6);
  }
  edit_fixed(out, W, D, v);
}

}  // namespace ref2zem
