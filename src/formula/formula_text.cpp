#include "formula/formula_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "formula/element_table.h"
#include "textio/edit_list.h"
#include "textio/field_edit.h"
#include "textio/layouts.h"
#include "textio/streams.h"

namespace ref2zem {

namespace {
constexpr std::string_view hint_lines[] = {
    " ",
    " :: Blanks must separate element fields,",
    " :: no blanks between element and index, eg P (C H3)3",
};

// The layouts the rendering writes by hand: the echo is its heading, a record break and
// the pairs; a pair is a two-character symbol field, a blank, the count in six characters
// with two decimals and a blank; the formula text is "- ", the pairs and " -".
constexpr std::size_t pair_width = 10;
static_assert(std::size(layouts::element_pair) == 4 &&
              layouts::element_pair[0].kind == edit_kind::text_field &&
              layouts::element_pair[0].width == 2 &&
              layouts::element_pair[1].kind == edit_kind::blank_skip &&
              layouts::element_pair[1].width == 1 &&
              layouts::element_pair[2].kind == edit_kind::fixed_field &&
              layouts::element_pair[2].width == 6 && layouts::element_pair[2].decimals == 2 &&
              layouts::element_pair[3].kind == edit_kind::blank_skip &&
              layouts::element_pair[3].width == 1);
static_assert(layouts::element_echo.size() == 3 &&
              layouts::element_echo[0].kind == edit_kind::literal_text &&
              layouts::element_echo[1].kind == edit_kind::record_break &&
              layouts::element_echo[2].kind == edit_kind::repeat_group &&
              layouts::element_echo[2].width >= max_rendered_elements);
static_assert(layouts::formula_text.size() == 3 &&
              layouts::formula_text[1].width == max_rendered_elements);

constexpr std::string_view opening = "- ";
constexpr std::string_view closing = " -";
static_assert(squeezed_formula::longest ==
              opening.size() + pair_width * max_rendered_elements + closing.size());

// The pair of an element at pair[0, 10).
void put_pair(char* pair, int index, float count) {
  const auto& code = display_codes[static_cast<std::size_t>(index)];
  pair[0] = code[0];
  pair[1] = code[1];
  pair[2] = blank;
  edit_fixed(pair + 3, 6, 2, count);
  pair[9] = blank;
}

// A rendered formula text starts with "-" and ends with " -", so shrinking each run of
// blanks to one keeps a blank exactly where the character before it is not a blank. Before
// every pair the squeezed text ends with a blank, and so it does after the pair: the pair
// ends with one. Writes the squeezed pair at out (up to ten characters) and returns its
// length.
std::size_t squeeze_pair(const char* pair, char* out) {
  std::size_t w = 0;
  bool after_blank = true;
  for (std::size_t i = 0; i < pair_width; ++i) {
    const char c = pair[i];
    out[w] = c;
    w += c != blank || !after_blank ? 1 : 0;
    after_blank = c == blank;
  }
  return w;
}

// The characters of each element's symbol without the blank of a one-letter symbol.
constexpr std::array<std::uint8_t, element_count + 1> symbol_widths = [] {
  std::array<std::uint8_t, element_count + 1> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i)
    widths[i] = display_codes[i][1] == blank ? 1 : 2;
  return widths;
}();

// The pair by the count field's tables into pair[0, 10) and its squeezed form at out;
// returns the position after the squeezed pair, or nullptr, with nothing written, when the
// count needs put_pair. The squeezed form is the same word as the pair's tail, stored where
// the last leading blank of its count field follows the symbol. Writes nothing past either
// pair. With every pair edited by put_pair and squeeze_pair, a conversion takes 1.26 and
// 1.37 times as long on the real-shaped input, 1.53 and 1.52 on the synthetic one (median
// of 21 rounds' ratios, two runs: make bench BENCH_SCALING=0 BENCH_OUTPUTS=null
// BENCH_VARIANT=bench/variants/pairs-by-put-pair.patch).
inline char* put_pair_by_tables(int index, float count, char* pair, char* out) {
  const auto& code = display_codes[static_cast<std::size_t>(index)];
  std::uint16_t symbol;
  std::memcpy(&symbol, code.data(), sizeof symbol);
  std::uint64_t tail = 0;
  std::size_t leading = 0;
  if (!framed_count_by_tables(count, tail, leading)) [[unlikely]]
    return nullptr;
  std::memcpy(pair, &symbol, sizeof symbol);
  std::memcpy(pair + 2, &tail, sizeof tail);
  char* const tail_at = out + symbol_widths[static_cast<std::size_t>(index)] - leading;
  std::memcpy(tail_at, &tail, sizeof tail);
  std::memcpy(out, &symbol, sizeof symbol);
  return tail_at + sizeof tail;
}
}  // namespace

squeezed_formula render_formula(streams& s, const formula_elements& formula) {
  squeezed_formula result;
  result.element_count = std::min(formula.status, max_rendered_elements);
  char* const squeezed = result.characters_.data();
  if (formula.status <= 0) {
    // No pairs: the formula text is blank, and the table line carries two blanks.
    if (formula.status == -1)
      for (std::string_view line : hint_lines)
        write_message(s, line);
    squeezed[0] = blank;
    squeezed[1] = blank;
    result.length_ = 2;
    return result;
  }
  const auto n = static_cast<std::size_t>(result.element_count);
  // The echo's two records joined for one delivery to both units: the heading, CR LF, the
  // pairs without the last pair's closing blank, CR LF. The delivery may read joined_head
  // bytes of it whatever its length.
  constexpr std::string_view heading = layouts::element_echo[0].text;
  constexpr std::size_t pairs_at = heading.size() + 2;
  char echo[std::max(pairs_at + pair_width * max_rendered_elements + 2, streams::joined_head)];
  std::memcpy(echo, heading.data(), heading.size());
  std::memcpy(echo + heading.size(), "\r\n", 2);

  std::memcpy(squeezed, opening.data(), opening.size());
  char* out = squeezed + opening.size();
  char* pair = echo + pairs_at;
  for (std::size_t i = 0; i < n; ++i, pair += pair_width) {
    if (char* const next = put_pair_by_tables(formula.indices[i], formula.counts[i], pair, out);
        next != nullptr) [[likely]] {
      out = next;
      continue;
    }
    put_pair(pair, formula.indices[i], formula.counts[i]);
    out += squeeze_pair(pair, out);
  }
  // The closing's blank falls on the blank that ends the last pair.
  *out++ = closing[1];
  result.length_ = static_cast<std::size_t>(out - squeezed);

  char* const line_end = pair - 1;
  std::memcpy(line_end, "\r\n", 2);
  const std::string_view joined(echo, static_cast<std::size_t>(line_end + 2 - echo));
  s.write_joined_records(units::console_output, units::error_log, joined, heading.size());
  return result;
}

// write_message's layout is one text field as wide as its text, so the record is the text
// itself.
static_assert(layouts::hint_line.size() == 1 &&
              layouts::hint_line[0].kind == edit_kind::text_field && layouts::hint_line[0].plain);

}  // namespace ref2zem
