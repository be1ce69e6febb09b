// The console dialogue that opens a run: the reference file's base name, the first entry
// number and, when the table file exists, the overwrite question; the three file names
// formed from the reply and the streams connected to them.
#pragma once

#include <cstdint>

#include "textio/edit_list.h"
#include "textio/fixed_text.h"
#include "textio/layouts.h"
#include "textio/streams.h"

namespace ref2zem {

inline constexpr std::string_view name_prompt = " Enter name of multiple REF (no extension) :";
inline constexpr std::string_view number_prompt = " Enter number of first output ZEM entry) :";
inline constexpr std::string_view overwrite_prompt =
    " Target .txt file already exists. Overwrite? Y/N [Y]:";

/// Writes the prompt to console output as one record without a line end; the streams flush
/// it before the reply is read.
inline void write_prompt(streams& s, std::string_view prompt) {
  static_assert(layouts::prompt("").size() == 2 &&
                layouts::prompt("")[0].kind == edit_kind::literal_text &&
                layouts::prompt("")[1].kind == edit_kind::no_advance);
  s.write_record(units::console_output, prompt, false);
}

/// The three names a base name gives: the whole trimmed base with ".ref" (cut at 20
/// characters), and exactly the first 7 characters of it with ".txt" and ".err".
struct file_names {
  fixed_text<20> reference;
  fixed_text<20> table;
  fixed_text<20> log;
};
file_names form_file_names(const fixed_text<20>& base_name);

/// The integer rule of the dialogue's number reply, read from the unit: the first 12
/// characters up to a comma, blanks ignored, an optional sign; anything else, or a value
/// beyond the 32-bit range, is report 64.
std::int32_t read_integer(streams& s, int unit);

/// Runs the dialogue and connects what it names. Returns the entry counter the conversion
/// starts from: the first number minus one after a full setup, 0 when setup stopped short
/// (a base name of "0" or blanks, or a refusal to overwrite), leaving the unconnected
/// streams to their default files.
std::int32_t run_setup(streams& s);

}  // namespace ref2zem
