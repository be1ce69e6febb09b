// The in-memory file system that also keeps every write(2) call, descriptor and size, for
// tests that compare how bytes are delivered, not only what the files end up holding.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "doubles/memory_io.h"

namespace ref2zem {

class write_logging_io : public memory_io {
 public:
  long write(int fd, const char* data, std::size_t size) override {
    calls.emplace_back(fd, size);
    return memory_io::write(fd, data, size);
  }
  std::vector<std::pair<int, std::size_t>> calls;
};

}  // namespace ref2zem
