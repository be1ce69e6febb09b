#include "textio/layouts.h"

#include "textio/flat_edit.h"
#include "textio/streams.h"

namespace ref2zem {

void write_prompt(streams& s, std::string_view prompt) {
  const auto items = layouts::prompt(prompt);
  edited_write(s, units::console_output, items, {});
}

void edit_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number) {
  flat_write<layouts::entry_number_items>(entry_id.data(), entry_id.capacity, entry_number);
}

void write_table_line(streams& s, const fixed_text<7>& entry_id, std::span<const float, 6> cell,
                      float volume, int element_count, std::string_view descriptor,
                      std::string_view formula_text, std::string_view title) {
  const std::string_view id = entry_id.view();
  const std::int32_t zero = 0;
  const std::int32_t count = element_count;
  const std::size_t bound = flat_record_bound<layouts::table_line_items>(
      id, zero, cell[0], cell[1], cell[2], cell[3], cell[4], cell[5], volume, count, descriptor,
      formula_text, title);
  char* const line = s.begin_record(units::table, bound);
  s.end_record(flat_write<layouts::table_line_items>(line, bound, id, zero, cell[0], cell[1],
                                                     cell[2], cell[3], cell[4], cell[5], volume,
                                                     count, descriptor, formula_text, title));
}

}  // namespace ref2zem
