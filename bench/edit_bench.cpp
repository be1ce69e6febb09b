// Cost of editing the lines of one entry: the table line and the element echo, written
// through the stream layer to a sink that accepts every write.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "formula/element_table.h"
#include "formula/formula_parser.h"
#include "formula/formula_text.h"
#include "reference/memory_io.h"
#include "textio/layouts.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

class discarding_io : public memory_io {
 public:
  long write(int, const char*, std::size_t size) override {
    written += size;
    return static_cast<long>(size);
  }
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
    edit_entry_id(entry_id, ++number);
    write_table_line(s, entry_id, cell, 539.27f, 3, "P63/m  hP42", formula, title);
  }
  state.SetItemsProcessed(state.iterations());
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
  std::vector<fixed_text<8>> symbols(n, fixed_text<8>("Ca"));
  std::vector<edit_value> values;
  for (std::size_t k = 0; k < n; ++k) {
    values.push_back(edit_value::text(symbols[k].view()));
    values.push_back(edit_value::real(static_cast<float>(k) + 0.25f));
  }
  for (auto _ : state)
    edited_write(s, units::console_output, layouts::element_echo, values);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(element_echo)->Arg(3)->Arg(24);

// The echo and the squeezed formula text of calcium phosphate: O 8, P 2, Ca 3.
void render_squeezed(benchmark::State& state) {
  discarding_io io;
  streams s(io);
  s.connect_stream(units::error_log, "log");
  formula_elements formula;
  formula.status = 3;
  formula.indices = {};
  formula.counts = {};
  formula.indices[0] = find_element("O ");
  formula.indices[1] = find_element("P ");
  formula.indices[2] = find_element("CA");
  formula.counts[0] = 8;
  formula.counts[1] = 2;
  formula.counts[2] = 3;
  for (auto _ : state)
    benchmark::DoNotOptimize(render_squeezed_text(s, formula));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(render_squeezed);

}  // namespace
}  // namespace ref2zem
