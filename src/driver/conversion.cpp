#include "driver/conversion.h"

#include <algorithm>

#include "cell/cell_volume.h"
#include "driver/setup.h"
#include "driver/table_line.h"
#include "formula/formula_parser.h"
#include "formula/formula_text.h"
#include "textio/free_form.h"

namespace ref2zem {

namespace {

/// A title keeps the first 2000 characters of its record.
constexpr std::size_t title_length = 2000;

/// The values of the entry being converted. They live for the whole run and each entry
/// overwrites them; the cell parameters keep the previous entry's values wherever the
/// input leaves them unchanged.
struct entry_values {
  fixed_text<7> entry_id;
  fixed_text<80> formula_line;
  cell_parameters cell{};
  float volume = 0;
};

/// What a field of n characters keeps of a record, without its trailing blanks: the first n
/// characters (all of a shorter record) up to the last that is not a blank.
inline std::string_view trimmed_field(std::string_view record, std::size_t n) {
  record = record.substr(0, std::min(record.size(), n));
  return record.substr(0, static_cast<std::size_t>(trimmed_length(record)));
}

/// A descriptor keeps the first 32 characters of its record.
constexpr std::size_t descriptor_length = 32;

}  // namespace

void convert_entries(streams& s, std::int32_t entry_number) {
  entry_values v;
  for (;;) {
    // The counter wraps at the highest integer instead of overflowing.
    entry_number = static_cast<std::int32_t>(static_cast<std::uint32_t>(entry_number) + 1u);
    edit_entry_id(v.entry_id, entry_number);

    // The end of the file is expected only here, before a title (and after one blank line).
    // The title is trimmed in its record and held there, not copied, until its table line
    // is written. Against copying it into a text of its own, the median of 21 rounds' ratios
    // (make bench JOBS=4 BENCH_VARIANT=ffbef19 BENCH_SCALING=0, two runs) was: real-shaped
    // input 1.077 and 1.086 times as long with the copy, every output to /dev/null (1.060
    // and 1.133 with the table and log to files); synthetic 1.090 and 1.026 (1.057, 1.028).
    std::string_view record;
    if (s.try_read_record(units::reference, record) != 0) break;
    std::string_view title = trimmed_field(record, title_length);
    if (title.empty()) {
      if (s.try_read_record(units::reference, record) != 0) break;
      title = trimmed_field(record, title_length);
    }
    s.hold_record(units::reference, title);

    s.read_line(units::reference, v.formula_line);
    const formula_elements formula = parse_formula(v.formula_line);
    const squeezed_formula formula_text = render_formula(s, formula);
    read_cell_values(s, units::reference, v.cell);
    v.volume = cell_volume(s, v.cell);
    // The descriptor is its record's first 32 characters, used only trimmed and before the
    // next read: taken from the record itself, not copied.
    const std::string_view descriptor =
        trimmed_field(s.read_record(units::reference), descriptor_length);
    title = s.held_record(units::reference);
    if (title.empty()) title = "unknown";
    write_table_line(s, v.entry_id, v.cell, v.volume, formula_text.element_count, descriptor,
                     formula_text.text(), title);
  }
  s.disconnect_stream(units::error_log);
  s.disconnect_stream(units::reference);
  s.stop_run();
}

void run(streams& s) {
  convert_entries(s, run_setup(s));
}

}  // namespace ref2zem
