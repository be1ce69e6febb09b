// Field items: an edit_list is a constant table of them, the layout of one or more records
// (textio/layouts.h holds the program's). The program's writers edit the layouts' fields by
// the field editors (field_edit.h) and check the layouts' shapes at compile time; the
// tests walk the same tables item by item and compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "textio/field_edit.h"

namespace ref2zem {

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

}  // namespace ref2zem
