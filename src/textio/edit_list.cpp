#include "textio/edit_list.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "textio/fixed_text.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

constexpr std::uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};

// The digits of |v| rounded to d decimals, an exact half going to the even digit, as one
// digit string of at least d + 1 digits whose last d are the decimals. out holds at least
// 160 characters. Returns the number of digits.
std::size_t rounded_digits(float v, int d, char* out) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const int biased_exponent = static_cast<int>((bits >> 23) & 0xff);
  std::uint64_t mantissa = bits & 0x7fffff;
  int exponent = -149;
  if (biased_exponent != 0) {
    mantissa |= 0x800000;
    exponent = biased_exponent - 150;
  }
  // |v| = mantissa * 2^exponent. Where |v| * 10^d fits in 64 bits, round it with integers;
  // this covers every value a field of sensible width can show.
  if (d <= 9 && exponent <= 9) {
    const std::uint64_t scaled = mantissa * powers_of_ten[d];  // below 2^54
    std::uint64_t q = 0;
    if (exponent >= 0) {
      q = scaled << exponent;  // below 2^63
    } else if (-exponent < 64) {
      const int shift = -exponent;
      q = scaled >> shift;
      const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
      const std::uint64_t half = std::uint64_t{1} << (shift - 1);
      if (rest > half || (rest == half && (q & 1) != 0)) ++q;
    }  // else scaled < 2^54 is below half of 2^64 or more: rounds to 0
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, q).ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    const std::size_t wanted = static_cast<std::size_t>(d) + 1;
    const std::size_t pad = count < wanted ? wanted - count : 0;
    std::memset(out, '0', pad);
    std::memcpy(out + pad, digits, count);
    return pad + count;
  }
  // Everything else: the library's conversion, exact for the double holding v.
  char text[200];
  const auto result = std::to_chars(text, text + sizeof text, std::fabs(static_cast<double>(v)),
                                    std::chars_format::fixed, d);
  std::size_t n = 0;
  for (const char* p = text; p != result.ptr; ++p)
    if (*p != '.') out[n++] = *p;
  return n;
}

// Output that the walk builds: the characters of the current record, addressed from 0.
// open() makes the field's positions part of the record, as blanks; copy() and fill() then
// write within it; deliver() ends the record and starts a new one.
class stream_target {
 public:
  stream_target(streams& s, int unit) : streams_(s), unit_(unit), record_(s.record_buffer()) {
    record_.clear();
  }

  void open(std::size_t pos, std::size_t width) {
    if (width == 0) return;
    const std::size_t end = pos + width;
    if (pos < record_.size()) std::memset(record_.data() + pos, blank, record_.size() - pos);
    if (end > record_.size()) {
      const std::size_t capacity = record_.capacity();
      if (end > capacity)
        record_.reserve(std::max(end, capacity + std::max<std::size_t>(512, capacity / 10)));
      record_.resize(end, blank);
    }
  }
  void copy(std::size_t pos, const char* chars, std::size_t n) {
    std::memcpy(record_.data() + pos, chars, n);
  }
  void fill(std::size_t pos, std::size_t n, char c) { std::memset(record_.data() + pos, c, n); }
  void deliver(bool advance) {
    streams_.write_record(unit_, record_, advance);
    record_.clear();
  }

 private:
  streams& streams_;
  int unit_;
  std::string& record_;
};

class text_target {
 public:
  explicit text_target(std::span<char> text) : text_(text) {
    std::memset(text_.data(), blank, text_.size());
  }

  void open(std::size_t, std::size_t) {}  // the text is blank already
  void copy(std::size_t pos, const char* chars, std::size_t n) {
    if (closed_ || pos >= text_.size()) return;
    std::memcpy(text_.data() + pos, chars, std::min(n, text_.size() - pos));
  }
  void fill(std::size_t pos, std::size_t n, char c) {
    if (closed_ || pos >= text_.size()) return;
    std::memset(text_.data() + pos, c, std::min(n, text_.size() - pos));
  }
  void deliver(bool) { closed_ = true; }

 private:
  std::span<char> text_;
  bool closed_ = false;
};

template <class Target>
class walk {
 public:
  walk(Target& target, std::span<const edit_value> values) : target_(target), values_(values) {}

  void run(edit_list list) {
    std::size_t restart = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].kind == edit_kind::repeat_group) {
        restart = i;
        break;
      }
    std::size_t start = 0;
    for (;;) {
      const std::size_t taken_before = next_;
      for (std::size_t i = start; i < list.size(); ++i) {
        const edit_item& item = list[i];
        if (item.kind == edit_kind::repeat_group) {
          for (int k = 0; k < item.width; ++k)
            for (const edit_item& inner : item.items())
              if (!step(inner)) return deliver();
        } else if (!step(item)) {
          return deliver();
        }
      }
      // End of the list. With values left the list starts over in a new record, unless a
      // whole pass took none: that list can never take them.
      if (next_ == values_.size() || next_ == taken_before) break;
      deliver();
      start = restart;
    }
    deliver();
  }

 private:
  // False when the item needs a value and none is left: the walk ends.
  bool step(const edit_item& item) {
    switch (item.kind) {
      case edit_kind::literal_text:
        put_text(item.text.size(), item.text);
        break;
      case edit_kind::blank_skip:
        pos_ += static_cast<std::size_t>(item.width);
        break;
      case edit_kind::record_break:
        deliver();
        break;
      case edit_kind::no_advance:
        no_advance_ = true;
        break;
      case edit_kind::repeat_group:  // not inside a group
        break;
      case edit_kind::text_field:
      case edit_kind::integer_field:
      case edit_kind::fixed_field:
        if (next_ == values_.size()) return false;
        field(item, values_[next_++]);
        break;
    }
    return true;
  }

  void deliver() {
    target_.deliver(!no_advance_);
    no_advance_ = false;
    pos_ = 0;
  }

  // The text in width characters: right-justified when shorter, its start when longer.
  void put_text(std::size_t width, std::string_view text) {
    target_.open(pos_, width);
    if (width >= text.size())
      target_.copy(pos_ + width - text.size(), text.data(), text.size());
    else
      target_.copy(pos_, text.data(), width);
    pos_ += width;
  }

  void asterisks(std::size_t width) {
    target_.open(pos_, width);
    target_.fill(pos_, width, '*');
    pos_ += width;
  }

  void field(const edit_item& item, const edit_value& value) {
    const auto width = static_cast<std::size_t>(item.width);
    switch (item.kind) {
      case edit_kind::text_field:
        if (value.kind != edit_value::kind_t::text) return asterisks(width);
        return put_text(item.plain ? value.text_value.size() : width, value.text_value);
      case edit_kind::integer_field: {
        if (value.kind != edit_value::kind_t::integer) return asterisks(width);
        char digits[12];
        const auto end = std::to_chars(digits, digits + sizeof digits, value.integer_value).ptr;
        const auto n = static_cast<std::size_t>(end - digits);
        if (n > width) return asterisks(width);
        return put_text(width, {digits, n});
      }
      case edit_kind::fixed_field:
        if (value.kind != edit_value::kind_t::real) return asterisks(width);
        return fixed(width, item.decimals, value.real_value);
      default:
        return;
    }
  }

  void fixed(std::size_t width, int decimals, float v) {
    if (std::isinf(v) || std::isnan(v)) {
      // Left-aligned, cut at the field width.
      const std::string_view word = std::isnan(v) ? " NaN" : v < 0 ? " -Infinity" : " Infinity";
      target_.open(pos_, width);
      target_.copy(pos_, word.data(), std::min(width, word.size()));
      pos_ += width;
      return;
    }
    const auto d = static_cast<std::size_t>(decimals);
    char digits[160];
    const std::size_t n = rounded_digits(v, decimals, digits);
    const std::size_t integer_digits = n - d;
    const bool zero = std::all_of(digits, digits + n, [](char c) { return c == '0'; });
    const bool negative = std::signbit(v) && !zero;
    const bool no_integer_part = integer_digits == 1 && digits[0] == '0';
    const std::size_t length = (negative ? 1 : 0) + (no_integer_part ? 0 : integer_digits) + 1 + d;
    if (length > width) return asterisks(width);

    char text[172];
    std::size_t t = 0;
    if (negative) text[t++] = '-';
    if (no_integer_part) {
      if (length < width) text[t++] = '0';  // only where the field has room for it
    } else {
      std::memcpy(text + t, digits, integer_digits);
      t += integer_digits;
    }
    text[t++] = '.';
    std::memcpy(text + t, digits + integer_digits, d);
    t += d;
    put_text(width, {text, t});
  }

  Target& target_;
  std::span<const edit_value> values_;
  std::size_t next_ = 0;  // the next value to take
  std::size_t pos_ = 0;   // the current position, from 0
  bool no_advance_ = false;
};

}  // namespace

void edited_write(streams& s, int unit, edit_list list, std::span<const edit_value> values) {
  stream_target target(s, unit);
  walk<stream_target>(target, values).run(list);
}

void edited_write(std::span<char> text_record, edit_list list, std::span<const edit_value> values) {
  text_target target(text_record);
  walk<text_target>(target, values).run(list);
}

}  // namespace ref2zem
