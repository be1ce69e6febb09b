#include "textio/block_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace ref2zem::block_memory {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t region_size =
    (block_count * block_size + huge_page - 1) / huge_page * huge_page;
static_assert(block_count <= 32);

struct region {
  char* base = nullptr;
  bool tried = false;
  unsigned used = 0;  // bit k: block k is taken

  // Allocated at the first take and kept for the process's life: a run needs it to its end.
  bool ready() {
    if (!tried) {
      tried = true;
      base = static_cast<char*>(std::aligned_alloc(huge_page, region_size));
#if defined(MADV_HUGEPAGE)
      // Only a hint: without huge pages the region works as any other memory.
      if (base != nullptr) ::madvise(base, region_size, MADV_HUGEPAGE);
#endif
    }
    return base != nullptr;
  }
};

region& the_region() {
  static region r;
  return r;
}

}  // namespace

char* take() {
  region& r = the_region();
  if (!r.ready()) return nullptr;
  for (unsigned k = 0; k < block_count; ++k) {
    if ((r.used & (1u << k)) == 0) {
      r.used |= 1u << k;
      return r.base + k * block_size;
    }
  }
  return nullptr;
}

bool give_back(char* block) {
  region& r = the_region();
  const auto at = reinterpret_cast<std::uintptr_t>(block);
  const auto base = reinterpret_cast<std::uintptr_t>(r.base);
  if (r.base == nullptr || at < base || at >= base + block_count * block_size) return false;
  r.used &= ~(1u << ((at - base) / block_size));
  return true;
}

}  // namespace ref2zem::block_memory
