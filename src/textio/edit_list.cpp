#include "textio/edit_list.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "textio/fixed_text.h"
#include "textio/flat_edit.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

using flat_detail::powers_of_ten;

// The digits of |v| rounded to d decimals by the library's exact conversion (an exact half
// to the even digit), as one string whose last d digits are the decimals, with at least one
// digit before them. out holds at least 160 characters. Returns the number of digits.
std::size_t exact_digits(float v, int d, char* out) {
  char text[200];
  const auto result = std::to_chars(text, text + sizeof text, std::fabs(static_cast<double>(v)),
                                    std::chars_format::fixed, d);
  std::size_t n = 0;
  for (const char* p = text; p != result.ptr; ++p)
    if (*p != '.') out[n++] = *p;
  return n;
}

using flat_detail::copy_short;

// Fields are filled with blanks or asterisks only.
inline void fill_chars(char* to, std::size_t n, char c) {
  if (c == blank)
    flat_detail::fill_blanks(to, n);
  else
    flat_detail::fill_asterisks(to, n);
}

// Output that the walk builds: the characters of the current record, addressed from 0.
// open() makes the field's positions part of the record, as blanks; copy() and fill() then
// write within it; deliver() ends the record and starts a new one.
class stream_target {
 public:
  // The buffer is used at its full size; length_ is the record's length so far.
  stream_target(streams& s, int unit) : streams_(s), unit_(unit), buffer_(s.record_buffer()) {
    if (buffer_.size() < buffer_.capacity()) buffer_.resize(buffer_.capacity());
    data_ = buffer_.data();
  }

  void open(std::size_t pos, std::size_t width) {
    const std::size_t end = pos + width;
    if (width == 0 || end <= length_) return;  // nothing written, or within the record
    if (end > buffer_.size()) grow(end);
    if (pos > length_) fill_chars(data_ + length_, pos - length_, blank);  // skipped positions
    length_ = end;
  }
  void copy(std::size_t pos, const char* chars, std::size_t n) {
    copy_short(data_ + pos, chars, n);
  }
  void fill(std::size_t pos, std::size_t n, char c) { fill_chars(data_ + pos, n, c); }
  void deliver(bool advance) {
    streams_.write_record(unit_, {data_, length_}, advance);
    length_ = 0;
  }

 private:
  // Grows by the larger of 512 characters, what the field needs and a tenth of the size.
  void grow(std::size_t end) {
    const std::size_t size = buffer_.size();
    buffer_.resize(std::max(end, size + std::max<std::size_t>(512, size / 10)));
    data_ = buffer_.data();
  }

  streams& streams_;
  int unit_;
  std::string& buffer_;
  char* data_;
  std::size_t length_ = 0;
};

class text_target {
 public:
  explicit text_target(std::span<char> text) : text_(text) {
    std::memset(text_.data(), blank, text_.size());
  }

  void open(std::size_t, std::size_t) {}  // the text is blank already
  void copy(std::size_t pos, const char* chars, std::size_t n) {
    if (closed_ || pos >= text_.size()) return;
    copy_short(text_.data() + pos, chars, std::min(n, text_.size() - pos));
  }
  void fill(std::size_t pos, std::size_t n, char c) {
    if (closed_ || pos >= text_.size()) return;
    fill_chars(text_.data() + pos, std::min(n, text_.size() - pos), c);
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
    if (width >= text.size()) {
      const std::size_t pad = width - text.size();
      target_.fill(pos_, pad, blank);
      target_.copy(pos_ + pad, text.data(), text.size());
    } else {
      target_.copy(pos_, text.data(), width);
    }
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
        char digits[24];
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
      const std::size_t shown = std::min(width, word.size());
      target_.open(pos_, width);
      target_.copy(pos_, word.data(), shown);
      target_.fill(pos_ + shown, width - shown, blank);
      pos_ += width;
      return;
    }
    const auto d = static_cast<std::size_t>(decimals);
    std::uint64_t q = 0;
    if (flat_detail::scaled_and_rounded(v, decimals, q)) {
      // The text from its last decimal back to the sign.
      char text[32];
      char* const end = text + sizeof text;
      char* p = end;
      std::uint64_t rest = q;
      for (std::size_t k = 0; k < d; ++k) {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
      }
      *--p = '.';
      while (rest != 0) {
        *--p = static_cast<char>('0' + rest % 10);
        rest /= 10;
      }
      const bool negative = q != 0 && std::signbit(v);  // a rounded zero has no sign
      const bool no_integer_part = q < powers_of_ten[d];
      const auto length = static_cast<std::size_t>(end - p) + (negative ? 1 : 0);
      if (length > width) return asterisks(width);
      if (no_integer_part && length < width) *--p = '0';  // only where the field has room
      if (negative) *--p = '-';
      return put_text(width, {p, static_cast<std::size_t>(end - p)});
    }

    char digits[160];
    const std::size_t n = exact_digits(v, decimals, digits);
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
      if (length < width) text[t++] = '0';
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
