#include "textio/free_form.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>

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
  void next_record() {
    const std::string_view record = s_.read_record(unit_);
    p_ = record.data();
    end_ = p_ + record.size();
  }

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

}  // namespace

std::array<float, 6> read_cell_values(streams& s, int unit, std::array<float, 6> previous) {
  std::array<float, 6>& values = previous;
  list_reader in(s, unit);
  std::size_t item = 0;
  // The start of the read counts as a comma before it; after a value a comma only separates.
  bool after_comma = true;
  while (item < values.size()) {
    in.skip_separators();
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
    if (c == '/') break;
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
  return values;
}

}  // namespace ref2zem
