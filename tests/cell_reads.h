// Cell reads run in memory: successive lists read from one reference file, from a fixed
// first fill so that items left unchanged show, with how the reads ended and where they
// left the file.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "doubles/memory_io.h"
#include "textio/free_form.h"
#include "textio/streams.h"

namespace ref2zem::testing_cells {

using six = std::array<float, 6>;

/// What the array holds before the first read: the previous entry's values.
inline constexpr six previous_values = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};

struct cell_read {
  int status = 0;              // 0 when every read returned
  std::vector<six> lists;      // what each read that returned gave
  std::string next;            // the record after the reads, "<end>" at the end of the file
  std::string standard_error;  // its first line
};

/// Up to reads successive reads, each handed what the one before gave; a failure ends them.
inline cell_read read_cells(const std::string& input, int reads = 1) {
  memory_io io;
  io.files["/mem/ref"] = input;
  cell_read out;
  try {
    streams s(io);
    s.connect_stream(units::reference, "ref");
    six values = previous_values;
    for (int k = 0; k < reads; ++k) {
      read_cell_values(s, units::reference, values);
      out.lists.push_back(values);
    }
    std::string_view record;
    out.next = s.try_read_record(units::reference, record) == 0 ? std::string(record) : "<end>";
  } catch (const run_ended& end) {
    out.status = end.status;
  }
  // The report line; the call-stack listing after it varies with the build.
  out.standard_error = io.standard_error.substr(0, io.standard_error.find('\n') + 1);
  return out;
}

}  // namespace ref2zem::testing_cells
