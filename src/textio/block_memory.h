// Memory for the first output blocks of a run. Fresh memory costs a page fault on its first
// use of every 4 KiB page, which for the three 1 MiB blocks of a run (console output, the
// table and the log) adds up to milliseconds; a few blocks of the usual size therefore come
// from one region that the system may back with 2 MiB pages, two faults in all.
#pragma once

#include <cstddef>

namespace ref2zem::block_memory {

/// The size of the region's blocks: an output block of 1 MiB and its headroom of 16 KiB.
inline constexpr std::size_t block_size = (std::size_t{1} << 20) + (std::size_t{1} << 14);
/// How many blocks the region holds.
inline constexpr std::size_t block_count = 3;

/// A block of block_size bytes, not initialised, or nullptr when every one is in use or the
/// region could not be had: the caller then allocates one of its own.
char* take();

/// Gives a block back: true for a block of take's, false for any other memory, which the
/// caller then frees itself.
bool give_back(char* block);

}  // namespace ref2zem::block_memory
