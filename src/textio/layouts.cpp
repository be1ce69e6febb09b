#include "textio/layouts.h"

#include "textio/flat_edit.h"
#include "textio/streams.h"

namespace ref2zem {

namespace {
static_assert(is_flat(layouts::entry_number) && value_field_count(layouts::entry_number) == 1);
static_assert(is_flat(layouts::table_line) && value_field_count(layouts::table_line) == 13);

std::string_view without_trailing_blanks(std::string_view text) {
  return text.substr(0, static_cast<std::size_t>(trimmed_length(text)));
}
}  // namespace

void write_prompt(streams& s, std::string_view prompt) {
  const auto items = layouts::prompt(prompt);
  edited_write(s, units::console_output, items, {});
}

void edit_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number) {
  const edit_value values[] = {edit_value::integer(entry_number)};
  char text[16];  // room for the widest short copy, so no bound check is needed
  const std::size_t n = flat_write<layouts::entry_number_items>(text, sizeof text, values);
  entry_id.assign({text, n == record_too_long ? 0 : n});
}

void write_table_line(streams& s, const fixed_text<7>& entry_id, std::span<const float, 6> cell,
                      float volume, int element_count, std::string_view descriptor,
                      std::string_view formula_text, std::string_view title) {
  const edit_value values[] = {
      edit_value::text(entry_id.view()),
      edit_value::integer(0),
      edit_value::real(cell[0]),
      edit_value::real(cell[1]),
      edit_value::real(cell[2]),
      edit_value::real(cell[3]),
      edit_value::real(cell[4]),
      edit_value::real(cell[5]),
      edit_value::real(volume),
      edit_value::integer(element_count),
      edit_value::text(without_trailing_blanks(descriptor)),
      edit_value::text(formula_text),
      edit_value::text(without_trailing_blanks(title)),
  };
  // The line is edited in the record buffer, which grows only for a line longer than any
  // before it.
  std::string& buffer = s.record_buffer();
  std::size_t n = flat_write<layouts::table_line_items>(buffer.data(), buffer.size(), values);
  if (n == record_too_long) {
    buffer.resize(flat_length_bound(layouts::table_line, values));
    n = flat_write<layouts::table_line_items>(buffer.data(), buffer.size(), values);
  }
  s.write_record(units::table, {buffer.data(), n});
}

}  // namespace ref2zem
