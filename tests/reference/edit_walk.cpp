#include "reference/edit_walk.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "textio/field_edit.h"
#include "textio/fixed_text.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// Output that the walk builds: the characters of the current record, addressed from 0.
// field() gives the space of the field's positions, which the editors then fill whole;
// done() ends the field; deliver() ends the record and starts a new one.
class stream_target {
 public:
  // The buffer is used at its full size; length_ is the record's length so far.
  stream_target(streams& s, int unit) : streams_(s), unit_(unit), buffer_(s.record_buffer()) {
    if (buffer_.size() < buffer_.capacity()) buffer_.resize(buffer_.capacity());
    data_ = buffer_.data();
  }

  char* field(std::size_t pos, std::size_t width) {
    const std::size_t end = pos + width;
    if (end > buffer_.size()) grow(end);
    if (pos > length_) field_detail::fill_blanks(data_ + length_, pos - length_);  // skipped
    length_ = std::max(length_, end);
    return data_ + pos;
  }
  void done(std::size_t, std::size_t) {}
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

  // A field that the text holds whole is edited in place; any other goes to scratch space,
  // and the part of it that falls within the text is copied by done().
  char* field(std::size_t pos, std::size_t width) {
    if (!closed_ && pos <= text_.size() && width <= text_.size() - pos) return text_.data() + pos;
    scratch_.resize(width);
    return scratch_.data();
  }
  void done(std::size_t pos, std::size_t width) {
    if (closed_ || pos >= text_.size() || width <= text_.size() - pos) return;
    std::memcpy(text_.data() + pos, scratch_.data(), text_.size() - pos);
  }
  void deliver(bool) { closed_ = true; }

 private:
  std::span<char> text_;
  std::string scratch_;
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
        field(item.text.size(),
              [&](char* out) { std::memcpy(out, item.text.data(), item.text.size()); });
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
        value_field(item, values_[next_++]);
        break;
    }
    return true;
  }

  void deliver() {
    target_.deliver(!no_advance_);
    no_advance_ = false;
    pos_ = 0;
  }

  // The next width positions, edited by edit(out) and passed.
  template <class Edit>
  void field(std::size_t width, Edit edit) {
    if (width == 0) return;
    char* const out = target_.field(pos_, width);
    edit(out);
    target_.done(pos_, width);
    pos_ += width;
  }

  void value_field(const edit_item& item, const edit_value& value) {
    using kind = edit_value::kind_t;
    const bool plain_text = item.kind == edit_kind::text_field && item.plain;
    const std::size_t width = plain_text && value.kind == kind::text
                                  ? value.text_value.size()
                                  : static_cast<std::size_t>(item.width);
    const bool right_kind = value.kind == (item.kind == edit_kind::text_field      ? kind::text
                                           : item.kind == edit_kind::integer_field ? kind::integer
                                                                                   : kind::real);
    field(width, [&](char* out) {
      if (!right_kind)
        field_detail::fill_asterisks(out, width);
      else if (item.kind == edit_kind::text_field)
        edit_text(out, width, value.text_value);
      else if (item.kind == edit_kind::integer_field)
        edit_integer(out, width, value.integer_value);
      else
        edit_fixed(out, item.width, item.decimals, value.real_value);
    });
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
