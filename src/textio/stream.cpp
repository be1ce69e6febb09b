#include "textio/stream.h"

#include <algorithm>

namespace ref2zem {

namespace {

// Room past a full block for a record being built in place, so that no record of the
// program's layouts makes a block grow.
constexpr std::size_t output_headroom = 1 << 14;

}  // namespace

char* pending_bytes::grow_for(std::size_t n) {
  const std::size_t capacity = std::max({size_ + n, capacity_ * 2, block_ + output_headroom});
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
  bytes_ = std::move(bytes);
  capacity_ = capacity;
  return bytes_.get() + size_;
}

}  // namespace ref2zem
