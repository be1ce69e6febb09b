#include "formula/formula_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "formula/element_table.h"
#include "textio/edit_list.h"
#include "textio/flat_edit.h"
#include "textio/layouts.h"
#include "textio/streams.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#else
#include <cmath>
#endif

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

// The usual pair by tables: a count whose hundredths, rounded, are 0 to 99999 (below
// 999.995 and showing no sign) takes the eight characters after the symbol field, " iii.dd"
// and the closing blank, as the sum of two table words, and its squeezed form is the same
// word stored where its last leading blank follows the symbol. Against editing every pair
// by put_pair and squeeze_pair: 8% faster on the real-shaped input, 21% on the synthetic.

// A number of hundredths q = 100 i + f below 100000 split by one multiplication: with
// t = q * 167773 = i * 2^24 + 84 i + 167773 f, where 84 i + 167773 f stays below 2^24, the
// integer part i is t >> 24, and t's bits 16 to 23, (84 i + 167773 f) >> 16, are a key that
// tells the decimals f: 84 i stays below 84000, so the keys of f all lie below those of
// f + 1. count_tails checks both at compile time.
struct hundredths_split {
  constexpr explicit hundredths_split(std::uint32_t q)
      : integer(static_cast<std::uint32_t>(std::uint64_t{q} * 167773 >> 24)),
        decimals_key(static_cast<std::uint8_t>(std::uint64_t{q} * 167773 >> 16)) {}
  std::uint32_t integer;
  std::uint8_t decimals_key;
};

struct count_tail_tables {
  // " iii." and the closing blank, the leading zeros of the integer part blank but the last.
  std::array<std::uint64_t, 1000> integer_words;
  // The count field's leading blanks for each integer part: 2, 1 or 0.
  std::array<std::uint8_t, 1000> leads;
  // The two decimals in the word's places 5 and 6, by the decimals' key.
  std::array<std::uint64_t, 256> decimal_words;
};
constexpr count_tail_tables count_tails = [] {
  count_tail_tables t{};
  for (std::size_t n = 0; n < 1000; ++n) {
    const std::uint64_t d0 = n >= 100 ? '0' + n / 100 : blank;
    const std::uint64_t d1 = n >= 10 ? '0' + n / 10 % 10 : blank;
    const std::uint64_t d2 = '0' + n % 10;
    t.integer_words[n] = std::uint64_t{blank} | d0 << 8 | d1 << 16 | d2 << 24 |
                         std::uint64_t{'.'} << 32 | std::uint64_t{blank} << 56;
    t.leads[n] = static_cast<std::uint8_t>((n < 10 ? 1 : 0) + (n < 100 ? 1 : 0));
  }
  for (std::uint32_t i = 0; i < 1000; ++i)
    if (hundredths_split(100 * i).integer != i || hundredths_split(100 * i + 99).integer != i)
      throw "the integer part of the split is not exact";
  std::array<bool, 256> keyed{};
  for (std::uint32_t f = 0; f < 100; ++f) {
    const std::uint64_t word = std::uint64_t{'0' + f / 10} << 40 | std::uint64_t{'0' + f % 10}
                                                                       << 48;
    for (std::uint32_t key = hundredths_split(f).decimals_key;
         key <= hundredths_split(99900 + f).decimals_key; ++key) {
      if (keyed[key]) throw "a key of the split stands for two decimals";
      keyed[key] = true;
      t.decimal_words[key] = word;
    }
  }
  return t;
}();

// The count times 100 rounded to an integer, an exact half to the even one (the product is
// exact in double); 100000 or more for any count the tables do not edit (negative beyond
// rounding to zero, 999.995 or more, not finite).
inline std::uint64_t hundredths(float count) {
  const double scaled = static_cast<double>(count) * 100.0;
#if defined(__SSE2__) && defined(__x86_64__)
  // Rounds in the default mode; a value out of range gives the indefinite integer, which
  // is negative.
  return static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_set_sd(scaled)));
#else
  if (!(scaled > -1.0 && scaled < 100000.0)) return 100000;
  const double rounded = std::nearbyint(scaled);
  return rounded >= 0.0 ? static_cast<std::uint64_t>(rounded) : 100000;
#endif
}

// The characters of each element's symbol without the blank of a one-letter symbol.
constexpr std::array<std::uint8_t, element_count + 1> symbol_widths = [] {
  std::array<std::uint8_t, element_count + 1> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i)
    widths[i] = display_codes[i][1] == blank ? 1 : 2;
  return widths;
}();

// The pair by the tables into pair[0, 10) and its squeezed form at out; returns the
// position after the squeezed pair, or nullptr, with nothing written, when the count needs
// put_pair. Writes nothing past either pair.
inline char* put_pair_by_tables(int index, float count, char* pair, char* out) {
  const auto& code = display_codes[static_cast<std::size_t>(index)];
  std::uint16_t symbol;
  std::memcpy(&symbol, code.data(), sizeof symbol);
  const std::uint64_t q = hundredths(count);
  if (q >= 100000) [[unlikely]]
    return nullptr;
  std::memcpy(pair, &symbol, sizeof symbol);
  const hundredths_split split(static_cast<std::uint32_t>(q));
  const std::uint32_t integer = split.integer;
  const std::uint64_t tail =
      count_tails.integer_words[integer] + count_tails.decimal_words[split.decimals_key];
  std::memcpy(pair + 2, &tail, sizeof tail);
  char* const tail_at =
      out + symbol_widths[static_cast<std::size_t>(index)] - count_tails.leads[integer];
  std::memcpy(tail_at, &tail, sizeof tail);
  std::memcpy(out, &symbol, sizeof symbol);
  return tail_at + sizeof tail;
}
}  // namespace

squeezed_formula render_squeezed_text(streams& s, const formula_elements& formula) {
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

void write_message(streams& s, std::string_view text) {
  // The layout is one text field as wide as its text, so the record is the text itself.
  static_assert(layouts::hint_line.size() == 1 &&
                layouts::hint_line[0].kind == edit_kind::text_field && layouts::hint_line[0].plain);
  s.write_record(units::diagnostics, text);
  s.write_record(units::error_log, text);
}

}  // namespace ref2zem
