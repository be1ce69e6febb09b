#include "textio/block_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "textio/memory_io.h"
#include "textio/streams.h"

namespace ref2zem {
namespace {

// The region's blocks: distinct, whole, given back and taken again; other memory is left to
// its owner. Blocks of other streams objects may be in use while the test runs, so it takes
// what is free and checks only what it took.
TEST(BlockMemory, BlocksAreDistinctWholeAndReturnedForReuse) {
  std::vector<char*> taken;
  while (char* block = block_memory::take())
    taken.push_back(block);
  ASSERT_LE(taken.size(), block_memory::block_count);
  std::vector<char*> sorted = taken;
  std::sort(sorted.begin(), sorted.end(), std::less<>());
  for (std::size_t k = 1; k < sorted.size(); ++k)
    EXPECT_GE(sorted[k] - sorted[k - 1], static_cast<std::ptrdiff_t>(block_memory::block_size));
  for (std::size_t k = 0; k < taken.size(); ++k)
    std::memset(taken[k], static_cast<int>('a' + k), block_memory::block_size);
  for (std::size_t k = 0; k < taken.size(); ++k) {
    EXPECT_EQ(taken[k][0], static_cast<char>('a' + k));
    EXPECT_EQ(taken[k][block_memory::block_size - 1], static_cast<char>('a' + k));
  }
  char other[16];
  EXPECT_FALSE(block_memory::give_back(other));
  EXPECT_FALSE(block_memory::give_back(nullptr));
  for (char* block : taken)
    EXPECT_TRUE(block_memory::give_back(block));
  if (!taken.empty()) {
    char* again = block_memory::take();
    EXPECT_NE(std::find(taken.begin(), taken.end(), again), taken.end());
    EXPECT_TRUE(block_memory::give_back(again));
  }
}

// More streams of the usual block size than the region has blocks: the others take memory
// of their own, and every table still holds what was written to it.
TEST(BlockMemory, StreamsBeyondTheRegionHaveBlocksOfTheirOwn) {
  memory_io io;
  {
    streams s(io);
    for (int unit = 30; unit < 30 + 5; ++unit)
      s.connect_stream(unit, std::string("t").append(std::to_string(unit)));
    for (int round = 0; round < 3; ++round)
      for (int unit = 30; unit < 30 + 5; ++unit)
        s.write_record(unit, "record " + std::to_string(round) + " of " + std::to_string(unit));
    for (int unit = 30; unit < 30 + 5; ++unit)
      s.disconnect_stream(unit);
  }
  for (int unit = 30; unit < 30 + 5; ++unit) {
    const std::string u = std::to_string(unit);
    EXPECT_EQ(io.files["/mem/t" + u],
              "record 0 of " + u + "\r\nrecord 1 of " + u + "\r\nrecord 2 of " + u + "\r\n");
  }
}

}  // namespace
}  // namespace ref2zem
