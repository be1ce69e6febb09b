// Reads the input as a reference file twice, with read_cell_values and with the item-by-item
// read_cell_values_general, ten reads each: both must give the same bits in every item, end
// with the same report line, and leave the file at the same place.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "textio/free_form.h"
#include "textio/memory_io.h"
#include "textio/streams.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct outcome {
  int status = 0;
  int reads = 0;
  std::array<float, 6> values{};
  std::string next;
  std::string report;  // the first line of the standard error
};

template <typename Reader>
outcome run(Reader reader, const std::string& input) {
  using namespace ref2zem;
  memory_io io;
  io.files["/mem/ref"] = input;
  outcome out;
  try {
    streams s(io, 1 << 12);  // small output blocks: block ends are crossed, runs stay cheap
    s.connect_stream(units::reference, "ref");
    for (; out.reads < 10; ++out.reads)
      reader(s, units::reference, std::span<float, 6>(out.values));
    std::string_view record;
    out.next = s.try_read_record(units::reference, record) == 0 ? std::string(record) : "<end>";
  } catch (const run_ended& end) {
    out.status = end.status;
  }
  out.report = io.standard_error.substr(0, io.standard_error.find('\n') + 1);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const outcome quick = run(ref2zem::read_cell_values, input);
  const outcome general = run(ref2zem::read_cell_values_general, input);
  check(quick.status == general.status);
  check(quick.reads == general.reads);
  check(std::memcmp(quick.values.data(), general.values.data(), sizeof quick.values) == 0);
  check(quick.next == general.next);
  check(quick.report == general.report);
  return 0;
}
