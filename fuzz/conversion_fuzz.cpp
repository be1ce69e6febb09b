// Runs the whole conversion in memory on the input as the reference file. The run must end
// normally or through one of the stated reports, and the table must hold one complete line
// per converted entry, numbered from 1, each with the fixed part of its layout.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doubles/memory_io.h"
#include "driver/conversion.h"
#include "textio/streams.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool is_number_field(const std::string& field) {
  // Right-justified fixed-point text, or asterisks, or Infinity / NaN.
  for (char c : field)
    if (!std::strchr(" 0123456789.-*InfityaN", c)) return false;
  return true;
}

// The fixed part of a table line: the entry number, "0", the six cell values, the volume and
// the element count, each between quotes and separators.
void check_table_line(const std::string& line, int entry) {
  const int widths[] = {7, 1, 9, 9, 9, 7, 7, 7, 12, 4};
  std::size_t at = 0;
  for (int field = 0; field < 10; ++field) {
    check(line.compare(at, 1, "\"") == 0);
    const std::string text = line.substr(at + 1, static_cast<std::size_t>(widths[field]));
    check(text.size() == static_cast<std::size_t>(widths[field]));
    if (field == 0) {
      char id[16];
      std::snprintf(id, sizeof id, "%7d", entry);
      check(text == (entry > 9999999 ? "*******" : id));
    } else if (field == 1) {
      check(text == "0");
    } else if (field == 9) {
      check(text[0] == ' ' && text[3] == ' ');
      const int count = std::atoi(text.c_str());
      check(count >= -6 && count <= 24);
    } else {
      check(is_number_field(text));
    }
    at += 1 + static_cast<std::size_t>(widths[field]) + 1;
    check(line.compare(at, 1, ";") == 0);
    ++at;
  }
  check(line.compare(at, 1, "\"") == 0);
  check(line.size() >= 110 && line.back() == '"');
}

// One conversion of the input in memory, its reads at most max_read bytes each.
struct conversion_run {
  int status = -1;
  ref2zem::memory_io io;
};

void convert(conversion_run& r, const std::uint8_t* data, std::size_t size, std::size_t max_read) {
  using namespace ref2zem;
  r.io.standard_input = "fuzzing\n1\n";
  r.io.files["/mem/fuzzing.ref"] = std::string(reinterpret_cast<const char*>(data), size);
  r.io.max_read = max_read;
  try {
    streams s(r.io, 1 << 12);  // small output blocks: block ends are crossed, runs stay cheap
    run(s);
  } catch (const run_ended& end) {
    r.status = end.status;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ref2zem;
  conversion_run whole;
  convert(whole, data, size, std::size_t{1} << 16);
  // The same input read a few bytes at a time: every record, and the title held while the
  // rest of its entry is read, then crosses the reads' ends, and the outputs must not change.
  conversion_run pieces;
  convert(pieces, data, size, 1 + size % 13);
  check(pieces.status == whole.status);
  // A report's traceback names the code addresses of the read that met the fault, which
  // may be another path of the reader; the report's text before it must be the same.
  const auto report = [](const std::string& err) { return err.substr(0, err.find("Image ")); };
  check(report(pieces.io.standard_error) == report(whole.io.standard_error));
  check(pieces.io.standard_output == whole.io.standard_output);
  check(pieces.io.files == whole.io.files);

  const int status = whole.status;
  memory_io& io = whole.io;
  const std::string& err = io.standard_error;
  if (status == 0) {
    check(err.empty());
  } else if (status == 3) {
    check(err.rfind("\r\nrun-time error M6201: MATH\r\n- ", 0) == 0);
  } else {
    check(status == 24 || status == 59 || status == 64);
    check(err.rfind("pelvan: severe (" + std::to_string(status) + "): ", 0) == 0);
    check(err.find(", unit 25, file /mem/fuzzing.ref\r\n") != std::string::npos);
  }
  check(io.open_descriptors() == 0);
  const std::string& table = io.files["/mem/fuzzing.txt"];
  check(table.empty() || table.size() >= 2);
  check(table.empty() || table.compare(table.size() - 2, 2, "\r\n") == 0);
  int entry = 0;
  for (std::size_t at = 0; at < table.size();) {
    // A title or descriptor may hold CR and anything else, but never LF.
    const std::size_t end = table.find('\n', at);
    check(end != std::string::npos && end > at && table[end - 1] == '\r');
    check_table_line(table.substr(at, end - 1 - at), ++entry);
    at = end + 1;
  }
  const std::string& log = io.files["/mem/fuzzing.err"];
  check(log.empty() || log.compare(log.size() - 2, 2, "\r\n") == 0);
  return 0;
}
