#include "formula_reference.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "formula/element_table.h"
#include "formula/formula_text.h"
#include "textio/edit_list.h"
#include "textio/layouts.h"
#include "textio/streams.h"

namespace ref2zem::reference {

bool is_digit_or_point(char c) {
  constexpr std::string_view digits_and_point = "0123456789.";
  return digits_and_point.find(c) != std::string_view::npos;
}

void left_justify(std::span<char> text) {
  std::size_t leading = 0;
  while (leading < text.size() && text[leading] == blank)
    ++leading;
  if (leading == 0) return;
  for (std::size_t i = leading; i < text.size(); ++i)
    text[i - leading] = text[i];
  for (std::size_t i = text.size() - leading; i < text.size(); ++i)
    text[i] = blank;
}

void compact_blanks(fixed_text<80>& formula_line) {
  const std::string_view line = formula_line.view();
  fixed_text<80> compacted;
  std::size_t next = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const bool dropped = c == blank && (i + 1 == line.size() || line[i + 1] == blank ||
                                        is_digit_or_point(line[i + 1]));
    if (!dropped) compacted[next++] = c;
  }
  formula_line = compacted;
}

void parse_formula_in_place(fixed_text<80>& formula_line,
                            std::span<symbol_text, max_formula_elements> symbols,
                            std::span<float, max_formula_elements> counts, int& formula_status) {
  left_justify(formula_line.span());
  compact_blanks(formula_line);
  const formula_elements result = parse_formula(formula_line);
  formula_status = result.status;
  for (std::size_t i = 0; i < result.size(); ++i) {
    symbols[i] = display_symbol(result.indices[i]);
    counts[i] = result.counts[i];
  }
}

void render_formula(streams& s, int& formula_status, std::span<const symbol_text> symbols,
                    std::span<const float> counts, fixed_text<255>& formula_text) {
  formula_text.clear();
  if (formula_status > 0) {
    formula_status = std::min(formula_status, max_rendered_elements);
    const auto n =
        std::min({static_cast<std::size_t>(formula_status), symbols.size(), counts.size()});
    std::vector<edit_value> values = {edit_value::text("- ")};
    for (std::size_t i = 0; i < n; ++i) {
      values.push_back(edit_value::text(symbols[i].view()));
      values.push_back(edit_value::real(counts[i]));
    }
    values.push_back(edit_value::text(" -"));
    const std::span<const edit_value> pairs(values.data() + 1, 2 * n);
    edited_write(s, units::console_output, layouts::element_echo, pairs);
    edited_write(s, units::error_log, layouts::element_echo, pairs);
    edited_write(formula_text.span(), layouts::formula_text, values);
  } else if (formula_status == -1) {
    for (std::string_view line : {" ", " :: Blanks must separate element fields,",
                                  " :: no blanks between element and index, eg P (C H3)3"})
      write_message(s, line);
  }
}

int squeeze_blanks(fixed_text<255>& formula_text) {
  const std::string_view text = formula_text.view();
  const int length = trimmed_length(text);
  // Positions are 1-based; a position before the text holds a blank.
  const auto at = [&](int position) {
    return position >= 1 ? text[static_cast<std::size_t>(position - 1)] : blank;
  };
  fixed_text<255> work;
  std::size_t w = 0;
  for (int i = 1; i <= length - 2; ++i)
    if (at(i) != blank || at(i + 1) != blank) work[w++] = at(i);
  work[w] = at(length - 1);
  work[w + 1] = at(length);
  formula_text = work;
  return static_cast<int>(w + 2);
}

}  // namespace ref2zem::reference
