#include "textio/layouts.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "doubles/memory_io.h"
#include "reference/edit_walk.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

TEST(ElementEcho, PairsShareTheSecondRecord) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  std::vector<fixed_text<8>> symbols;
  std::vector<edit_value> values;
  std::string expected = " Chemical formula::\r\n";
  // Reserved in full so that adding symbols never moves the elements whose views go into the
  // values.
  symbols.reserve(24);
  for (int n = 0; n < 24; ++n) {
    symbols.emplace_back(n % 2 == 0 ? "Ca" : "H");
    values.push_back(edit_value::text(symbols.back().view()));
    // The sixth count is 1000.00, seven characters for a field of six, so it must turn into
    // asterisks.
    values.push_back(edit_value::real(n == 5 ? 1000.0f : static_cast<float>(n) + 0.5f));
    const std::string count =
        n == 5 ? "******" : (n + 0.5 < 10 ? "  " : " ") + std::to_string(n) + ".50";
    // A blank separates pairs but does not follow the last one.
    expected += (n % 2 == 0 ? "Ca " : "H  ") + count + (n < 23 ? " " : "");
  }
  expected += "\r\n";
  edited_write(s, units::console_output, layouts::element_echo, values);
  EXPECT_EQ(io.standard_output, expected);
  // n pairs make a record of 10n - 1 characters.
  for (std::size_t n : {1u, 2u, 23u}) {
    io.standard_output.clear();
    edited_write(s, units::console_output, layouts::element_echo, {values.data(), 2 * n});
    // The heading record takes 21 characters with its line end. For n = 2 the pairs add 19 and
    // their line end 2, 42 in all.
    EXPECT_EQ(io.standard_output.size(), 21u + 10 * n - 1 + 2) << n;
  }
}

}  // namespace
}  // namespace ref2zem
