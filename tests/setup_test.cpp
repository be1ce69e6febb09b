#include "driver/setup.h"

#include <gtest/gtest.h>

#include <string>

#include "doubles/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

TEST(Prompt, IsWrittenWithoutLineEnd) {
  memory_io io;
  io.terminal = true;
  streams s(io);
  write_prompt(s, " Name of the file: ");
  EXPECT_EQ(io.standard_output, " Name of the file: ");
  write_prompt(s, " Next: ");
  EXPECT_EQ(io.standard_output, " Name of the file:  Next: ");
}

}  // namespace
}  // namespace ref2zem
