// The general walk of an edit_list: every item kind, repeat groups, record breaks,
// no_advance and the restart of the list while values remain, to a stream or into a
// text_record. The program writes each of its lines by its own writer (the prompts, the
// entry id, the table line, the echo, the formula text and the hint lines); the tests walk
// the same layouts here and check that the writers give what the walk gives.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "textio/edit_list.h"

namespace ref2zem {

class streams;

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
