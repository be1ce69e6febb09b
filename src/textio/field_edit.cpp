#include "textio/field_edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ref2zem {

namespace field_detail {

extern constexpr digit_quad_tables digit_quads = [] {
  digit_quad_tables t{};
  for (std::uint32_t n = 0; n < 10000; ++n) {
    std::uint32_t every = 0;
    std::uint32_t last = 0;
    for (std::uint32_t k = 0, p = 1000; k < 4; ++k, p /= 10) {
      const std::uint32_t digit = '0' + n / p % 10;
      every |= digit << (8 * k);
      last |= (n >= p || k == 3 ? digit : std::uint32_t{blank}) << (8 * k);
    }
    t.every_digit[n] = every;
    t.last_kept[n] = last;
  }
  return t;
}();

extern constexpr count_field_tables count_fields = [] {
  count_field_tables t{};
  for (std::size_t n = 0; n < 1000; ++n) {
    const std::uint64_t d0 = n >= 100 ? '0' + n / 100 : blank;
    const std::uint64_t d1 = n >= 10 ? '0' + n / 10 % 10 : blank;
    const std::uint64_t d2 = '0' + n % 10;
    t.integer_words[n] = std::uint64_t{blank} | d0 << 8 | d1 << 16 | d2 << 24 |
                         std::uint64_t{'.'} << 32 | std::uint64_t{blank} << 56;
    t.leads[n] = static_cast<std::uint8_t>((n < 10 ? 1 : 0) + (n < 100 ? 1 : 0));
  }
  for (std::uint32_t i = 0; i < 1000; ++i)
    if (hundredths_split(100 * i).integer != i || hundredths_split(100 * i + 99).integer != i)
      throw "the integer part of the split is not exact";
  std::array<bool, 256> keyed{};
  for (std::uint32_t f = 0; f < 100; ++f) {
    const std::uint64_t word = std::uint64_t{'0' + f / 10} << 40 | std::uint64_t{'0' + f % 10}
                                                                       << 48;
    for (std::uint32_t key = hundredths_split(f).decimals_key;
         key <= hundredths_split(99900 + f).decimals_key; ++key) {
      if (keyed[key]) throw "a key of the split stands for two decimals";
      keyed[key] = true;
      t.decimal_words[key] = word;
    }
  }
  return t;
}();

}  // namespace field_detail

namespace {

using field_detail::fill_asterisks;
using field_detail::fill_blanks;
using field_detail::powers_of_ten;

// q = |v| * 10^d rounded to an integer, an exact half to the even one. |v| = m * 2^e with
// m below 2^24; with d at most 9, m * 10^d stays below 2^54, and for e up to 9 the shifted
// product below 2^63. False beyond that.
bool scaled_and_rounded(float v, int d, std::uint64_t& q) {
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

// The most digits of a float with up to max_decimals decimals: 39 before the point.
constexpr std::size_t most_digits = 39 + max_decimals;

// The digits of |v| rounded to d decimals, at least d + 1 of them (a 0 before the
// decimals when the integer part is 0), written to end at `end`; returns their start.
char* rounded_digits(float v, int d, char* end) {
  std::uint64_t q;
  if (scaled_and_rounded(v, d, q)) {
    char* p = end;
    for (int k = 0; k <= d || q != 0; ++k) {
      *--p = static_cast<char>('0' + q % 10);
      q /= 10;
    }
    return p;
  }
  // The library's exact conversion, which rounds an exact half to the even digit.
  char text[most_digits + 2];
  const auto result = std::to_chars(text, text + sizeof text, std::fabs(static_cast<double>(v)),
                                    std::chars_format::fixed, d);
  char* p = end;
  for (const char* c = result.ptr; c != text;)
    if (*--c != '.') *--p = *c;
  return p;
}

}  // namespace

void edit_fixed(char* out, int width, int decimals, float v) {
  const auto w = static_cast<std::size_t>(width);
  if (!std::isfinite(v)) {
    // Left-aligned, cut at the field width.
    const std::string_view word = std::isnan(v) ? " NaN" : v < 0 ? " -Infinity" : " Infinity";
    const std::size_t shown = std::min(w, word.size());
    std::memcpy(out, word.data(), shown);
    fill_blanks(out + shown, w - shown);
    return;
  }
  const auto d = static_cast<std::size_t>(decimals);
  char digits[most_digits + 1];
  char* const end = digits + sizeof digits;
  const char* first = rounded_digits(v, decimals, end);
  const auto n = static_cast<std::size_t>(end - first);
  const std::size_t integer_digits = n - d;
  const bool zero_integer = integer_digits == 1 && first[0] == '0';
  bool zero = zero_integer;
  for (const char* c = first + 1; zero && c != end; ++c)
    zero = *c == '0';
  const bool negative = std::signbit(v) && !zero;  // a rounded zero shows no sign
  // The text without the optional 0: the sign, the integer digits, the point, the decimals.
  const std::size_t length = (negative ? 1 : 0) + (zero_integer ? 0 : integer_digits) + 1 + d;
  if (length > w) return fill_asterisks(out, w);
  const bool leading_zero = zero_integer && length < w;  // only where the field has room
  const std::size_t shown = length + (leading_zero ? 1 : 0);
  fill_blanks(out, w - shown);
  char* p = out + (w - shown);
  if (negative) *p++ = '-';
  if (!zero_integer || leading_zero) {
    std::memcpy(p, first, integer_digits);
    p += integer_digits;
  }
  *p++ = '.';
  std::memcpy(p, end - d, d);
}

}  // namespace ref2zem
