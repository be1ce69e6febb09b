/*
 * Writes console prompts through a layout built on each call.
 */
#include "textio/layouts.h"

#include "textio/flat_edit.h"
#include "textio/streams.h"

namespace ref2zem {

void write_prompt(streams& s, std::string_view prompt) {
  const auto items = layouts::prompt(prompt);
  // The value list is empty because the literal item carries the text.
  edited_write(s, units::console_output, items, {});
}

}  // namespace ref2zem
