#include "textio/free_form.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/record_reader.h"

#include "textio/streams.h"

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

// Whether the token holds only the characters a number may hold, in allowed counts.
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

// Counts grow with the token length, which has no limit; cap them far beyond anything that
// matters for a double so the arithmetic on them cannot overflow.
constexpr long long count_cap = 1'000'000'000'000LL;
long long capped(std::size_t n) {
  return n > static_cast<std::size_t>(count_cap) ? count_cap : static_cast<long long>(n);
}

// Tokens up to this length are normalised on the stack; longer ones (hundreds of digits) in
// a string of their own.
constexpr std::size_t short_token = 128;

// The digits a plain number may have, and 10^k for k = 0 to that: every one is exact in
// double precision.
constexpr std::size_t plain_digits = 19;
constexpr double exact_powers_of_ten[plain_digits + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,
                                                          1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13,
                                                          1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// A plain number at the start of [begin, end): its value, and where it stops (nullptr when
// the characters there do not make one).
struct plain_number {
  float value;
  const char* stop;
};

// [sign] digits [. digits] with at most 19 digits in all, converted without the library:
// when the digits form an integer m of at most 2^53, m and 10^decimals are exact doubles and
// one division rounds their quotient correctly, which is the value convert_number gives. It
// stops at the first character that is not part of that form; a token without a digit or
// outside those limits is not one.
plain_number read_plain(const char* begin, const char* end) {
  const char* p = begin;
  const bool negative = p != end && *p == '-';
  if (p != end && (negative || *p == '+')) ++p;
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
  if (digits == 0 || digits > plain_digits || m > (std::uint64_t{1} << 53)) return {0.0f, nullptr};
  // A whole number divides by 10^0 = 1, exactly.
  const double v = static_cast<double>(m) / exact_powers_of_ten[decimals];
  return {static_cast<float>(negative ? -v : v), p};
}

// The parts of a number token, by positions in it: [sign] digits [. digits]
// [letter [sign] digits | sign digits].
struct number_form {
  bool negative = false;
  std::size_t mantissa_begin = 0;
  std::size_t mantissa_end = 0;
  std::size_t integer_digits = 0;  // after leading zeros
  std::size_t leading_fraction_zeros = 0;
  bool any_digit = false;
  bool exponent_negative = false;
  std::size_t exponent_begin = 0;  // its digits
  std::size_t exponent_end = 0;
};

// The form at the start of a token that is not empty; it stops at the first character that
// does not fit it (the token's end when the whole token is one number).
number_form read_number_form(std::string_view token) {
  number_form f;
  const std::size_t n = token.size();
  std::size_t i = 0;
  f.negative = token[0] == '-';
  if (is_sign(token[0])) ++i;
  f.mantissa_begin = i;
  bool nonzero = false;
  while (i < n && is_digit(token[i])) {
    f.any_digit = true;
    if (token[i] != '0') nonzero = true;
    if (nonzero) ++f.integer_digits;
    ++i;
  }
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && is_digit(token[i])) {
      f.any_digit = true;
      if (token[i] != '0') nonzero = true;
      if (!nonzero) ++f.leading_fraction_zeros;
      ++i;
    }
  }
  f.mantissa_end = i;
  f.exponent_begin = i;
  if (i < n && (is_exponent_letter(token[i]) || is_sign(token[i]))) {
    if (is_exponent_letter(token[i])) ++i;
    if (i < n && is_sign(token[i])) {
      f.exponent_negative = token[i] == '-';
      ++i;
    }
    f.exponent_begin = i;
    while (i < n && is_digit(token[i]))
      ++i;
  }
  f.exponent_end = i;
  return f;
}

}  // namespace

number_result convert_number(std::string_view token) {
  if (!number_characters_valid(token)) return {0.0f, number_status::syntax_error};
  const number_form form = read_number_form(token);
  const auto [negative, mantissa_begin, mantissa_end, integer_digits, leading_fraction_zeros,
              any_digit, exponent_negative, exponent_begin, exponent_end] = form;
  if (exponent_end != token.size()) return {0.0f, number_status::conversion_error};
  if (!any_digit) return {0.0f, number_status::ok};

  // A normalised copy that from_chars takes whole: no '+', 'e' for every exponent form.
  const std::size_t length =
      1 + (mantissa_end - mantissa_begin) + 2 + (exponent_end - exponent_begin);
  char stack_buffer[short_token];
  std::unique_ptr<char[]> long_buffer;
  char* begin = stack_buffer;
  if (length > short_token) {
    long_buffer.reset(new (std::nothrow) char[length]);
    if (long_buffer == nullptr) return {0.0f, number_status::out_of_memory};
    begin = long_buffer.get();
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
  list_reader(streams& s, int unit) : s_(s), unit_(unit) { next_record(); }

  [[noreturn]] void fail(int message) { s_.fail(unit_, message); }

  bool at_line_end() const { return p_ == end_; }
  char peek() const { return *p_; }
  void advance() { ++p_; }
  bool at_token_end() const { return at_line_end() || ends_token(peek()); }

  /// The current record from the current position on.
  std::string_view rest() const { return {p_, static_cast<std::size_t>(end_ - p_)}; }

  /// Reads the next record (the end of the file is report 24).
  void next_record() {
    const std::string_view record = s_.read_record(unit_);
    p_ = record.data();
    end_ = p_ + record.size();
  }

  /// Skips blanks and tabs; false at the end of the record.
  bool skip_blanks() {
    while (!at_line_end() && is_blank_or_tab(peek()))
      ++p_;
    return !at_line_end();
  }

  /// Skips blanks, tabs and line ends, reading further records as needed (the end of the
  /// file is report 24), and stops at the next other character.
  void skip_separators() {
    for (;;) {
      while (!at_line_end() && is_blank_or_tab(peek()))
        ++p_;
      if (!at_line_end()) return;
      next_record();
    }
  }

  /// At a plain number ([sign] digits [. digits], see read_plain) that ends its token: takes
  /// it and gives it, its value being what value() would give. Otherwise takes nothing and
  /// gives a stop of nullptr.
  plain_number plain() {
    plain_number n = read_plain(p_, end_);
    if (n.stop != nullptr && n.stop != end_ && !ends_token(*n.stop)) n.stop = nullptr;
    if (n.stop != nullptr) p_ = n.stop;
    return n;
  }

  /// At a token that starts with a digit: when the digits are followed by a star, takes
  /// them and the star and returns the count (copies beyond the list are of no use, so it
  /// is capped); otherwise takes nothing and returns 0.
  std::size_t repeat_count() {
    const char* p = p_;
    std::size_t count = 0;
    for (; p != end_ && is_digit(*p); ++p)
      count = std::min<std::size_t>(count * 10 + static_cast<std::size_t>(*p - '0'), 100);
    if (p == end_ || *p != '*') return 0;
    if (count == 0) fail(messages::syntax_error);
    p_ = p + 1;
    return count;
  }

  /// One value at the current position, which is not a separator.
  float value() {
    const char c = peek();
    if (c == '\'' || c == '"') fail(messages::conversion_error);
    if (is_truth_letter(c) || (c == '.' && p_ + 1 != end_ && is_truth_letter(p_[1]))) {
      const char letter = c == '.' ? p_[1] : c;
      while (!at_token_end())
        ++p_;
      return letter == 'T' || letter == 't' ? -1.0f : 0.0f;
    }
    if (c == '(') return pair();
    return checked(convert_number(token(false)));
  }

 private:
  /// The characters from the current position to the end of the token; inside a pair a
  /// closing parenthesis ends it too.
  std::string_view token(bool in_pair) {
    const char* const begin = p_;
    while (!at_token_end() && !(in_pair && peek() == ')'))
      ++p_;
    return {begin, static_cast<std::size_t>(p_ - begin)};
  }

  float checked(number_result r) {
    if (r.status == number_status::syntax_error) fail(messages::syntax_error);
    if (r.status == number_status::conversion_error) fail(messages::conversion_error);
    // The token lies whole in its record, but its copy does not fit: the record was too
    // long for the memory, a failed read of the stream.
    if (r.status == number_status::out_of_memory) s_.fail(unit_, messages::read_error, ENOMEM);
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
  const char* p_ = nullptr;
  const char* end_ = nullptr;
};

// A record of plain numbers alone, read in one step (read_plain_record): at most 64
// characters, only blanks, tabs, digits and points, every token of at most eight characters
// with at most one point and digits whose integer m is below 2^24. The classes of its
// characters are found at once as 64-bit masks (bit i for the record's character i), every
// token's place follows from its blanks, each token is read from the eight bytes that end at
// it, and the digits of two tokens are turned into integers at once. A token then has d of
// at most 7 decimals: m and 10^d are exact in single precision, whose one division is
// rounded as the double quotient rounded to single (a double's 53 bits are more than twice a
// single's 24, and 2 more), so the value is read_plain's.
constexpr std::size_t plain_record_refused = SIZE_MAX;

#if defined(__SSE2__)
constexpr std::size_t plain_record_longest = 64;
static_assert(record_reader::slack_before >= 8 && record_reader::slack_after >= 64,
              "the record's words and its 64 bytes are read without testing its ends");

// The bytes [0, n) of a word set, for n from 0 to 8.
constexpr std::array<std::uint64_t, 9> low_bytes = [] {
  std::array<std::uint64_t, 9> t{};
  for (std::size_t n = 0; n < t.size(); ++n)
    t[n] = n == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
  return t;
}();

// The classes of the characters of [p, p + n), n at most 64: blanks and tabs, and every
// character that is neither those nor a digit nor a point. Reads 32 bytes from p, 64 when n is
// above 32; the bits from n on are clear.
struct record_classes {
  std::uint64_t blanks;
  std::uint64_t others;
};

inline record_classes classes_of(const char* p, std::size_t n) {
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i point = _mm_set1_epi8('.');
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  std::uint64_t blanks = 0;
  std::uint64_t allowed = 0;
  const auto add = [&](std::size_t offset) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
    const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, tab));
    const __m128i pt = _mm_cmpeq_epi8(bytes, point);
    // A digit's value, 0 to 9, is its own minimum with 9; any other byte's is above 9.
    const __m128i value = _mm_sub_epi8(bytes, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, nine), value);
    const auto mask = [&](__m128i m) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(m))} << offset;
    };
    blanks |= mask(b);
    allowed |= mask(_mm_or_si128(_mm_or_si128(b, pt), digit));
  };
  add(0);
  add(16);
  if (n > 32) {
    add(32);
    add(48);
  }
  const std::uint64_t in_record = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  return {blanks & in_record, ~allowed & in_record};
}

// The integers of the digits of two tokens, a token to each 64-bit half: its digits' values
// from the lowest byte up, the most significant first, leading zeros below them. The
// integers land in the 32-bit lanes 0 and 2.
inline __m128i pair_integers(__m128i digits) {
  // Ten times the first digit of each pair as 8 + 2 times it: two shifts wait less than a
  // multiplication.
  const __m128i high = _mm_and_si128(digits, _mm_set1_epi16(0xFF));
  const __m128i pairs = _mm_add_epi16(
      _mm_add_epi16(_mm_slli_epi16(high, 3), _mm_slli_epi16(high, 1)), _mm_srli_epi16(digits, 8));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(100 | (1 << 16)));
  return _mm_add_epi64(_mm_mul_epu32(fours, _mm_set1_epi32(10000)), _mm_srli_epi64(fours, 32));
}

// One token of a record as read_plain_record takes it: the eight bytes that end at its last
// character, and the mask of those bytes below its first.
struct token_word {
  std::uint64_t word;
  std::uint64_t below;
};

inline __m128i pair_of(std::uint64_t first, std::uint64_t second) {
  return _mm_set_epi64x(static_cast<long long>(second), static_cast<long long>(first));
}

// What two tokens give, a token to each 64-bit half, their numbers in the 32-bit lanes 0 and
// 2: the integer of the digits, the count of bytes from the point down (0 without one:
// 8 - that count is the number of decimals) and the count of points.
struct pair_numbers {
  __m128i integers;
  __m128i point_places;
  __m128i points;
};

inline pair_numbers read_pair(const token_word& a, const token_word& b) {
  // The token's characters as digit values (a point becomes 0x1e), the bytes below it 0.
  const __m128i t = _mm_andnot_si128(pair_of(a.below, b.below),
                                     _mm_xor_si128(pair_of(a.word, b.word), _mm_set1_epi8('0')));
  const __m128i point = _mm_cmpeq_epi8(t, _mm_set1_epi8('.' ^ '0'));
  // The point's byte and every byte below it.
  __m128i lower = _mm_or_si128(point, _mm_srli_epi64(point, 8));
  lower = _mm_or_si128(lower, _mm_srli_epi64(lower, 16));
  lower = _mm_or_si128(lower, _mm_srli_epi64(lower, 32));
  // The point taken out: the bytes below it move up one, over it.
  const __m128i digits =
      _mm_or_si128(_mm_andnot_si128(lower, t), _mm_and_si128(_mm_slli_epi64(t, 8), lower));
  const __m128i one = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  return {pair_integers(digits), _mm_sad_epu8(_mm_and_si128(lower, one), zero),
          _mm_sad_epu8(_mm_and_si128(point, one), zero)};
}

// The 32-bit lanes 0 and 2 of two registers, as four lanes.
inline __m128i lanes_of(__m128i first, __m128i second) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(first), _mm_castsi128_ps(second), _MM_SHUFFLE(2, 0, 2, 0)));
}

// The values of four tokens from two pairs; faults gets the lanes of a token with two points
// or an integer of 2^24 or more (not exact in single precision).
inline __m128 quad_values(const pair_numbers& first, const pair_numbers& second, __m128i& faults) {
  const __m128i m = lanes_of(first.integers, second.integers);
  const __m128i places = lanes_of(first.point_places, second.point_places);
  const __m128i points = lanes_of(first.points, second.points);
  faults = _mm_or_si128(faults, _mm_or_si128(_mm_cmpgt_epi32(points, _mm_set1_epi32(1)),
                                             _mm_cmpgt_epi32(m, _mm_set1_epi32(0xFFFFFF))));
  // The decimals, 0 to 7, and 10 to their power from their three bits: products of exact
  // singles that are exact.
  const __m128i decimals = _mm_and_si128(_mm_sub_epi32(_mm_set1_epi32(8), places),
                                         _mm_cmpgt_epi32(places, _mm_setzero_si128()));
  const auto factor = [&](int bit, float power) {
    const __m128 set = _mm_castsi128_ps(
        _mm_cmpeq_epi32(_mm_and_si128(decimals, _mm_set1_epi32(bit)), _mm_set1_epi32(bit)));
    return _mm_or_ps(_mm_and_ps(set, _mm_set1_ps(power)), _mm_andnot_ps(set, _mm_set1_ps(1.0f)));
  };
  const __m128 scales = _mm_mul_ps(_mm_mul_ps(factor(1, 1e1f), factor(2, 1e2f)), factor(4, 1e4f));
  return _mm_div_ps(_mm_cvtepi32_ps(m), scales);
}

/// Reads up to wanted (at most 6) values of a record of plain numbers alone (above) into
/// values and returns how many it read (0 for an empty or blank record); the rest of the
/// record is not looked at once wanted are read. plain_record_refused, writing nothing, for
/// any other record.
std::size_t read_plain_record(std::string_view record, float* values, std::size_t wanted) {
  const char* const p = record.data();
  const std::size_t n = record.size();
  if (n > plain_record_longest) return plain_record_refused;
  const record_classes c = classes_of(p, n);
  const std::uint64_t in_record = n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
  const std::uint64_t filled = in_record & ~c.blanks;
  // A token of nine characters or more: bit i where p[i] to p[i + 8] are all in a token.
  const std::uint64_t two = filled & (filled >> 1);
  const std::uint64_t four = two & (two >> 2);
  const std::uint64_t nine = four & (four >> 4) & (filled >> 8);
  if ((c.others | nine) != 0) return plain_record_refused;
  std::uint64_t starts = filled & ~(filled << 1);
  std::uint64_t lasts = filled & ~(filled >> 1);
  // The tokens in turn, each of 1 to 8 characters; past the last one a token of no
  // characters, whose value is 0.
  std::size_t tokens = 0;
  const auto next_token = [&]() {
    constexpr std::uint64_t top = std::uint64_t{1} << 63;
    const bool any = starts != 0;
    tokens += any;
    const auto first = static_cast<unsigned>(__builtin_ctzll(starts | top));
    const auto last = static_cast<unsigned>(__builtin_ctzll(lasts | top));
    starts &= starts - 1;
    lasts &= lasts - 1;
    token_word t;
    std::memcpy(&t.word, p + last - 7, 8);
    t.below = low_bytes[any ? 7 - (last - first) : 8];
    return t;
  };
  const token_word t0 = next_token();
  const token_word t1 = next_token();
  const token_word t2 = next_token();
  const token_word t3 = next_token();
  __m128i faults = _mm_setzero_si128();
  const __m128 first_four = quad_values(read_pair(t0, t1), read_pair(t2, t3), faults);
  // The fifth and sixth only where the record has them and they are wanted: three numbers
  // to a line are common.
  __m128 last_two = _mm_setzero_ps();
  if (starts != 0 && wanted > 4) {
    const token_word t4 = next_token();
    const token_word t5 = next_token();
    const pair_numbers third = read_pair(t4, t5);
    last_two = quad_values(third, third, faults);
  }
  if (_mm_movemask_epi8(faults) != 0) return plain_record_refused;
  const std::size_t taken = std::min(tokens, wanted);
  if (taken == 6) {
    // Stored as the list's two halves, so that reading them back whole finds them stored.
    _mm_storeu_ps(values, first_four);
    _mm_storel_pi(reinterpret_cast<__m64*>(values + 4), last_two);
    return taken;
  }
  // Fewer: one lane at a time, each moved down in turn.
  __m128 v = first_four;
  for (std::size_t i = 0; i < taken; ++i) {
    if (i == 4) v = last_two;
    _mm_store_ss(values + i, v);
    v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));
  }
  return taken;
}
#else
std::size_t read_plain_record(std::string_view, float*, std::size_t) {
  return plain_record_refused;
}
#endif

// Reads items from the current position to the end of the list (true: the sixth item, or
// a slash) or to the end of the record (false); a pair may read further records.
bool walk_items(list_reader& in, std::array<float, 6>& values, std::size_t& item,
                bool& after_comma) {
  while (item < values.size()) {
    if (!in.skip_blanks()) return false;
    // Most values are plain numbers, taken in one pass without the library. With every token
    // through convert_number, a conversion takes 2.08 and 2.01 times as long on the
    // real-shaped input, 1.62 and 1.62 on the synthetic one (median of 21 rounds' ratios,
    // two runs: make bench BENCH_SCALING=0 BENCH_OUTPUTS=null
    // BENCH_VARIANT=bench/variants/cell-every-token-by-convert-number.patch).
    if (const plain_number n = in.plain(); n.stop != nullptr) {
      values[item++] = n.value;
      after_comma = false;
      continue;
    }
    const char c = in.peek();
    if (c == ',') {
      in.advance();
      if (after_comma) ++item;  // a null value
      after_comma = true;
      continue;
    }
    if (c == '/') return true;
    after_comma = false;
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
  return true;
}

}  // namespace

void read_cell_values(streams& s, int unit, std::array<float, 6>& values) {
  list_reader in(s, unit);
  std::size_t item = 0;
  // The start of the read counts as a comma before it; after a value a comma only separates.
  bool after_comma = true;
  for (;;) {
    // A record of plain numbers alone is read in one step; any other by the walk, from its
    // start. With every record by the walk a conversion takes 1.073 and 1.070 times as long
    // on the real-shaped input, 1.040 and 1.043 on the synthetic one (median of 21 rounds'
    // ratios, every output to /dev/null, two runs: taskset -c 7 make bench JOBS=4
    // BENCH_VARIANT=bench/variants/every-cell-record-by-the-item-walk.patch BENCH_SCALING=0
    // BENCH_OUTPUTS=null).
    if (const std::size_t taken =
            read_plain_record(in.rest(), values.data() + item, values.size() - item);
        taken != plain_record_refused) {
      item += taken;
      if (taken != 0) after_comma = false;
    } else if (walk_items(in, values, item, after_comma)) {
      break;
    }
    if (item == values.size()) break;
    in.next_record();
  }
}

}  // namespace ref2zem
