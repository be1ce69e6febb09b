// Renders a parse result in one pass (render_formula) and by the reference's
// rendering then squeezing, and requires the same echo on console output and in the log,
// the same element count and formula text. The input gives the status (its first byte) and
// then, six bytes an element, its index (the first byte, taken modulo 106), a byte left
// unused and the count's 32 bits, so that any float can meet the table-driven way.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "doubles/memory_io.h"
#include "formula/element_table.h"
#include "formula/formula_text.h"
#include "reference/element_reference.h"
#include "reference/formula_reference.h"
#include "textio/streams.h"

namespace {

using namespace ref2zem;

void check(bool condition) {
  if (!condition) std::abort();
}

auto render(const formula_elements& f, bool one_pass, bool terminal) {
  memory_io io;
  io.terminal = terminal;
  streams s(io, 1 << 12);  // small blocks: quick to set up
  s.connect_stream(units::error_log, "log");
  int status = 0;
  std::string text;
  // Twice, so that the second echo joins the pending output of both units.
  for (int k = 0; k < 2; ++k) {
    if (one_pass) {
      const squeezed_formula squeezed = render_formula(s, f);
      status = squeezed.element_count;
      text = std::string(squeezed.text());
    } else {
      std::vector<reference::symbol_text> symbols;
      for (int index : f.indices)
        symbols.push_back(reference::display_symbol(index));
      fixed_text<255> rendered("left over from the last entry");
      status = f.status;
      reference::render_formula(s, status, symbols, f.counts, rendered);
      const int length = reference::squeeze_blanks(rendered);
      text = std::string(rendered.view().substr(0, static_cast<std::size_t>(length)));
    }
  }
  s.disconnect_stream(units::error_log);
  return std::tuple(io.standard_output, io.files["/mem/log"], text, status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  formula_elements f;
  f.indices.fill(1);
  f.counts.fill(1.0f);
  // -6 to 30: the error codes, no elements, and more than are rendered.
  f.status = static_cast<int>(data[0] % 37) - 6;
  std::size_t at = 1;
  for (std::size_t i = 0; i < f.indices.size() && at + 6 <= size; ++i, at += 6) {
    f.indices[i] = 1 + data[at] % element_count;
    std::uint32_t bits;
    std::memcpy(&bits, data + at + 2, sizeof bits);
    f.counts[i] = std::bit_cast<float>(bits);
  }
  for (bool terminal : {false, true})
    check(render(f, true, terminal) == render(f, false, terminal));
  return 0;
}
