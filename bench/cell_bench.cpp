// Cost of reading the six cell values of one entry: lists read one after another from an
// in-memory reference file, as the real entries and the synthetic ones write them.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/memory_io.h"
#include "textio/free_form.h"
#include "textio/streams.h"

#ifndef REF2ZEM_REAL_ENTRIES
#error "REF2ZEM_REAL_ENTRIES names the file of real entries"
#endif

namespace ref2zem {
namespace {

// The lines of the real entries that hold six numbers and nothing else: their cell lines.
std::vector<std::string> real_cell_lines() {
  std::ifstream in(REF2ZEM_REAL_ENTRIES);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.find_first_not_of("0123456789.+- \t") == std::string::npos &&
        line.find('.') != std::string::npos) {
      std::istringstream tokens(line);
      std::size_t n = 0;
      for (std::string t; tokens >> t;)
        ++n;
      if (n == 6) lines.push_back(line);
    }
  }
  return lines;
}

// Reads the lists of a file of `lists` lists again and again, one list an iteration.
void read_lists(benchmark::State& state, const std::string& text, std::size_t lists) {
  std::unique_ptr<memory_io> io;
  std::unique_ptr<streams> s;
  std::size_t left = 0;
  std::array<float, 6> values{};
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      s.reset();
      io = std::make_unique<memory_io>();
      io->files["/mem/ref"] = text;
      s = std::make_unique<streams>(*io);
      s->connect_stream(units::reference, "ref");
      left = lists;
      state.ResumeTiming();
    }
    try {
      read_cell_values(*s, units::reference, values);
    } catch (const run_ended& end) {
      state.SkipWithError((std::to_string(end.status) + " " + io->standard_error).c_str());
      return;
    }
    benchmark::DoNotOptimize(values);
    --left;
  }
  state.SetItemsProcessed(state.iterations());
}

constexpr std::size_t lists_in_file = 100000;

void real_shaped(benchmark::State& state) {
  const std::vector<std::string> lines = real_cell_lines();
  if (lines.empty()) {
    state.SkipWithError("no cell lines in the real entries");
    return;
  }
  std::string text;
  for (std::size_t k = 0; k < lists_in_file; ++k)
    text += lines[(k * 7919) % lines.size()] + '\n';
  read_lists(state, text, lists_in_file);
}
BENCHMARK(real_shaped);

void synthetic(benchmark::State& state) {
  std::string text;
  for (std::size_t k = 0; k < lists_in_file; ++k)
    text += k % 2 == 0 ? "10.3256 15.1258 20.4271\n94.979 97.915 86.360\n"
                       : "24.7961 18.9557 4.0806 90.112 83.822 88.310\n";
  read_lists(state, text, lists_in_file);
}
BENCHMARK(synthetic);

}  // namespace
}  // namespace ref2zem
