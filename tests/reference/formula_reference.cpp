/*
 * Turns a formula line into elements and counts, then echoes them and renders them as text, one
 * plain operation per step. parse_formula_in_place drives the parse: it cleans the line, has
 * character_reader consume it from right to left, and hands out the sorted findings as symbols and
 * counts. One status runs through the stage: positive is the number of distinct elements, 0 an
 * empty formula, negative the rule that was broken. render_formula takes that status with the
 * symbols and counts, and squeeze_blanks works on the text it leaves.
 */
#include "formula_reference.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "formula/element_table.h"
#include "formula/formula_text.h"
#include "reference/edit_walk.h"
#include "reference/element_reference.h"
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
  // The copy must run forwards: each character lands left of its source, so no unread one is
  // overwritten. For an all-blank text this loop does nothing and the next one rewrites the
  // blanks.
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
    // Looking one character ahead in the original line is enough, since only the last blank of a
    // run can survive: "C 6 H 12" becomes "C6 H12".
    const bool dropped = c == blank && (i + 1 == line.size() || line[i + 1] == blank ||
                                        is_digit_or_point(line[i + 1]));
    if (!dropped) compacted[next++] = c;
  }
  formula_line = compacted;
}

namespace {

// Ten to the power e correctly rounded to binary32, as the C library reads "1e<e>":
// infinite from e = 39, zero from e = -46.
float power_of_ten(int e) {
  // Built once, on the first call. A line of 80 characters keeps the exponents within -100 to 100;
  // at() throws for one beyond.
  static const std::array<float, 201> powers = [] {
    std::array<float, 201> table{};
    for (int k = -100; k <= 100; ++k)
      table[static_cast<std::size_t>(k + 100)] =
          std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
    return table;
  }();
  return powers.at(static_cast<std::size_t>(e + 100));
}

// The reading state: the line is read from its right end, so a count comes before the
// symbol or group it belongs to; elements are listed as first met.
struct character_reader {
  float count = 1.0f;
  int count_length = 0;            // characters of the count being read, its point included
  int point_place = 0;             // count_length right after its point, 0 before one
  std::string symbol;              // the letters read, upper case, leftmost first
  std::vector<float> multipliers;  // outermost group first
  char previous = 0;               // the character read last (right of this one)
  char previous_nonblank = 0;      // the last character read that is not a blank
  std::vector<int> indices;
  std::vector<float> counts;

  // Books the finished symbol with its count times the multipliers of all open groups. A repeated
  // element adds to its first entry, so the limit of 30 concerns distinct elements. The count then
  // returns to 1, the value for a symbol written without one.
  int complete_symbol() {
    const int index = find_element(symbol.size() == 1 ? symbol + ' ' : symbol);
    if (index == 0) return -3;
    float contribution = count;
    for (const float multiplier : multipliers)
      contribution *= multiplier;
    const auto found = std::find(indices.begin(), indices.end(), index);
    if (found != indices.end()) {
      counts[static_cast<std::size_t>(found - indices.begin())] += contribution;
    } else {
      if (indices.size() == 30) return -6;
      indices.push_back(index);
      counts.push_back(contribution);
    }
    count = 1.0f;
    symbol.clear();
    return 0;
  }

  // A count may not end right before a symbol or a "(".
  int start_count() {
    if (!symbol.empty() || previous == '(') return -1;
    count = 0.0f;
    return 0;
  }

  // For "12.5" the 5 gives count 5, the point scales it to 0.5 and sets point_place to 2, then the
  // 2 adds 2 * 10^0 and the 1 adds 1 * 10^1.
  int read_one(char c) {
    if (c >= '0' && c <= '9') {
      if (count_length == 0 && start_count() != 0) return -1;
      count += static_cast<float>(c - '0') * power_of_ten(count_length - point_place);
      ++count_length;
    } else if (c == '.') {
      if (point_place > 0) return -5;
      if (count_length == 0 && start_count() != 0) return -1;
      count *= power_of_ten(-count_length);
      point_place = ++count_length;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      if (previous == '(') return -1;
      if (symbol.size() == 2) return -3;
      // Clearing bit 0x20 makes an ASCII letter upper case. Inserting in front restores the order,
      // as the "a" of "Ca" is read first.
      symbol.insert(symbol.begin(), static_cast<char>(c & ~0x20));
      // Only the length state is reset; count itself must last until complete_symbol uses it.
      count_length = 0;
      point_place = 0;
    } else if (c == ' ') {
      if (!symbol.empty()) return complete_symbol();
    } else if (c == '(') {
      if (count_length > 0) return -1;
      if (previous_nonblank == ')') return -1;  // an empty group
      if (!symbol.empty())
        if (const int fault = complete_symbol(); fault != 0) return fault;
      if (multipliers.empty()) return -4;
      multipliers.pop_back();
    } else if (c == ')') {
      if (!symbol.empty() || previous == '(') return -1;
      count_length = 0;
      point_place = 0;
      if (multipliers.size() == 24) return -4;
      // The count read to the right of the ")" becomes the group's multiplier, 1 when none was
      // written.
      multipliers.push_back(count);
      count = 1.0f;
    } else {
      return -2;
    }
    return 0;
  }

  int read(std::string_view line) {
    for (std::size_t i = line.size(); i-- > 0;) {
      if (const int fault = read_one(line[i]); fault != 0) return fault;
      previous = line[i];
      if (line[i] != ' ') previous_nonblank = line[i];
    }
    // A ")" whose "(" never came leaves its multiplier behind. The leftmost symbol has no blank
    // before it to complete it, so that is done here.
    if (!multipliers.empty()) return -4;
    if (!symbol.empty()) return complete_symbol();
    return 0;
  }
};

// C, H, O, N, S, P first in that order, then the others by table index.
int output_place(int index) {
  // Places 0 to 5 belong to the priority elements; the others start at 7, so the two sets cannot
  // mix.
  const auto* p = std::find(priority_elements.begin(), priority_elements.end(), index);
  return p != priority_elements.end() ? static_cast<int>(p - priority_elements.begin()) : 6 + index;
}

}  // namespace

formula_elements read_compacted_formula(const fixed_text<80>& compacted_line) {
  character_reader reader;
  formula_elements result;
  result.status = reader.read(compacted_line.trimmed());
  if (result.status != 0) return result;
  std::vector<std::size_t> order(reader.indices.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return output_place(reader.indices[a]) < output_place(reader.indices[b]);
  });
  for (std::size_t i = 0; i < order.size(); ++i) {
    result.indices[i] = reader.indices[order[i]];
    result.counts[i] = reader.counts[order[i]];
  }
  result.status = static_cast<int>(order.size());
  return result;
}

void parse_formula_in_place(fixed_text<80>& formula_line,
                            std::span<symbol_text, max_formula_elements> symbols,
                            std::span<float, max_formula_elements> counts, int& formula_status) {
  left_justify(formula_line.span());
  compact_blanks(formula_line);
  const formula_elements result = read_compacted_formula(formula_line);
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
    // The cap is written back to the caller's status, while n also stays within both spans.
    formula_status = std::min(formula_status, max_rendered_elements);
    const auto n =
        std::min({static_cast<std::size_t>(formula_status), symbols.size(), counts.size()});
    std::vector<edit_value> values = {edit_value::text("- ")};
    for (std::size_t i = 0; i < n; ++i) {
      values.push_back(edit_value::text(symbols[i].view()));
      values.push_back(edit_value::real(counts[i]));
    }
    values.push_back(edit_value::text(" -"));
    // Taken after the last push_back, which could move the storage. It leaves out the opening "- "
    // and closing " -", which only the text layout takes.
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
  // The last two characters are copied after the loop. With length 0 or 1 the positions below 1
  // read as blanks, so "x" becomes " x" and the result is never shorter than 2.
  for (int i = 1; i <= length - 2; ++i)
    if (at(i) != blank || at(i + 1) != blank) work[w++] = at(i);
  work[w] = at(length - 1);
  work[w + 1] = at(length);
  formula_text = work;
  return static_cast<int>(w + 2);
}

}  // namespace ref2zem::reference
