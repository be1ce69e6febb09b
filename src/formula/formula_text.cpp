#include "formula/formula_text.h"

#include <algorithm>
#include <cstddef>

#include "textio/edit_list.h"
#include "textio/layouts.h"
#include "textio/streams.h"

namespace ref2zem {

namespace {
constexpr std::string_view hint_lines[] = {
    " ",
    " :: Blanks must separate element fields,",
    " :: no blanks between element and index, eg P (C H3)3",
};
}  // namespace

void render_formula(streams& s, int& formula_status, std::span<const fixed_text<8>> symbols,
                    std::span<const float> counts, fixed_text<255>& formula_text) {
  formula_text.clear();
  if (formula_status > 0) {
    formula_status = std::min(formula_status, max_rendered_elements);
    // Never more pairs than the lists hold.
    const std::size_t n =
        std::min({static_cast<std::size_t>(formula_status), symbols.size(), counts.size()});
    // "- ", the pairs, " -": the echo takes the pairs alone.
    edit_value values[2 * max_rendered_elements + 2];
    values[0] = edit_value::text("- ");
    for (std::size_t i = 0; i < n; ++i) {
      values[1 + 2 * i] = edit_value::text(symbols[i].view());
      values[2 + 2 * i] = edit_value::real(counts[i]);
    }
    values[1 + 2 * n] = edit_value::text(" -");
    const std::span<const edit_value> pairs(values + 1, 2 * n);
    edited_write(s, units::console_output, layouts::element_echo, pairs);
    edited_write(s, units::error_log, layouts::element_echo, pairs);
    edited_write(formula_text.span(), layouts::formula_text, {values, 2 * n + 2});
  } else if (formula_status == -1) {
    for (std::string_view line : hint_lines)
      write_message(s, line);
  }
}

int squeeze_blanks(fixed_text<255>& formula_text) {
  const int length = trimmed_length(formula_text.view());
  // A position outside the text (the blank text has no closing characters) counts as blank.
  auto at = [&](int position) { return position >= 1 ? formula_text[position - 1] : blank; };
  fixed_text<255> work;
  int w = 0;
  for (int i = 1; i <= length - 2; ++i)
    if (at(i) != blank || at(i + 1) != blank) work[w++] = at(i);
  work[w] = at(length - 1);
  work[w + 1] = at(length);
  formula_text = work;
  return w + 2;
}

void write_message(streams& s, std::string_view text) {
  const edit_value value = edit_value::text(text);
  edited_write(s, units::diagnostics, layouts::hint_line, {&value, 1});
  edited_write(s, units::error_log, layouts::hint_line, {&value, 1});
}

}  // namespace ref2zem
