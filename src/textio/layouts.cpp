#include "textio/layouts.h"

#include "textio/flat_edit.h"
#include "textio/streams.h"

namespace ref2zem {

void write_prompt(streams& s, std::string_view prompt) {
  const auto items = layouts::prompt(prompt);
  edited_write(s, units::console_output, items, {});
}

void edit_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number) {
  const edit_value values[] = {edit_value::integer(entry_number)};
  flat_write<layouts::entry_number_items>(entry_id.data(), entry_id.capacity, values);
}

void write_table_line(streams& s, const fixed_text<7>& entry_id, std::span<const float, 6> cell,
                      float volume, int element_count, std::string_view descriptor,
                      std::string_view formula_text, std::string_view title) {
  const edit_value values[] = {edit_value::text(entry_id.view()),
                               edit_value::integer(0),
                               edit_value::real(cell[0]),
                               edit_value::real(cell[1]),
                               edit_value::real(cell[2]),
                               edit_value::real(cell[3]),
                               edit_value::real(cell[4]),
                               edit_value::real(cell[5]),
                               edit_value::real(volume),
                               edit_value::integer(element_count),
                               edit_value::text(descriptor),
                               edit_value::text(formula_text),
                               edit_value::text(title)};
  const std::size_t bound = flat_record_bound<layouts::table_line_items>(values);
  char* const line = s.begin_record(units::table, bound);
  s.end_record(flat_write<layouts::table_line_items>(line, bound, values));
}

}  // namespace ref2zem
