// Splits the input into records through the stream layer, with read sizes taken from the
// first byte, and checks every record against a plain reference splitter: lines end at LF,
// a CR before the LF is dropped, a last line without LF counts, a line of one Ctrl-Z ends
// the data.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "textio/memory_io.h"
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
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  memory_io io;
  io.max_read = 1 + data[0] % 17;
  io.files["/mem/ref"] = content;
  std::vector<std::string> records;
  try {
    streams s(io, 1 << 12);  // small output blocks: block ends are crossed, runs stay cheap
    s.connect_stream(units::reference, "ref");
    std::string_view record;
    while (s.try_read_record(units::reference, record) == 0)
      records.emplace_back(record);
    // Once the data has ended it stays ended.
    check(s.try_read_record(units::reference, record) != 0);
  } catch (const run_ended&) {
    check(false);
  }
  check(records == reference_split(content));
  check(io.standard_error.empty());
  return 0;
}
