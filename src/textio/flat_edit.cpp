/*
 * Edits a flat list of items and its values, known only at run time, into one record in a caller's
 * buffer. flat_write walks the items with a record end and a current position, taking the values
 * in order and sending numbers to edit_integer and edit_fixed. Those also work alone on a bare
 * field, and edit_fixed falls back to the general walk for values its fast path does not take.
 * flat_length_bound gives a capacity that is enough for the same list and values.
 */
#include "textio/flat_edit.h"

namespace ref2zem {

using namespace flat_detail;

void flat_detail::fixed_by_walk(char* out, int width, int decimals, float v) {
  const edit_item list[] = {fixed_field(width, decimals)};
  const edit_value value = edit_value::real(v);
  edited_write(std::span<char>(out, static_cast<std::size_t>(width)), list, {&value, 1});
}

namespace {
using fixed_writer = void (*)(char*, std::size_t, std::uint64_t, bool);
constexpr fixed_writer fixed_writers[] = {put_fixed<0>, put_fixed<1>, put_fixed<2>, put_fixed<3>,
                                          put_fixed<4>, put_fixed<5>, put_fixed<6>, put_fixed<7>,
                                          put_fixed<8>, put_fixed<9>};
}  // namespace

void edit_fixed(char* out, int width, int decimals, float v) {
  std::uint64_t q;
  const auto bits = std::bit_cast<std::uint32_t>(v);
  // All exponent bits set means infinity or NaN. q holds a result only when scaled_and_rounded
  // returns true, so it is not read on the fallback path.
  if ((bits & 0x7f800000) == 0x7f800000 || !scaled_and_rounded(v, decimals, q))
    return fixed_by_walk(out, width, decimals, v);
  // A value that rounds to zero shows no sign.
  const bool negative = q != 0 && (bits >> 31) != 0;
  // The table has entries for 0 to 9 decimals only, so decimals must be in that range here.
  fixed_writers[decimals](out, static_cast<std::size_t>(width), q, negative);
}

void edit_integer(char* out, int width, std::int32_t v) {
  put_integer(out, static_cast<std::size_t>(width), v);
}

std::size_t flat_length_bound(edit_list list, std::span<const edit_value> values) {
  std::size_t n = 0;
  std::size_t next = 0;
  for (const edit_item& item : list) {
    if (item.kind == edit_kind::literal_text) {
      n += item.text.size();
    } else if (item.kind == edit_kind::text_field && item.plain) {
      // A missing value counts as no characters here, whereas flat_write reads one value per field
      // without a test.
      const edit_value* v = next < values.size() ? &values[next] : nullptr;
      if (v != nullptr && v->kind == edit_value::kind_t::text) n += v->text_value.size();
    } else {
      // Blank skips count even at the end of the list, so the bound can exceed the length
      // flat_write returns.
      n += static_cast<std::size_t>(item.width);
    }
    if (item.takes_value()) ++next;
  }
  return n;
}

std::size_t flat_write(char* out, std::size_t capacity, edit_list list,
                       std::span<const edit_value> values) {
  // length: the record so far; pos: the current position. Positions between them were
  // passed over by a blank_skip and become blanks once something is written after them.
  std::size_t length = 0;
  std::size_t pos = 0;
  const edit_value* value = values.data();
  // Makes [pos, pos + width) part of the record; false when it does not fit.
  auto open = [&](std::size_t width) {
    if (pos + width > capacity) return false;
    // With "AB" written, a skip of 3 and then "C", length is 2 and pos 5: characters 2 to 4 become
    // blanks and length becomes 6.
    if (pos > length) fill_blanks(out + length, pos - length);
    length = pos + width;
    return true;
  };
  for (const edit_item& item : list) {
    switch (item.kind) {
      case edit_kind::literal_text: {
        const std::size_t n = item.text.size();
        // Leaving before open keeps an empty literal from turning a preceding skip into blanks of
        // the record.
        if (n == 0) break;
        if (!open(n)) return record_too_long;
        copy_short(out + pos, item.text.data(), n);
        pos += n;
        break;
      }
      case edit_kind::blank_skip:
        // Only pos moves, so a skip with nothing written after it is neither checked against
        // capacity nor part of the returned length.
        pos += static_cast<std::size_t>(item.width);
        break;
      case edit_kind::text_field: {
        const edit_value& v = *value++;
        const std::size_t width = v.kind != edit_value::kind_t::text || !item.plain
                                      ? static_cast<std::size_t>(item.width)
                                      : v.text_value.size();
        // As with an empty literal, an empty plain text leaves pending blanks out.
        if (width == 0) break;
        if (!open(width)) return record_too_long;
        if (v.kind != edit_value::kind_t::text)
          fill_asterisks(out + pos, width);
        else
          put_text(out + pos, width, v.text_value);
        pos += width;
        break;
      }
      case edit_kind::integer_field: {
        const edit_value& v = *value++;
        const auto width = static_cast<std::size_t>(item.width);
        if (!open(width)) return record_too_long;
        if (v.kind != edit_value::kind_t::integer)
          fill_asterisks(out + pos, width);
        else
          edit_integer(out + pos, item.width, v.integer_value);
        pos += width;
        break;
      }
      case edit_kind::fixed_field: {
        const edit_value& v = *value++;
        const auto width = static_cast<std::size_t>(item.width);
        if (!open(width)) return record_too_long;
        if (v.kind != edit_value::kind_t::real)
          fill_asterisks(out + pos, width);
        else
          edit_fixed(out + pos, item.width, item.decimals, v.real_value);
        pos += width;
        break;
      }
      case edit_kind::record_break:
      case edit_kind::no_advance:
      case edit_kind::repeat_group:
        break;  // not in a flat list
    }
  }
  return length;
}

}  // namespace ref2zem
