#include "driver/setup.h"

#include <algorithm>
#include <climits>

#include "textio/layouts.h"

namespace ref2zem {

file_names form_file_names(const fixed_text<20>& base_name) {
  file_names names;
  char* pos = names.reference.data();
  std::size_t left = append_text(pos, 20, base_name.trimmed());
  left = append_text(pos, left, ".ref");
  blank_fill(pos, static_cast<std::ptrdiff_t>(left));

  for (auto [name, extension] : {std::pair{&names.table, ".txt"}, std::pair{&names.log, ".err"}}) {
    fixed_copy(name->data(), base_name.data(), 7);
    fixed_copy(name->data() + 7, extension, 4);
    blank_fill(name->data() + 11, 9);
  }
  return names;
}

std::int32_t read_integer(streams& s, int unit) {
  std::string_view field = s.read_record(unit);
  field = field.substr(0, std::min<std::size_t>(field.size(), 12));
  field = field.substr(0, field.find(','));
  bool negative = false;
  bool seen = false;
  long long value = 0;
  for (char c : field) {
    if (c == blank) continue;
    if (!seen && (c == '+' || c == '-')) {
      negative = c == '-';
      seen = true;
      continue;
    }
    seen = true;
    if (c < '0' || c > '9') s.fail(unit, messages::conversion_error);
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) s.fail(unit, messages::conversion_error);
  return static_cast<std::int32_t>(value);
}

std::int32_t run_setup(streams& s) {
  write_prompt(s, name_prompt);
  fixed_text<20> base_name;
  s.read_line(units::console_input, base_name);
  if (texts_equal(base_name.view(), "0") || base_name.is_blank()) return 0;

  write_prompt(s, number_prompt);
  const std::int32_t first_number = read_integer(s, units::console_input);

  const file_names names = form_file_names(base_name);
  s.connect_stream(units::reference, names.reference.view());

  if (s.name_exists(names.table.view())) {
    write_prompt(s, overwrite_prompt);
    fixed_text<4> overwrite_reply;
    s.read_line(units::console_input, overwrite_reply);
    if (texts_equal(overwrite_reply.view(), "N") || texts_equal(overwrite_reply.view(), "n"))
      return 0;
  }

  s.connect_stream(units::table, names.table.view());
  s.connect_stream(units::error_log, names.log.view());
  // Wraps at the lowest integer instead of overflowing.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(first_number) - 1u);
}

}  // namespace ref2zem
