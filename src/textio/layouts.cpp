#include "textio/layouts.h"

#include "textio/streams.h"

namespace ref2zem {

namespace {
std::string_view without_trailing_blanks(std::string_view text) {
  return text.substr(0, static_cast<std::size_t>(trimmed_length(text)));
}
}  // namespace

void write_prompt(streams& s, std::string_view prompt) {
  const auto items = layouts::prompt(prompt);
  edited_write(s, units::console_output, items, {});
}

void edit_entry_id(fixed_text<7>& entry_id, std::int32_t entry_number) {
  const edit_value value = edit_value::integer(entry_number);
  edited_write(entry_id.span(), layouts::entry_number, {&value, 1});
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
  edited_write(s, units::table, layouts::table_line, values);
}

}  // namespace ref2zem
