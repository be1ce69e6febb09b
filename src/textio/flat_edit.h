// Editing of single-record layouts straight into a character buffer. The table line, the
// element pairs and the entry number are written once per entry, so they skip the record
// bookkeeping of the general walk: a flat edit_list (no repeat group, record break or
// no_advance) with one value per field is edited item after item into the buffer, giving
// exactly the characters edited_write gives. edited_write remains the general walk and the
// reference these are checked against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "textio/edit_list.h"

namespace ref2zem {

/// True when the list writes one record and takes each of its values once: it holds no
/// repeat_group, record_break or no_advance.
constexpr bool is_flat(edit_list list) {
  for (const edit_item& item : list)
    if (item.kind == edit_kind::repeat_group || item.kind == edit_kind::record_break ||
        item.kind == edit_kind::no_advance)
      return false;
  return true;
}

/// The number of value-taking fields of the list.
constexpr std::size_t value_field_count(edit_list list) {
  std::size_t n = 0;
  for (const edit_item& item : list)
    if (item.takes_value()) ++n;
  return n;
}

/// The characters of the list's items for these values, blank skips included: at least
/// the record's length.
std::size_t flat_length_bound(edit_list list, std::span<const edit_value> values);

/// flat_write's result when the record would not fit in the buffer.
inline constexpr std::size_t record_too_long = static_cast<std::size_t>(-1);

/// Edits the values into out[0, capacity) through a flat list that has exactly one field
/// per value, and returns the record's length: the same characters as edited_write writes
/// before the record terminator. Returns record_too_long, with out partly written, when the
/// record needs more than capacity characters (flat_length_bound is always enough).
std::size_t flat_write(char* out, std::size_t capacity, edit_list list,
                       std::span<const edit_value> values);

/// out[0, width) = v in a fixed_field of that width and decimals, as edited_write renders
/// it. Exact integer arithmetic for every finite value up to 2^33 with at most 9 decimals;
/// anything else goes through the general walk.
void edit_fixed(char* out, int width, int decimals, float v);

/// out[0, width) = v in an integer_field of that width, as edited_write renders it.
void edit_integer(char* out, int width, std::int32_t v);

}  // namespace ref2zem
