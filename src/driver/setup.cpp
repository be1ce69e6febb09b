/*
 * Turns the console replies into three file names and connects streams in step with the dialogue,
 * so an early return leaves the later ones unconnected.
 */
#include "driver/setup.h"

namespace ref2zem {

file_names form_file_names(const fixed_text<20>& base_name) {
  file_names names;
  char* pos = names.reference.data();
  std::size_t left = append_text(pos, 20, base_name.trimmed());
  left = append_text(pos, left, ".ref");
  blank_fill(pos, static_cast<std::ptrdiff_t>(left));

  // Seven characters, four of extension and nine blanks fill the 20. The base is not trimmed here:
  // quartz01 gives quartz01.ref but quartz0.txt.
  for (auto [name, extension] : {std::pair{&names.table, ".txt"}, std::pair{&names.log, ".err"}}) {
    fixed_copy(name->data(), base_name.data(), 7);
    fixed_copy(name->data() + 7, extension, 4);
    blank_fill(name->data() + 11, 9);
  }
  return names;
}

std::int32_t run_setup(streams& s) {
  write_prompt(s, name_prompt);
  fixed_text<20> base_name;
  s.read_line(units::console_input, base_name);
  if (texts_equal(base_name.view(), "0") || base_name.is_blank()) return 0;

  write_prompt(s, number_prompt);
  // A reply of 5 is returned as 4, because convert_entries adds one before each entry.
  const std::int32_t first_number = s.read_integer(units::console_input);

  const file_names names = form_file_names(base_name);
  s.connect_stream(units::reference, names.reference.view());

  if (s.name_exists(names.table.view())) {
    write_prompt(s, overwrite_prompt);
    fixed_text<4> overwrite_reply;
    s.read_line(units::console_input, overwrite_reply);
    // Any other reply, even No, goes on. Refusing keeps the reference file connected but drops the
    // number read, so entries start at 1.
    if (texts_equal(overwrite_reply.view(), "N") || texts_equal(overwrite_reply.view(), "n"))
      return 0;
  }

  s.connect_stream(units::table, names.table.view());
  s.connect_stream(units::error_log, names.log.view());
  // Wraps at the lowest integer instead of overflowing.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(first_number) - 1u);
}

}  // namespace ref2zem
