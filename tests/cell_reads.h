// A cell read run in memory, for comparing the fast reads of cell lists with the general
// walk: the values (from a fixed fill, so that items left unchanged show), how the read
// ended, and where it left the file.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textio/free_form.h"
#include "textio/memory_io.h"
#include "textio/streams.h"

namespace ref2zem::testing_cells {

/// What the array holds before each read: the previous entry's values.
inline constexpr std::array<float, 6> previous_values = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f};

struct cell_read {
  int status = 0;  // 0 when the read returned
  std::array<float, 6> values = previous_values;
  std::string next;            // the record after the read, "<end>" at the end of the file
  std::string standard_error;  // its first line
};

template <typename Reader>
cell_read read_cells(Reader reader, const std::string& input) {
  memory_io io;
  io.files["/mem/ref"] = input;
  cell_read out;
  try {
    streams s(io);
    s.connect_stream(units::reference, "ref");
    reader(s, units::reference, std::span<float, 6>(out.values));
    std::string_view record;
    out.next = s.try_read_record(units::reference, record) == 0 ? std::string(record) : "<end>";
  } catch (const run_ended& end) {
    out.status = end.status;
  }
  // The report line; the call-stack listing after it differs from reader to reader.
  out.standard_error = io.standard_error.substr(0, io.standard_error.find('\n') + 1);
  return out;
}

/// The entry loop's read and the general walk give the same bits, the same end and leave
/// the file at the same record; returns the general walk's status.
inline int expect_same_cell_read(const std::string& input) {
  const cell_read quick = read_cells(read_cell_values, input);
  const cell_read general = read_cells(read_cell_values_general, input);
  EXPECT_EQ(quick.status, general.status) << ::testing::PrintToString(input);
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(quick.values[i]),
              std::bit_cast<std::uint32_t>(general.values[i]))
        << "item " << i + 1 << " of " << ::testing::PrintToString(input);
  EXPECT_EQ(quick.next, general.next) << ::testing::PrintToString(input);
  EXPECT_EQ(quick.standard_error, general.standard_error) << ::testing::PrintToString(input);
  return general.status;
}

}  // namespace ref2zem::testing_cells
