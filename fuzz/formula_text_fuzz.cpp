// Renders an element list in one pass (render_squeezed_formula) and by rendering then
// squeezing (render_formula, squeeze_blanks), and requires the same echo on console output
// and in the log, the same status, formula text and length. The input gives the status (its
// first byte) and then, six bytes a pair, the symbol field's two characters and the count's
// 32 bits, so that any float and any pair of characters can meet the table-driven way.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "formula/formula_text.h"
#include "textio/memory_io.h"
#include "textio/streams.h"

namespace {

using namespace ref2zem;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::size_t list_size = 30;

struct element_list {
  std::array<fixed_text<8>, list_size> symbols;
  std::array<float, list_size> counts{};
  int status = 0;
};

auto render(const element_list& list, bool one_pass, bool terminal) {
  memory_io io;
  io.terminal = terminal;
  streams s(io, 1 << 12);  // small blocks: quick to set up
  s.connect_stream(units::error_log, "log");
  int status = list.status;
  fixed_text<255> text("left over from the last entry");
  int length;
  // Twice, so that the second echo joins the pending output of both units.
  for (int k = 0; k < 2; ++k) {
    status = list.status;
    if (one_pass) {
      length = render_squeezed_formula(s, status, list.symbols, list.counts, text);
    } else {
      render_formula(s, status, list.symbols, list.counts, text);
      length = squeeze_blanks(text);
    }
  }
  s.disconnect_stream(units::error_log);
  return std::tuple(io.standard_output, io.files["/mem/log"], std::string(text.view()), length,
                    status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  element_list list;
  // -8 to 31: the error codes, no elements, and more than are rendered or held.
  list.status = static_cast<int>(data[0] % 40) - 8;
  std::size_t at = 1;
  for (std::size_t i = 0; i < list_size && at + 6 <= size; ++i, at += 6) {
    const char symbol[2] = {static_cast<char>(data[at]), static_cast<char>(data[at + 1])};
    list.symbols[i].assign({symbol, 2});
    std::uint32_t bits;
    std::memcpy(&bits, data + at + 2, sizeof bits);
    list.counts[i] = std::bit_cast<float>(bits);
  }
  for (bool terminal : {false, true})
    check(render(list, true, terminal) == render(list, false, terminal));
  return 0;
}
