// Reads the input as a reference file with repeated six-value reads: every read either
// returns six finite values without a report, or ends the run with report 24, 59 or 64 and
// exactly its report line. The volume of every cell read is the step-by-step volume.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cell/cell_volume.h"
#include "doubles/memory_io.h"
#include "reference/cell_reference.h"
#include "textio/free_form.h"
#include "textio/streams.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string report_line(int status) {
  const char* text = status == ref2zem::messages::syntax_error ? "list-directed I/O syntax error"
                     : status == ref2zem::messages::conversion_error ? "input conversion error"
                                                                     : "end-of-file during read";
  return "pelvan: severe (" + std::to_string(status) + "): " + text +
         ", unit 25, file /mem/ref\r\n";
}

void check_volume(const ref2zem::cell_parameters& cell) {
  const ref2zem::volume_result program = ref2zem::compute_cell_volume(cell);
  const ref2zem::volume_result general = ref2zem::reference::compute_cell_volume_general(cell);
  check(program.fault == general.fault);
  if (general.fault == ref2zem::cell_fault::sqrt_domain) return;
  // Which NaN a product of two NaNs gives depends on the operand order; the table shows
  // every NaN alike.
  if (std::isnan(general.volume)) {
    check(std::isnan(program.volume));
    return;
  }
  check(std::bit_cast<std::uint32_t>(program.volume) ==
        std::bit_cast<std::uint32_t>(general.volume));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ref2zem;
  memory_io io;
  io.files["/mem/ref"] = std::string(reinterpret_cast<const char*>(data), size);
  try {
    streams s(io, 1 << 12);  // small output blocks: block ends are crossed, runs stay cheap
    s.connect_stream(units::reference, "ref");
    cell_parameters values{};
    for (int read = 0; read < 10; ++read) {
      read_cell_values(s, units::reference, values);
      check(io.standard_error.empty());
      for (float v : values)
        check(std::isfinite(v));
      check_volume(values);
    }
  } catch (const run_ended& end) {
    check(end.status == messages::end_of_file || end.status == messages::syntax_error ||
          end.status == messages::conversion_error);
    const std::string line = report_line(end.status);
    check(io.standard_error.compare(0, line.size(), line) == 0);
  }
  return 0;
}
