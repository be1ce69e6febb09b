// Cost of editing the lines of one entry: the table line and the element echo, written
// through the stream layer to a sink that accepts every write; and of parsing formula lines.
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "doubles/memory_io.h"
#include "driver/table_line.h"
#include "formula/element_table.h"
#include "formula/formula_parser.h"
#include "formula/formula_text.h"
#include "reference/edit_walk.h"
#include "reference/element_reference.h"
#include "textio/layouts.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// Overrides only write, so opening and reading files still go through memory_io. Nothing written
// is kept, which stops memory from growing with the number of iterations.
class discarding_io : public memory_io {
 public:
  // Returning the full size tells the stream layer that the whole block was accepted, so it has no
  // remainder to write again.
  long write(int, const char*, std::size_t size) override {
    written += size;
    return static_cast<long>(size);
  }
  // Sums the bytes for all descriptors together, since write ignores which one it is given.
  std::size_t written = 0;
};

void table_line(benchmark::State& state) {
  discarding_io io;
  streams s(io);
  s.connect_stream(units::table, "table.txt");
  const std::array<float, 6> cell = {9.5f, 9.5f, 6.9f, 90, 90, 120};
  const std::string title = "Calcium phosphate";
  const std::string formula = "- O 8.00 P 2.00 Ca 3.00 -";
  std::int32_t number = 0;
  fixed_text<7> entry_id;
  for (auto _ : state) {
    // The number is raised first, so ids start at 1 and each line gets a new one; the cost of
    // editing the id is part of this measurement.
    edit_entry_id(entry_id, ++number);
    write_table_line(s, entry_id, cell, 539.27f, 3, "P63/m  hP42", formula, title);
  }
  state.SetItemsProcessed(state.iterations());
  // Counts the bytes that have reached write by now; output still pending in s is not included.
  state.SetBytesProcessed(static_cast<std::int64_t>(io.written));
}
BENCHMARK(table_line);

void entry_id(benchmark::State& state) {
  std::int32_t number = 0;
  fixed_text<7> entry_id;
  for (auto _ : state) {
    edit_entry_id(entry_id, ++number);
    benchmark::DoNotOptimize(entry_id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(entry_id);

void table_line_long_title(benchmark::State& state) {
  discarding_io io;
  streams s(io);
  s.connect_stream(units::table, "table.txt");
  const std::array<float, 6> cell = {12.3456f, 7.89f, 15.5f, 90, 101.25f, 90};
  const std::string title(2000, 'T');
  fixed_text<7> entry_id;
  // Edited once, outside the loop, so the loop times the line alone, with a title of 2000
  // characters against the 17 in table_line.
  edit_entry_id(entry_id, 1);
  for (auto _ : state)
    write_table_line(s, entry_id, cell, 1432.5f, 3, "", "- C 6.00 H 12.00 O 6.00 -", title);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(table_line_long_title);

void element_echo(benchmark::State& state) {
  discarding_io io;
  streams s(io);
  const auto n = static_cast<std::size_t>(state.range(0));
  // Filled to its final size before any view is taken: growing it later would move the texts and
  // leave the views in values dangling.
  std::vector<fixed_text<8>> symbols(n, fixed_text<8>("Ca"));
  std::vector<edit_value> values;
  for (std::size_t k = 0; k < n; ++k) {
    values.push_back(edit_value::text(symbols[k].view()));
    // Symbols and counts alternate, so n elements give 2n values: for n = 3, Ca 0.25, Ca 1.25, Ca
    // 2.25.
    values.push_back(edit_value::real(static_cast<float>(k) + 0.25f));
  }
  for (auto _ : state)
    edited_write(s, units::console_output, layouts::element_echo, values);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(element_echo)->Arg(3)->Arg(24);

// The echo and the squeezed formula text of calcium phosphate: O 8, P 2, Ca 3.
void formula_rendering(benchmark::State& state) {
  discarding_io io;
  streams s(io);
  // render_formula echoes to the log as well as to console output, so the log is connected before
  // the first call.
  s.connect_stream(units::error_log, "log");
  formula_elements formula;
  // A status above zero is the number of elements, and must match the entries filled in below.
  formula.status = 3;
  formula.indices = {};
  formula.counts = {};
  // Symbols are looked up as two upper-case characters, a single letter being padded with a blank.
  formula.indices[0] = reference::find_element("O ");
  formula.indices[1] = reference::find_element("P ");
  formula.indices[2] = reference::find_element("CA");
  formula.counts[0] = 8;
  formula.counts[1] = 2;
  formula.counts[2] = 3;
  for (auto _ : state)
    benchmark::DoNotOptimize(render_formula(s, formula));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(formula_rendering);

// The formula lines of the real entries (the second line of each entry), parsed one after
// another: 338 lines, mostly of one or two elements.
void parse_real_formulas(benchmark::State& state) {
  std::vector<fixed_text<80>> lines;
  std::ifstream in(REF2ZEM_REAL_ENTRIES);
  std::string line;
  // An empty line sets it back to 0, so several in a row do no harm. After one, the title makes it
  // 1, the formula line makes it 2 and is kept, and later lines are passed over.
  int place = 0;  // the line's place in its entry
  while (std::getline(in, line)) {
    if (line.empty()) {
      place = 0;
      continue;
    }
    if (++place == 2) lines.emplace_back(line);
  }
  // A file that cannot be opened ends here too, because the first getline fails.
  if (lines.empty()) {
    state.SkipWithError("no entries in " REF2ZEM_REAL_ENTRIES);
    return;
  }
  for (auto _ : state)
    for (const fixed_text<80>& formula_line : lines)
      benchmark::DoNotOptimize(parse_formula(formula_line));
  // One iteration parses the whole list, so the items are formula lines, which keeps the rate
  // comparable with parse_synthetic_formulas.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(parse_real_formulas);

// Formulas as the synthetic input writes them: 2 to 12 elements, groups, decimal counts.
void parse_synthetic_formulas(benchmark::State& state) {
  const std::vector<fixed_text<80>> lines = {
      fixed_text<80>("Co19 H7 (Si2 B3.6)3"),
      fixed_text<80>("B12 Zn6.5 Pb Ca7.7 Al24"),
      fixed_text<80>("Si18 B3.1 Zn22 Pb Ca3 Al5 W23 Sr (S1.0 Cl21)3"),
      fixed_text<80>("Sr S Cl13 Ti24 Br20"),
      fixed_text<80>("Zn6.6 Pb Ca10 Al22 W23"),
      fixed_text<80>("Na2 Zr1 Co8"),
      fixed_text<80>("Ca21 Al5 W3.6 Sr21 S2 Cl Ti15 Br7 (O19 Mg4)4"),
  };
  for (auto _ : state)
    for (const fixed_text<80>& formula_line : lines)
      benchmark::DoNotOptimize(parse_formula(formula_line));
  // Seven lines are parsed in each iteration, so 1000 iterations count as 7000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
}
BENCHMARK(parse_synthetic_formulas);

}  // namespace
}  // namespace ref2zem
