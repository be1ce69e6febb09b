#include "textio/free_form.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "textio/streams.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ref2zem {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_sign(char c) {
  return c == '+' || c == '-';
}
bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
bool is_truth_letter(char c) {
  return c == 'T' || c == 't' || c == 'F' || c == 'f';
}
bool is_blank_or_tab(char c) {
  return c == ' ' || c == '\t';
}
// What ends a value token on its line (the line end ends it too).
bool ends_token(char c) {
  return is_blank_or_tab(c) || c == ',' || c == '/';
}

// Counts grow with the token length, which has no limit; cap them far beyond anything that
// matters for a double so the arithmetic on them cannot overflow.
constexpr long long count_cap = 1'000'000'000'000LL;
long long capped(std::size_t n) {
  return n > static_cast<std::size_t>(count_cap) ? count_cap : static_cast<long long>(n);
}

// Tokens up to this length are normalised on the stack; longer ones (hundreds of digits)
// use a buffer that grows once and is reused.
constexpr std::size_t short_token = 128;

}  // namespace

bool number_characters_valid(std::string_view token) {
  if (token.empty() || is_exponent_letter(token[0])) return false;
  int points = 0;
  int letters = 0;
  for (char c : token) {
    if (is_digit(c) || is_sign(c)) continue;
    if (c == '.') {
      if (++points > 1) return false;
    } else if (is_exponent_letter(c)) {
      if (++letters > 1) return false;
    } else {
      return false;
    }
  }
  return true;
}

namespace {

// 10^k for k = 0..22: every one is exact in double precision.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common token, [sign] digits [. digits] with at most 19 digits in all and no exponent,
// converted without the library: when the digits form an integer m of at most 2^53 and
// there are at most 22 decimals, m and 10^decimals are exact doubles and one division
// rounds their quotient correctly, which is the value the general conversion gives.
// Reads from begin and stops at the first character that is not part of that form; false
// when there is no digit or the number falls outside those limits, and the token then
// takes the general path.
bool convert_plain(const char* begin, const char* end, const char*& stop, float& value) {
  const char* p = begin;
  if (p == end) return false;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  // Past 19 digits m wraps around (unsigned), and such a token is refused below.
  std::uint64_t m = 0;
  const char* const integer_begin = p;
  for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
    m = m * 10 + d;
  auto digits = static_cast<std::size_t>(p - integer_begin);
  std::size_t decimals = 0;
  if (p != end && *p == '.') {
    const char* const fraction_begin = ++p;
    for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - unsigned{'0'}) < 10; ++p)
      m = m * 10 + d;
    decimals = static_cast<std::size_t>(p - fraction_begin);
    digits += decimals;
  }
  stop = p;
  if (digits == 0 || digits > 19 || m > (std::uint64_t{1} << 53) || decimals > 22) return false;
  double v = static_cast<double>(m) / exact_powers_of_ten[decimals];
  if (negative) v = -v;
  value = static_cast<float>(v);
  return true;
}

// The eight characters from p as one word, the first in the lowest byte; positions at or past
// the line end read as zero bytes. Near the end of a line of eight characters or more (always
// so with long_line) the word is the line's last eight, shifted, so nothing outside the line
// is read.
template <bool long_line>
std::uint64_t window(const char* p, const char* line_begin, const char* line_end) {
  const std::ptrdiff_t left = line_end - p;
  std::uint64_t w = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (left >= 8) {
      std::memcpy(&w, p, 8);
      return w;
    }
    if (long_line || line_end - line_begin >= 8) {
      std::memcpy(&w, line_end - 8, 8);
      return w >> (8 * (8 - left));
    }
  }
  for (std::ptrdiff_t i = 0; i < left && i < 8; ++i)
    w |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return w;
}

// Eight decimal digit values, one per byte with the first in the lowest byte, as an integer.
std::uint32_t eight_digits(std::uint64_t v) {
  v = v * 10 + (v >> 8);  // every even byte now holds a pair of digits
  v = (((v & 0x000000FF000000FF) * (100 + (std::uint64_t{1000000} << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (std::uint64_t{10000} << 32)))) >>
      32;
  return static_cast<std::uint32_t>(v);
}

constexpr std::array<bool, 256> token_enders = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {' ', '\t', ',', '/'})
    t[c] = true;
  return t;
}();

// The commonest token, digits [. digits] of at most seven characters that ends the token,
// found in one word without a loop over its characters. The value is that of convert_plain:
// the same integer of all the digits, divided once by the same power of ten. False, with
// nothing consumed, for anything else (a sign, a longer token, no digit, an exponent, any
// other character after it); the general path then decides. In a list (in_list), the line
// holds eight characters or more, and the token must be followed by a blank, which stop then
// passes, or by the line end.
template <bool in_list = false>
bool quick_plain(const char* p, const char* line_begin, const char* line_end, const char*& stop,
                 float& value) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  // Digits become their values 0-9; every other byte a value above 9 (zero bytes past the
  // line end included).
  const std::uint64_t t = window<in_list>(p, line_begin, line_end) ^ (ones * '0');
  // A byte above 0x89 carries into the next one, which may then look like a non-digit too;
  // such a byte is a non-digit itself, and only the first one counts (and the second when
  // the first is the point, which carries nothing).
  const std::uint64_t non_digits = ((t + ones * 0x76) | t) & (ones * 0x80);
  if (non_digits == 0) return false;
  // Bit positions, 8 per character: the first non-digit, the token end, its digits.
  const unsigned first = static_cast<unsigned>(std::countr_zero(non_digits)) & ~7u;
  std::uint64_t digits = t;
  unsigned length = first;
  unsigned count = first;
  unsigned decimals = 0;
  if (((t >> first) & 0xFF) == ('.' ^ '0')) {
    const std::uint64_t after_point = non_digits & (non_digits - 1);
    if (after_point == 0) return false;
    length = static_cast<unsigned>(std::countr_zero(after_point)) & ~7u;
    count = length - 8;
    decimals = (count - first) / 8;
    // The point taken out: the bytes after it move down one place.
    digits = t ^ ((t ^ (t >> 8)) & (~std::uint64_t{0} << first));
  }
  if (count == 0) return false;
  // The token ends at the line end or at a character that ends it.
  const char* after = p + length / 8;
  if constexpr (in_list) {
    if (((t >> length) & 0xFF) == (' ' ^ '0')) {  // the character after it is in the word
      ++after;
    } else if (after != line_end) {
      return false;
    }
  } else {
    if (after != line_end && !token_enders[static_cast<unsigned char>(*after)]) return false;
  }
  // At most seven digits: m and 10^decimals are exact and one division rounds correctly.
  const std::uint32_t m = eight_digits(digits << (64 - count));
  value = static_cast<float>(static_cast<double>(m) / exact_powers_of_ten[decimals]);
  stop = after;
  return true;
}

#if defined(__SSE2__)
// The commonest shape of a cell line by far: three numbers of the point form, digits, a
// point and digits (at most eight characters) or digits alone (at most seven), one blank
// apart ("26.1961 10.6348 27.4395", "90.000 98.132 90.000"). The line's blanks and points are
// found in a few 16-byte compares, and where its tokens lie follows from those alone (kept
// for each shape met, see known_shapes); each token comes from the eight characters that
// end it, the digits of two tokens are turned into integers at once, and four values are
// divided at once, each giving what convert_plain gives (see quad_values; a point alone gives
// 0, as in convert_number). Whatever the characters, nothing outside the line is read and
// every index stays in range; a line that is not of the shape is found so and left to the
// walks.

// Bytes [0, n) of a word set, all of them from n = 8 on.
constexpr std::array<std::uint64_t, 16> low_bytes = [] {
  std::array<std::uint64_t, 16> t{};
  for (std::size_t n = 0; n < t.size(); ++n)
    t[n] = n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  return t;
}();

// For a point at byte k - 1 of a token's word (the token ending in the top byte), the power
// of ten of its 8 - k decimals; exact in single precision.
constexpr std::array<float, 16> place_scales = [] {
  std::array<float, 16> t{};
  for (std::size_t k = 0; k < t.size(); ++k)
    t[k] = k >= 1 && k <= 8 ? static_cast<float>(exact_powers_of_ten[8 - k]) : 1.0f;
  return t;
}();

// One token as its eight characters, the token's last character in the top byte; the place
// of its point in that word plus one (0 for none), and the place its digits start from once
// the point is out.
struct token_word {
  std::uint64_t w;
  unsigned point_place;
  unsigned digits_place;
};

// Where a token lies in its line: the position after its last character, and its places as
// in token_word.
struct token_shape {
  std::uint8_t end;
  std::uint8_t point_place;
  std::uint8_t digits_place;
};

// The first six tokens of a line, found from its blanks and points alone: whether the first
// three are of the point form as far as those tell (the digits are checked apart), where the
// fourth starts (past the line end when the third ended it), and whether the next three are.
struct line_shape {
  std::uint64_t blanks;
  std::uint64_t points;
  alignas(16) std::array<float, 8> scales;  // each token's power of ten, then two ones
  std::array<token_shape, 6> tokens;
  std::uint8_t after_three;
  bool first_three;
  bool next_three;
};

// The longest line line_tokens takes, and the room for its copy: eight zero bytes, the
// line and sixteen zero bytes.
constexpr std::size_t longest_line = 56;
constexpr std::size_t line_copy_size = 8 + longest_line + 16;

// One line of 16 to 56 characters: its copy and where its blanks and points are.
class line_tokens {
 public:
  /// copy: room for the line's copy, which token() reads.
  [[gnu::always_inline]] line_tokens(const char* line, std::size_t length,
                                     char (&copy)[line_copy_size])
      : copy_(copy) {
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i point = _mm_set1_epi8('.');
    std::memset(copy_, 0, 8);
    const auto add = [&](std::size_t offset) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + offset));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(copy_ + 8 + offset), bytes);
      blanks_ |=
          std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)))}
          << offset;
      points_ |=
          std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, point)))}
          << offset;
    };
    // Sixteen bytes at a time, the last sixteen overlapping the others: the whole line.
    add(0);
    add(length < 32 ? length - 16 : 16);
    if (length > 32) {
      add(length < 48 ? length - 16 : 32);
      if (length > 48) add(length - 16);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(copy_ + 8 + length), _mm_setzero_si128());
    // Every position from the line end on counts as a blank and as a point: a token ends at
    // the line end at the latest, and one whose point is past its end is not of the form.
    // At least eight such positions: more than the tokens ever taken from a line.
    blanks_ |= ~std::uint64_t{0} << length;
    points_ |= ~std::uint64_t{0} << length;
  }

  std::uint64_t blanks() const { return blanks_; }
  std::uint64_t points() const { return points_; }

  /// The token whose place in the line the shape gives, from the line's copy.
  [[gnu::always_inline]] token_word token(const token_shape& t) const {
    std::uint64_t w;
    std::memcpy(&w, copy_ + t.end, 8);  // the line's characters [end - 8, end)
    return {w, t.point_place, t.digits_place};
  }

 private:
  char* copy_;
  std::uint64_t blanks_ = 0;
  std::uint64_t points_ = 0;
};

// Takes the tokens of a line from its blanks and points (the positions from the line end
// on counting as both), as line_shape describes them.
[[gnu::noinline]] void find_tokens(line_shape& shape, std::uint64_t blanks, std::uint64_t points) {
  shape.blanks = blanks;
  shape.points = points;
  std::uint64_t bad = 0;
  unsigned start = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i == 3) {
      shape.first_three = bad == 0;
      shape.after_three = static_cast<std::uint8_t>(start);
      bad = 0;
    }
    const auto end = static_cast<unsigned>(__builtin_ctzll(blanks));
    blanks &= blanks - 1;
    // The next point is the token's when it lies before the token's end.
    const auto point = static_cast<unsigned>(__builtin_ctzll(points));
    const bool has_point = point < end;
    if (has_point) points &= points - 1;
    // In the token's word it ends at byte 8: its point is byte point_place - 1 (place 0 for
    // none: nothing moves, the power is 1), its first character byte first_place - 1. The
    // point must lie in the last eight characters and the token hold at most eight; without
    // a point, at most seven, so that its integer stays below 2^24.
    const unsigned point_place = has_point ? point + 9 - end : 0;
    const unsigned first_place = start + 9 - end;
    bad |= static_cast<std::uint64_t>(has_point ? ((point_place - 1) | (first_place - 1)) > 7
                                                : first_place - 2 > 6);
    start = end + 1;
    // The digits fill the word from first_place on once the point is out; without a point
    // they start a place lower.
    const unsigned digits_place = has_point ? first_place : first_place - 1;
    shape.tokens[i] = {static_cast<std::uint8_t>(end), static_cast<std::uint8_t>(point_place & 15),
                       static_cast<std::uint8_t>(digits_place & 15)};
    shape.scales[i] = place_scales[point_place & 15];
  }
  shape.scales[6] = shape.scales[7] = 1.0f;
  shape.next_three = bad == 0;
}

// Cell lines come in few shapes (the widths of the numbers and of their decimals), so the
// shapes met last are kept, each under its blanks and points: a line of a known shape skips
// find_tokens. A slot of zeros matches no line, whose blanks always include the positions
// from its end on.
thread_local std::array<line_shape, 256> known_shapes;

[[gnu::always_inline]] inline const line_shape& shape_of(const line_tokens& line) {
  const std::uint64_t blanks = line.blanks();
  const std::uint64_t points = line.points();
  const std::size_t slot = static_cast<std::size_t>(
      ((blanks ^ (points * 0x9E3779B97F4A7C15)) * 0xD6E8FEB86659FD93) >> 56);
  line_shape& shape = known_shapes[slot];
  if (shape.blanks != blanks || shape.points != points) [[unlikely]]
    find_tokens(shape, blanks, points);
  return shape;
}

// The digits of two tokens, the point taken out and every byte below the first digit
// cleared: digit values 0-9, the first digit in the lowest byte of its half. A byte above 9
// (a character that is neither a digit nor the token's point) shows that the token is not of
// the form.
[[gnu::always_inline]] inline __m128i pair_digits(const token_word& a, const token_word& b) {
  const __m128i t = _mm_xor_si128(
      _mm_set_epi64x(static_cast<long long>(b.w), static_cast<long long>(a.w)), _mm_set1_epi8('0'));
  const __m128i lower = _mm_set_epi64x(static_cast<long long>(low_bytes[b.point_place]),
                                       static_cast<long long>(low_bytes[a.point_place]));
  const __m128i below = _mm_set_epi64x(static_cast<long long>(low_bytes[b.digits_place]),
                                       static_cast<long long>(low_bytes[a.digits_place]));
  // The bytes below the point move up one place over it.
  const __m128i moved =
      _mm_or_si128(_mm_andnot_si128(lower, t), _mm_and_si128(_mm_slli_epi64(t, 8), lower));
  return _mm_andnot_si128(below, moved);
}

[[gnu::always_inline]] inline __m128i digit_faults(__m128i digits) {
  return _mm_subs_epu8(digits, _mm_set1_epi8(9));
}

[[gnu::always_inline]] inline bool no_faults(__m128i faults) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(faults, _mm_setzero_si128())) == 0xFFFF;
}

// The integers of two tokens' digits, in the 32-bit lanes 0 and 2.
[[gnu::always_inline]] inline __m128i pair_integers(__m128i digits) {
  // Pairs of digits, then fours, then the eight as one integer in each half.
  const __m128i pairs = _mm_add_epi16(
      _mm_mullo_epi16(_mm_and_si128(digits, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)),
      _mm_srli_epi16(digits, 8));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | (1 << 16)));
  return _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi32(10000)), _mm_srli_epi64(fours, 32));
}

// The values of four tokens from the integers of two pairs, each divided by its power of ten.
// The integers (at most seven digits) and the powers are exact singles, and the single
// quotient is what the double quotient rounded to single gives, so one division in single
// precision gives convert_plain's value.
[[gnu::always_inline]] inline __m128 quad_values(__m128i first_pair, __m128i second_pair,
                                                 __m128 scales) {
  const __m128 m = _mm_cvtepi32_ps(_mm_castps_si128(_mm_shuffle_ps(
      _mm_castsi128_ps(first_pair), _mm_castsi128_ps(second_pair), _MM_SHUFFLE(2, 0, 2, 0))));
  return _mm_div_ps(m, scales);
}

// The first three tokens of a line with their digits.
struct line_triple {
  token_word first;
  token_word second;
  token_word third;
  __m128i first_two;
  __m128i third_digits;  // in the low half
};

// Reads the three tokens from the first-th on; false when their digits are not of the form.
[[gnu::always_inline]] inline bool take_triple(const line_tokens& line, const line_shape& shape,
                                               std::size_t first, line_triple& out) {
  out.first = line.token(shape.tokens[first]);
  out.second = line.token(shape.tokens[first + 1]);
  out.third = line.token(shape.tokens[first + 2]);
  out.first_two = pair_digits(out.first, out.second);
  out.third_digits = pair_digits(out.third, out.third);
  return no_faults(_mm_or_si128(digit_faults(out.first_two), digit_faults(out.third_digits)));
}

// The three values of a triple into out[0], out[1] and out[2]; scales holds their powers of
// ten and one more.
[[gnu::always_inline]] inline void store_triple(const line_triple& t, const float* scales,
                                                float* out) {
  const __m128 v =
      quad_values(pair_integers(t.first_two), pair_integers(t.third_digits), _mm_loadu_ps(scales));
  _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
  _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}
#endif
}  // namespace

number_result convert_number(std::string_view token) {
  const char* const token_end = token.data() + token.size();
  const char* stop = nullptr;
  if (float value; convert_plain(token.data(), token_end, stop, value) && stop == token_end)
    return {value, number_status::ok};
  if (!number_characters_valid(token)) return {0.0f, number_status::syntax_error};

  // The form: [sign] digits [. digits] [letter [sign] digits | sign digits].
  const std::size_t n = token.size();
  std::size_t i = 0;
  const bool negative = token[0] == '-';
  if (is_sign(token[0])) ++i;
  const std::size_t mantissa_begin = i;
  std::size_t integer_digits = 0;  // after leading zeros
  std::size_t leading_fraction_zeros = 0;
  bool any_digit = false;
  bool nonzero = false;
  while (i < n && is_digit(token[i])) {
    any_digit = true;
    if (token[i] != '0') nonzero = true;
    if (nonzero) ++integer_digits;
    ++i;
  }
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && is_digit(token[i])) {
      any_digit = true;
      if (token[i] != '0') nonzero = true;
      if (!nonzero) ++leading_fraction_zeros;
      ++i;
    }
  }
  const std::size_t mantissa_end = i;

  bool exponent_negative = false;
  std::size_t exponent_begin = i;  // its digits
  if (i < n && (is_exponent_letter(token[i]) || is_sign(token[i]))) {
    if (is_exponent_letter(token[i])) ++i;
    if (i < n && is_sign(token[i])) {
      exponent_negative = token[i] == '-';
      ++i;
    }
    exponent_begin = i;
    while (i < n && is_digit(token[i]))
      ++i;
  }
  const std::size_t exponent_end = i;
  if (i != n) return {0.0f, number_status::conversion_error};
  if (!any_digit) return {0.0f, number_status::ok};

  // A normalised copy that from_chars takes whole: no '+', 'e' for every exponent form.
  char stack_buffer[short_token];
  static thread_local std::string long_buffer;
  const std::size_t length =
      1 + (mantissa_end - mantissa_begin) + 2 + (exponent_end - exponent_begin);
  char* begin = stack_buffer;
  if (length > short_token) {
    if (long_buffer.size() < length) long_buffer.resize(length);
    begin = long_buffer.data();
  }
  char* out = begin;
  if (negative) *out++ = '-';
  out = std::copy(token.begin() + static_cast<std::ptrdiff_t>(mantissa_begin),
                  token.begin() + static_cast<std::ptrdiff_t>(mantissa_end), out);
  if (exponent_end > exponent_begin) {
    *out++ = 'e';
    if (exponent_negative) *out++ = '-';
    out = std::copy(token.begin() + static_cast<std::ptrdiff_t>(exponent_begin),
                    token.begin() + static_cast<std::ptrdiff_t>(exponent_end), out);
  }

  double value = 0.0;
  const auto [end, error] = std::from_chars(begin, out, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Beyond the double range one way or the other: tell which from the decimal position of
    // the leading significant digit.
    long long exponent = 0;
    for (std::size_t k = exponent_begin; k < exponent_end && exponent < count_cap; ++k)
      exponent = exponent * 10 + (token[k] - '0');
    if (exponent_negative) exponent = -exponent;
    const long long position =
        integer_digits > 0 ? capped(integer_digits) : -capped(leading_fraction_zeros);
    if (position + exponent > 0) return {0.0f, number_status::conversion_error};
    return {negative ? -0.0f : 0.0f, number_status::ok};
  }
  if (error != std::errc{} || end != out) return {0.0f, number_status::conversion_error};
  if (std::fabs(value) > static_cast<double>(FLT_MAX))
    return {0.0f, number_status::conversion_error};
  return {static_cast<float>(value), number_status::ok};
}

namespace {

// The records of one list read and the position in the current one.
class list_reader {
 public:
  list_reader(streams& s, int unit) : s_(s), unit_(unit), line_(s.read_record(unit)) {}

  [[noreturn]] void fail(int message) { s_.fail(unit_, message); }

  bool at_line_end() const { return pos_ >= line_.size(); }
  char peek() const { return line_[pos_]; }
  void advance() { ++pos_; }
  bool at_token_end() const { return at_line_end() || ends_token(peek()); }

  /// Skips blanks, tabs and line ends, reading further records as needed (the end of the
  /// file is report 24), and stops at the next other character.
  void skip_separators() {
    for (;;) {
      while (!at_line_end() && is_blank_or_tab(peek()))
        ++pos_;
      if (!at_line_end()) return;
      line_ = s_.read_record(unit_);
      pos_ = 0;
    }
  }

  /// At a token that starts with a digit: when the digits are followed by a star, consumes
  /// them and the star and returns the count (copies beyond the list are of no use, so it
  /// is capped); otherwise consumes nothing and returns 0.
  std::size_t repeat_count() {
    std::size_t i = pos_;
    std::size_t count = 0;
    while (i < line_.size() && is_digit(line_[i])) {
      count = std::min<std::size_t>(count * 10 + static_cast<std::size_t>(line_[i] - '0'), 100);
      ++i;
    }
    if (i >= line_.size() || line_[i] != '*') return 0;
    if (count == 0) fail(messages::syntax_error);
    pos_ = i + 1;
    return count;
  }

  /// At a plain number ([sign] digits [. digits]) that ends the token: consumes it and
  /// gives its value, as value() would. Otherwise consumes nothing and returns false. Without
  /// quick, the number is taken by convert_plain alone.
  bool plain_number(float& v, bool quick) {
    const char* const begin = line_.data() + pos_;
    const char* const end = line_.data() + line_.size();
    const char* stop = nullptr;
    if (!(quick && quick_plain(begin, line_.data(), end, stop, v)) &&
        (!convert_plain(begin, end, stop, v) || (stop != end && !ends_token(*stop))))
      return false;
    pos_ += static_cast<std::size_t>(stop - begin);
    return true;
  }

  /// The commonest shape of the list: three numbers of the point form on a line (see
  /// line_tokens), and three more on the same line or the next. Takes the items of every
  /// whole triple from the first one on and returns how many it took (0, 3 or 6); the
  /// position is then where quick_items goes on: at the start of the line, past the blank
  /// after the third number, or at the end of the line.
  std::size_t quick_triples(std::span<float, 6> values) {
#if defined(__SSE2__)
    static_assert(std::endian::native == std::endian::little);
    const std::size_t length = line_.size();
    if (length < 16 || length > longest_line) return 0;
    char copy[line_copy_size];
    const line_tokens first(line_.data(), length, copy);
    const line_shape& first_shape = shape_of(first);
    if (!first_shape.first_three) return 0;
    if (first_shape.after_three <= length && first_shape.next_three) {
      // Six on the line, their digits two by two.
      const std::array<token_shape, 6>& places = first_shape.tokens;
      const __m128i digits[3] = {pair_digits(first.token(places[0]), first.token(places[1])),
                                 pair_digits(first.token(places[2]), first.token(places[3])),
                                 pair_digits(first.token(places[4]), first.token(places[5]))};
      if (no_faults(_mm_or_si128(_mm_or_si128(digit_faults(digits[0]), digit_faults(digits[1])),
                                 digit_faults(digits[2])))) {
        const __m128i last_two = pair_integers(digits[2]);
        _mm_storeu_ps(&values[0], quad_values(pair_integers(digits[0]), pair_integers(digits[1]),
                                              _mm_load_ps(&first_shape.scales[0])));
        _mm_storel_pi(reinterpret_cast<__m64*>(&values[4]),
                      quad_values(last_two, last_two, _mm_load_ps(&first_shape.scales[4])));
        pos_ = first_shape.after_three;
        return 6;
      }
    }
    line_triple a;
    if (!take_triple(first, first_shape, 0, a)) return 0;
    // Stored at once: the next read may end the run.
    store_triple(a, &first_shape.scales[0], &values[0]);
    line_triple b;
    if (first_shape.after_three > length) {  // the third ended the line: the next three on the next
      line_ = s_.read_record(unit_);
      pos_ = 0;
      const std::size_t next_length = line_.size();
      if (next_length < 16 || next_length > longest_line) return 3;
      const line_tokens second(line_.data(), next_length, copy);
      const line_shape& second_shape = shape_of(second);
      if (!second_shape.first_three || !take_triple(second, second_shape, 0, b)) return 3;
      store_triple(b, &second_shape.scales[0], &values[3]);
      return 6;
    }
    pos_ = first_shape.after_three;
    if (!first_shape.next_three || !take_triple(first, first_shape, 3, b)) return 3;
    store_triple(b, &first_shape.scales[3], &values[3]);
    return 6;
#else
    static_cast<void>(values);
    return 0;
#endif
  }

  /// The common shape of the list: plain numbers of the quick form, one blank between them
  /// on a line, the list spread over whole lines of eight characters or more. Takes items
  /// from the given item on while the input keeps to that shape and returns how many it took;
  /// the position is then where the general walk goes on: after a number and its blank, at
  /// the end of a line, or at a token the quick form does not take whole (a number followed
  /// by a tab, a comma or a slash is left to the walk).
  std::size_t quick_items(std::span<float, 6> values, std::size_t item) {
    const char* p = line_.data() + pos_;
    const char* end = line_.data() + line_.size();
    if (line_.size() < 8) return item;
    for (;;) {
      if (p == end) {  // as the general walk would at a line end: the next record
        line_ = s_.read_record(unit_);
        p = line_.data();
        end = p + line_.size();
        if (line_.size() < 8) break;  // short lines are rare: the general walk takes them
      }
      const char* stop = nullptr;
      if (!quick_plain<true>(p, line_.data(), end, stop, values[item])) break;
      p = stop;
      if (++item == values.size()) break;
    }
    pos_ = static_cast<std::size_t>(p - line_.data());
    return item;
  }

  /// One value at the current position, which is not a separator.
  float value() {
    const char c = peek();
    if (c == '\'' || c == '"') fail(messages::conversion_error);
    if (is_truth_letter(c) ||
        (c == '.' && pos_ + 1 < line_.size() && is_truth_letter(line_[pos_ + 1]))) {
      const char letter = c == '.' ? line_[pos_ + 1] : c;
      while (!at_token_end())
        ++pos_;
      return letter == 'T' || letter == 't' ? -1.0f : 0.0f;
    }
    if (c == '(') return pair();
    return checked(convert_number(token(false)));
  }

 private:
  /// The characters from the current position to the end of the token; inside a pair a
  /// closing parenthesis ends it too.
  std::string_view token(bool in_pair) {
    const std::size_t begin = pos_;
    while (!at_token_end() && !(in_pair && peek() == ')'))
      ++pos_;
    return line_.substr(begin, pos_ - begin);
  }

  float checked(number_result r) {
    if (r.status == number_status::syntax_error) fail(messages::syntax_error);
    if (r.status == number_status::conversion_error) fail(messages::conversion_error);
    return r.value;
  }

  // One number of a pair. The pair's whole syntax is checked before either number's
  // conversion failure counts, as within any token.
  number_result pair_number() {
    skip_separators();
    const number_result r = convert_number(token(true));
    if (r.status == number_status::syntax_error) fail(messages::syntax_error);
    skip_separators();
    return r;
  }

  void expect(char c) {
    if (peek() != c) fail(messages::syntax_error);
    advance();
  }

  float pair() {
    advance();  // '('
    const number_result first = pair_number();
    expect(',');
    const number_result second = pair_number();
    expect(')');
    if (!at_token_end()) fail(messages::syntax_error);
    checked(second);
    return checked(first);
  }

  streams& s_;
  int unit_;
  std::string_view line_;
  std::size_t pos_ = 0;
};

}  // namespace

namespace {

// The item walk from the given item on; after_comma tells whether a comma just before the
// position would be a null value.
void read_items(list_reader& in, std::span<float, 6> values, std::size_t item, bool after_comma,
                bool quick) {
  while (item < values.size()) {
    in.skip_separators();
    const char c = in.peek();
    if (c == ',') {
      in.advance();
      if (after_comma) ++item;  // a null value
      after_comma = true;
      continue;
    }
    if (c == '/') return;
    after_comma = false;
    // Most values are plain numbers: taken in one pass, without the repeat count check.
    if (float v; (is_digit(c) || is_sign(c) || c == '.') && in.plain_number(v, quick)) {
      values[item++] = v;
      continue;
    }
    std::size_t copies = 1;
    if (is_digit(c)) {
      if (const std::size_t count = in.repeat_count(); count > 0) {
        copies = count;
        if (in.at_token_end()) {  // r* alone: r null values
          item = std::min(values.size(), item + copies);
          continue;
        }
      }
    }
    const float v = in.value();
    for (; copies > 0 && item < values.size(); --copies)
      values[item++] = v;
  }
}

}  // namespace

void read_cell_values(streams& s, int unit, std::span<float, 6> values) {
  list_reader in(s, unit);
  std::size_t item = in.quick_triples(values);
  if (item < values.size()) item = in.quick_items(values, item);
  // The start of the read counts as a comma before it; after a number a comma only separates.
  if (item < values.size()) read_items(in, values, item, item == 0, true);
}

void read_cell_values_general(streams& s, int unit, std::span<float, 6> values) {
  list_reader in(s, unit);
  read_items(in, values, 0, true, false);
}

}  // namespace ref2zem
