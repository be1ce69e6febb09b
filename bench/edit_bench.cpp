// Cost of editing the lines of one entry: the table line and the element echo, written
// through the stream layer to a sink that accepts every write.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "formula/formula_text.h"
#include "textio/layouts.h"
#include "textio/memory_io.h"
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
  for (auto _ : state)
    write_table_line(s, edit_entry_id(++number), cell, 539.27f, 3, "P63/m  hP42", formula, title);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(io.written));
}
BENCHMARK(table_line);

void entry_id(benchmark::State& state) {
  std::int32_t number = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(edit_entry_id(++number));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(entry_id);

void table_line_long_title(benchmark::State& state) {
  discarding_io io;
  streams s(io);
  s.connect_stream(units::table, "table.txt");
  const std::array<float, 6> cell = {12.3456f, 7.89f, 15.5f, 90, 101.25f, 90};
  const std::string title(2000, 'T');
  const fixed_text<7> entry_id = edit_entry_id(1);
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

void render_and_squeeze(benchmark::State& state) {
  discarding_io io;
  streams s(io);
  s.connect_stream(units::error_log, "log");
  std::vector<fixed_text<8>> symbols = {fixed_text<8>("O"), fixed_text<8>("P"),
                                        fixed_text<8>("Ca")};
  std::vector<float> counts = {8, 2, 3};
  fixed_text<255> formula_text;
  for (auto _ : state) {
    int status = 3;
    render_formula(s, status, symbols, counts, formula_text);
    benchmark::DoNotOptimize(squeeze_blanks(formula_text));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(render_and_squeeze);

}  // namespace
}  // namespace ref2zem
