// Field editing: an edit_list is a constant table of field items that edited_write walks
// against a list of values, turning them into the characters of one or more records. Every
// line the program writes after the dialogue, and the two texts it composes in memory, go
// through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ref2zem {

class streams;

enum class edit_kind : std::uint8_t {
  literal_text,   // its text, exactly as stored
  text_field,     // a text value in `width` characters, or exactly as wide as the value
  integer_field,  // an integer value right-justified in `width` characters
  fixed_field,    // a real value in `width` characters with `decimals` decimals
  blank_skip,     // moves the position `width` characters to the right
  record_break,   // delivers the current record and starts a new one
  no_advance,     // the current record is delivered without CR LF
  repeat_group,   // its items, walked up to `width` times
};

struct edit_item;
using edit_list = std::span<const edit_item>;

/// One item of an edit_list. Build items with the constexpr functions below.
struct edit_item {
  edit_kind kind = edit_kind::literal_text;
  bool plain = false;  // a text_field as wide as its value
  int width = 0;       // field width, skip count or group count
  int decimals = 0;
  std::string_view text{};                 // literal_text
  const edit_item* group_items = nullptr;  // repeat_group
  std::size_t group_size = 0;

  constexpr bool takes_value() const {
    return kind == edit_kind::text_field || kind == edit_kind::integer_field ||
           kind == edit_kind::fixed_field;
  }
  constexpr edit_list items() const { return {group_items, group_size}; }
};

/// The most decimals a fixed_field may have.
inline constexpr int max_decimals = 100;

namespace detail {
// Throwing makes a bad item in a constexpr table a compile-time error.
constexpr int checked(int value, int low, int high) {
  if (value < low || value > high) throw "edit item parameter out of range";
  return value;
}
}  // namespace detail

constexpr edit_item literal_text(std::string_view text) {
  edit_item item;
  item.kind = edit_kind::literal_text;
  item.text = text;
  return item;
}

constexpr edit_item text_field(int width) {
  edit_item item;
  item.kind = edit_kind::text_field;
  item.width = detail::checked(width, 1, 1 << 24);
  return item;
}

/// A text_field exactly as wide as its value.
constexpr edit_item text_field() {
  edit_item item;
  item.kind = edit_kind::text_field;
  item.plain = true;
  return item;
}

constexpr edit_item integer_field(int width) {
  edit_item item;
  item.kind = edit_kind::integer_field;
  item.width = detail::checked(width, 1, 1 << 24);
  return item;
}

constexpr edit_item fixed_field(int width, int decimals) {
  edit_item item;
  item.kind = edit_kind::fixed_field;
  item.width = detail::checked(width, 1, 1 << 24);
  item.decimals = detail::checked(decimals, 0, max_decimals);
  return item;
}

constexpr edit_item blank_skip(int count) {
  edit_item item;
  item.kind = edit_kind::blank_skip;
  item.width = detail::checked(count, 0, 1 << 24);
  return item;
}

constexpr edit_item record_break() {
  edit_item item;
  item.kind = edit_kind::record_break;
  return item;
}

constexpr edit_item no_advance() {
  edit_item item;
  item.kind = edit_kind::no_advance;
  return item;
}

/// Its items walked up to count times. Groups do not nest.
constexpr edit_item repeat_group(int count, edit_list items) {
  for (const edit_item& inner : items)
    if (inner.kind == edit_kind::repeat_group) throw "repeat groups do not nest";
  edit_item item;
  item.kind = edit_kind::repeat_group;
  item.width = detail::checked(count, 0, 1 << 24);
  item.group_items = items.data();
  item.group_size = items.size();
  return item;
}

/// One value of a write: a text (of any length, 0 included), an integer or a real.
struct edit_value {
  enum class kind_t : std::uint8_t { text, integer, real };
  kind_t kind = kind_t::integer;
  std::int32_t integer_value = 0;
  float real_value = 0;
  std::string_view text_value{};

  static constexpr edit_value text(std::string_view value) {
    edit_value v;
    v.kind = kind_t::text;
    v.text_value = value;
    return v;
  }
  static constexpr edit_value integer(std::int32_t value) {
    edit_value v;
    v.kind = kind_t::integer;
    v.integer_value = value;
    return v;
  }
  static constexpr edit_value real(float value) {
    edit_value v;
    v.kind = kind_t::real;
    v.real_value = value;
    return v;
  }
};

/// Writes the values to the unit through the edit_list: one record, or more at each
/// record_break and at each restart of the list while values remain. Every record is built
/// whole in the streams' record buffer and delivered in one piece, with CR LF unless it
/// holds a no_advance. The walk stops at the first value-taking field once the values are
/// used up, or at the end of the list. A value of the wrong kind for its field (a fault of
/// the caller's layout) fills the field with asterisks.
void edited_write(streams& s, int unit, edit_list list, std::span<const edit_value> values);

/// The same walk into a text_record: the text is set to blanks first and receives one
/// record from its first character on, with no terminator. Output past its end, or a second
/// record, would be a fault of the layout and is dropped.
void edited_write(std::span<char> text_record, edit_list list, std::span<const edit_value> values);

}  // namespace ref2zem
