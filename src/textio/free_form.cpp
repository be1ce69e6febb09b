#include "textio/free_form.h"

#include <algorithm>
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

// Eight copies of the byte b, one in each byte of a word.
constexpr std::uint64_t bytes_of(unsigned char b) {
  return std::uint64_t{b} * 0x0101010101010101u;
}

// The eight bytes at p as a word whose byte k (counted from the low end) is p[k].
std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t r = 0;
    for (int k = 0; k < 8; ++k, w >>= 8)
      r = (r << 8) | (w & 0xffu);
    w = r;
  }
  return w;
}

// The bytes [p, p + 8) of a record ending at end as a word (p[k] in byte k), the bytes at or
// past end being zero. Only the record's own bytes are read: the record has at least eight,
// and near its end the word is its last eight bytes, shifted down.
std::uint64_t word_at(const char* p, const char* end) {
  const char* const at = std::min(p, end - 8);
  return load_word(at) >> (8 * (p - at));
}

// The high bit of each byte of the word that is zero.
constexpr std::uint64_t zero_bytes(std::uint64_t w) {
  return ~(((w & bytes_of(0x7f)) + bytes_of(0x7f)) | w) & bytes_of(0x80);
}

// How far a list's records are looked at ahead at once: 64 bytes, one bit each.
constexpr std::size_t blank_span = 64;

// Bit k set when byte k of [base, base + 64) is a blank or a tab, or lies at or past end, in
// a record ending at end that has at least eight bytes.
std::uint64_t blank_bits(const char* base, const char* end) {
  const auto n = static_cast<std::size_t>(end - base);
  std::uint64_t bits = n < blank_span ? ~std::uint64_t{0} << n : 0;
  for (std::size_t k = 0; k < n && k < blank_span; k += 8) {
    const std::uint64_t w = word_at(base + k, end);
    const std::uint64_t blanks = zero_bytes(w ^ bytes_of(' ')) | zero_bytes(w ^ bytes_of('\t'));
    // The high bit of byte j to bit j, all eight at once.
    bits |= (((blanks >> 7) * 0x0102040810204080u) >> 56) << k;
  }
  return bits;
}

// 10^k for the decimals a plain number may have, all exact in single precision.
constexpr float powers_of_ten[8] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};

// The index of the byte that holds the lowest set bit of a nonzero word.
unsigned lowest_byte(std::uint64_t bits) {
  return static_cast<unsigned>(std::countr_zero(bits)) >> 3;
}

// A plain number at the start of a record's rest: its value, and where it stops (nullptr
// when the characters there do not make one).
struct plain_number {
  float value;
  const char* stop;
};

// The blank-delimited token [p, p + length) of a record ending at end, when it is a plain
// number: [sign] digits [. digits] with one to eight digits in at most eight characters after
// the sign. The integer m of the digits and 10^decimals are then exact doubles and one
// division rounds their quotient correctly, which is the value convert_number gives. The
// characters are classified and the digits combined a word at a time. Any other token
// (longer, or with another character, a comma or slash among them) is not taken: stop is
// nullptr.
plain_number read_plain(const char* p, std::size_t length, const char* end) {
  const bool negative = *p == '-';
  if (negative || *p == '+') {
    ++p;
    --length;
  }
  if (length - 1 >= 8) return {0.0f, nullptr};  // no character, or more than eight
  const std::uint64_t w = word_at(p, end);
  const std::uint64_t token = ~std::uint64_t{0} >> (64 - 8 * length);  // its bytes
  const std::uint64_t x = w ^ bytes_of('0');  // digits become their values
  // The high bit of each byte of the token that is not a digit: none, or one point.
  const std::uint64_t non_digits =
      (((x & bytes_of(0x7f)) + bytes_of(0x76)) | x) & bytes_of(0x80) & token;
  if ((non_digits & (non_digits - 1)) != 0) return {0.0f, nullptr};
  const unsigned point = lowest_byte(non_digits);  // 8 when there is none
  if (non_digits != 0 && ((w >> (8 * point)) & 0xffu) != '.') return {0.0f, nullptr};
  const auto digits = static_cast<unsigned>(length) - (non_digits != 0 ? 1 : 0);
  if (digits == 0) return {0.0f, nullptr};
  // The digits after the point move down one byte, over it; without a point all stay.
  const std::uint64_t stay = (non_digits >> 7) - 1;
  const std::uint64_t digit_bytes = (x & stay) | ((x >> 8) & ~stay);
  const unsigned decimals = non_digits != 0 ? digits - point : 0;
  // The digits to the top of the word, the first one highest (the bytes past them fall
  // off), then two, four and eight digits combined at once.
  std::uint64_t m = digit_bytes << (64 - 8 * digits);
  m = m * 10 + (m >> 8);
  m = (((m & 0x000000ff000000ffu) * (100 + (std::uint64_t{1000000} << 32))) +
       (((m >> 16) & 0x000000ff000000ffu) * (1 + (std::uint64_t{10000} << 32)))) >>
      32;
  const float v = static_cast<float>(m) / powers_of_ten[decimals];
  return {negative ? -v : v, p + length};
}

}  // namespace

number_result convert_number(std::string_view token) {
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
  const std::size_t length =
      1 + (mantissa_end - mantissa_begin) + 2 + (exponent_end - exponent_begin);
  char stack_buffer[short_token];
  std::string long_buffer;
  char* begin = stack_buffer;
  if (length > short_token) {
    long_buffer.resize(length);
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
      const char* p = p_;
      while (p != end_ && is_blank_or_tab(*p))
        ++p;
      p_ = p;
      if (p != end_) return;
      next_record();
    }
  }

  /// At a plain number ([sign] digits [. digits], see read_plain) that ends its token: takes
  /// it and gives it, its value being what value() would give. Otherwise takes nothing and
  /// gives a stop of nullptr.
  plain_number plain() {
    auto offset = static_cast<std::size_t>(p_ - blanks_base_);
    if (offset > blank_span - 10) {  // a token of nine characters would not fit with its end
      look_ahead();
      offset = 0;
    }
    const auto length = static_cast<std::size_t>(std::countr_zero(blanks_ >> offset));
    const plain_number n = read_plain(p_, length, end_);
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
    if (record.size() >= 8) {
      p_ = record.data();
    } else {  // a copy at the end of eight bytes, so that every record has eight
      p_ = std::copy_backward(record.begin(), record.end(), std::end(short_record_));
    }
    end_ = p_ + record.size();
    look_ahead();
  }

  /// The blanks of the record from the current position on.
  void look_ahead() {
    blanks_base_ = p_;
    blanks_ = blank_bits(p_, end_);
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
  char short_record_[8] = {};
  const char* blanks_base_ = nullptr;
  std::uint64_t blanks_ = 0;  // blank_bits(blanks_base_, end_)
};

}  // namespace

std::array<float, 6> read_cell_values(streams& s, int unit, std::array<float, 6> previous) {
  std::array<float, 6> values = previous;
  list_reader in(s, unit);
  std::size_t item = 0;
  // The start of the read counts as a comma before it; after a value a comma only separates.
  bool after_comma = true;
  while (item < values.size()) {
    in.skip_separators();
    // Most values are plain numbers, taken in one pass without the library: with every token
    // through convert_number the real-shaped file takes 49% longer.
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
