// Splits the input into records through the stream layer and checks every record against a
// plain reference splitter: lines end at LF, a CR before the LF is dropped, a last line
// without LF counts, a line of one Ctrl-Z ends the data. The input is shared by two
// streams read in an order the input chooses, so each must keep its own position. The first
// byte gives the read size, the second where the second stream's data begins, the third
// the order of the reads.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "doubles/memory_io.h"
#include "textio/streams.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> reference_split(const std::string& data) {
  std::vector<std::string> records;
  std::size_t at = 0;
  while (at < data.size()) {
    std::size_t end = data.find('\n', at);
    std::string record;
    if (end == std::string::npos) {
      record = data.substr(at);
      at = data.size();
    } else {
      record = data.substr(at, end - at);
      if (!record.empty() && record.back() == '\r') record.pop_back();
      at = end + 1;
    }
    if (record == "\x1a") break;
    records.push_back(record);
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ref2zem;
  if (size < 3) return 0;
  const std::string content(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t split = content.size() * data[1] / 256;
  const std::string first = content.substr(0, split);
  const std::string second = content.substr(split);
  memory_io io;
  io.max_read = 1 + data[0] % 17;
  io.files["/mem/a"] = first;
  io.files["/mem/b"] = second;
  std::vector<std::string> records_a, records_b;
  try {
    streams s(io, 1 << 12);  // small output blocks: block ends are crossed, runs stay cheap
    s.connect_stream(units::reference, "a");
    s.connect_stream(5, "b");
    bool a_ended = false, b_ended = false;
    unsigned order = data[2] | 1u << 8;
    std::string_view record;
    while (!a_ended || !b_ended) {
      // The order's bits, then alternating once they are used up.
      const bool read_a = b_ended || (!a_ended && (order & 1) != 0);
      order = order > 1 ? order >> 1 : order ^ 1;
      if (read_a) {
        if (s.try_read_record(units::reference, record) == 0)
          records_a.emplace_back(record);
        else
          a_ended = true;
      } else {
        if (s.try_read_record(5, record) == 0)
          records_b.emplace_back(record);
        else
          b_ended = true;
      }
    }
    // Once the data has ended it stays ended.
    check(s.try_read_record(units::reference, record) != 0);
    check(s.try_read_record(5, record) != 0);
  } catch (const run_ended&) {
    check(false);
  }
  check(records_a == reference_split(first));
  check(records_b == reference_split(second));
  check(io.standard_error.empty());
  return 0;
}
