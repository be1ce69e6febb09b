#include "textio/free_form.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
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
  /// gives its value, as value() would. Otherwise consumes nothing and returns false.
  bool plain_number(float& v) {
    const char* const begin = line_.data() + pos_;
    const char* const end = line_.data() + line_.size();
    const char* stop = nullptr;
    if (!convert_plain(begin, end, stop, v) || (stop != end && !ends_token(*stop))) return false;
    pos_ += static_cast<std::size_t>(stop - begin);
    return true;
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

void read_cell_values(streams& s, int unit, std::span<float, 6> values) {
  list_reader in(s, unit);
  std::size_t item = 0;
  bool after_comma = true;  // the start of the read counts as a comma before it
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
    if (float v; (is_digit(c) || is_sign(c) || c == '.') && in.plain_number(v)) {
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

}  // namespace ref2zem
