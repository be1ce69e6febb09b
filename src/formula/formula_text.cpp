#include "formula/formula_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "textio/edit_list.h"
#include "textio/flat_edit.h"
#include "textio/layouts.h"
#include "textio/streams.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ref2zem {

namespace {
constexpr std::string_view hint_lines[] = {
    " ",
    " :: Blanks must separate element fields,",
    " :: no blanks between element and index, eg P (C H3)3",
};

// The shapes of the layouts that the rendering below relies on: the echo is its heading,
// a record break and the pairs; the formula text is a 2-character opening, the pairs and a
// 2-character closing; a pair is a flat list of two fields, ten characters in all.
constexpr edit_list pair_items = layouts::element_pair;
constexpr std::size_t pair_width = 10;
static_assert(is_flat(pair_items) && value_field_count(pair_items) == 2);
static_assert(pair_items.size() == 4 && pair_items[0].width + pair_items[1].width +
                                                pair_items[2].width + pair_items[3].width ==
                                            pair_width);
static_assert(pair_items[3].kind == edit_kind::blank_skip && pair_items[3].width == 1);
static_assert(layouts::element_echo.size() == 3 &&
              layouts::element_echo[0].kind == edit_kind::literal_text &&
              layouts::element_echo[1].kind == edit_kind::record_break &&
              layouts::element_echo[2].kind == edit_kind::repeat_group &&
              layouts::element_echo[2].width >= max_rendered_elements &&
              layouts::element_echo[2].group_items == pair_items.data());
static_assert(layouts::formula_text.size() == 3 &&
              layouts::formula_text[0].kind == edit_kind::text_field &&
              layouts::formula_text[0].width == 2 &&
              layouts::formula_text[1].kind == edit_kind::repeat_group &&
              layouts::formula_text[1].width == max_rendered_elements &&
              layouts::formula_text[1].group_items == pair_items.data() &&
              layouts::formula_text[2].kind == edit_kind::text_field &&
              layouts::formula_text[2].width == 2);

constexpr std::string_view opening = "- ";
constexpr std::string_view closing = " -";
}  // namespace

namespace {

constexpr std::size_t rendered_capacity =
    opening.size() + pair_width * max_rendered_elements + closing.size();

// The pairs are edited once, into text: "- ", the n pairs of ten characters, " -" after the
// last pair's closing blank; text holds rendered_capacity characters. The echo's second record is
// the same pairs without the opening and without the blank after the last pair. Returns the
// rendered length; caps the status.
std::size_t render_and_echo(streams& s, int& formula_status, std::span<const fixed_text<8>> symbols,
                            std::span<const float> counts, char* text) {
  formula_status = std::min(formula_status, max_rendered_elements);
  // Never more pairs than the lists hold.
  const std::size_t n =
      std::min({static_cast<std::size_t>(formula_status), symbols.size(), counts.size()});
  std::memcpy(text, opening.data(), opening.size());
  char* pair = text + opening.size();
  for (std::size_t i = 0; i < n; ++i, pair += pair_width) {
    const edit_value values[] = {edit_value::text(symbols[i].view()), edit_value::real(counts[i])};
    flat_write<layouts::element_pair>(pair, pair_width, values);
    pair[pair_width - 1] = blank;
  }
  std::memcpy(pair, closing.data(), closing.size());
  const std::string_view pairs(text + opening.size(), n == 0 ? 0 : pair_width * n - 1);
  const std::string_view heading = layouts::element_echo[0].text;
  s.write_record(units::console_output, heading);
  s.write_record(units::console_output, pairs);
  s.write_record(units::error_log, heading);
  s.write_record(units::error_log, pairs);
  return opening.size() + pair_width * n + closing.size();
}

}  // namespace

void render_formula(streams& s, int& formula_status, std::span<const fixed_text<8>> symbols,
                    std::span<const float> counts, fixed_text<255>& formula_text) {
  formula_text.clear();
  if (formula_status > 0) {
    char text[rendered_capacity];
    const std::size_t length = render_and_echo(s, formula_status, symbols, counts, text);
    formula_text.assign({text, length});
  } else if (formula_status == -1) {
    for (std::string_view line : hint_lines)
      write_message(s, line);
  }
}

namespace {

constexpr std::size_t text_capacity = fixed_text<255>::capacity;

// Eight characters at a time: a byte of a little-endian word is one character.
constexpr bool by_words = std::endian::native == std::endian::little;

inline std::uint64_t load_word(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// 0x80 in each byte of x that holds a blank, 0 in the others.
inline std::uint64_t blank_bytes(std::uint64_t x) {
  constexpr std::uint64_t low7 = 0x7f7f7f7f7f7f7f7f;
  const std::uint64_t z = x ^ 0x2020202020202020;
  return ~(((z & low7) + low7) | z | low7);
}

// The first position from i on, below n, holding a blank followed by a blank, or n. t is
// the start of the text's 255 characters, all of which may be read.
std::size_t next_double_blank(const char* t, std::size_t i, std::size_t n) {
  while (i < n) {
    if (by_words && i + 1 + sizeof(std::uint64_t) <= text_capacity) {
      const std::uint64_t both = blank_bytes(load_word(t + i)) & blank_bytes(load_word(t + i + 1));
      if (both != 0) return std::min(n, i + static_cast<std::size_t>(std::countr_zero(both)) / 8);
      i += sizeof(std::uint64_t);
    } else {
      if (t[i] == blank && t[i + 1] == blank) return i;
      ++i;
    }
  }
  return n;
}

// The first position from i on, below n, that does not hold a blank followed by a blank,
// or n.
std::size_t next_kept(const char* t, std::size_t i, std::size_t n) {
  while (i < n) {
    if (by_words && i + 1 + sizeof(std::uint64_t) <= text_capacity) {
      const std::uint64_t kept =
          ~(blank_bytes(load_word(t + i)) & blank_bytes(load_word(t + i + 1))) & 0x8080808080808080;
      if (kept != 0) return std::min(n, i + static_cast<std::size_t>(std::countr_zero(kept)) / 8);
      i += sizeof(std::uint64_t);
    } else {
      if (t[i] != blank || t[i + 1] != blank) return i;
      ++i;
    }
  }
  return n;
}

}  // namespace

int squeeze_blanks(fixed_text<255>& formula_text) {
  const std::string_view text = formula_text.trimmed();
  const std::size_t length = text.size();
  const char* const t = text.data();
  char work[text_capacity + 2 * sizeof(std::uint64_t)];
  std::size_t w = 0;
  // Every character but the last two, except a blank followed by a blank: the runs of
  // kept characters are copied whole, the runs of dropped blanks stepped over.
  const std::size_t n = length > 2 ? length - 2 : 0;
  for (std::size_t i = 0; i < n;) {
    const std::size_t j = next_double_blank(t, i, n);
    if (by_words && j - i <= 2 * sizeof(std::uint64_t) &&
        i + 2 * sizeof(std::uint64_t) <= text_capacity) {
      // The work text has room for two whole words past any run.
      const std::uint64_t first = load_word(t + i);
      const std::uint64_t second = load_word(t + i + sizeof first);
      std::memcpy(work + w, &first, sizeof first);
      std::memcpy(work + w + sizeof first, &second, sizeof second);
    } else {
      std::memcpy(work + w, t + i, j - i);
    }
    w += j - i;
    i = next_kept(t, j, n);
  }
  // The last two characters; a blank text has none, and a place before the text is blank.
  work[w] = length >= 2 ? text[length - 2] : blank;
  work[w + 1] = length >= 1 ? text[length - 1] : blank;
  formula_text.assign({work, w + 2});
  return static_cast<int>(w + 2);
}

namespace {

// The squeezed form of a pair's symbol field and its blank at squeezed[w], the blank before
// the pair already written: the field's characters that are not blanks, each blank kept only
// after one that is not; returns the new w. No branch on the characters.
std::size_t squeeze_symbol(char s0, char s1, char* squeezed, std::size_t w) {
  squeezed[w] = s0;
  w += s0 != blank ? 1 : 0;
  squeezed[w] = s1;
  w += s0 != blank || s1 != blank ? 1 : 0;
  squeezed[w] = blank;
  w += s1 != blank ? 1 : 0;
  return w;
}

// The squeezed form of one rendered pair at squeezed[w], the pair's blank included; returns
// the new w. A count field of blanks and then characters that are not blanks (every number
// and the asterisks) reduces to its characters, anything else goes character by character.
std::size_t squeeze_pair(const char* p, char* squeezed, std::size_t w) {
  constexpr std::uint64_t count_bytes = 0x0000808080808080;  // the six of the count field
  const std::uint64_t count_word = load_word(p + 3);
  const std::uint64_t blanks = blank_bytes(count_word) & count_bytes;
  const std::uint64_t others = ~blanks & count_bytes;
  const int leading = others == 0 ? 6 : std::countr_zero(others) / 8;
  if (by_words && others != 0 && (blanks >> (8 * leading)) == 0) {
    w = squeeze_symbol(p[0], p[1], squeezed, w);
    const std::uint64_t shown = load_word(p + 3 + leading);
    std::memcpy(squeezed + w, &shown, sizeof shown);
    w += static_cast<std::size_t>(6 - leading);
    squeezed[w++] = blank;
  } else {
    bool after_blank = true;
    for (std::size_t i = 0; i < pair_width; ++i) {
      const char c = p[i];
      squeezed[w] = c;
      w += c != blank || !after_blank ? 1 : 0;
      after_blank = c == blank;
    }
  }
  return w;
}

// A number of hundredths q = 100 i + f below 100000 split by one multiplication: with
// t = q * 167773 = i * 2^24 + 84 i + 167773 f, where 84 i + 167773 f stays below 2^24, the
// integer part i is t >> 24, and t's bits 16 to 23, (84 i + 167773 f) >> 16, are a key that
// tells the decimals f: 84 i stays below 84000, so the keys of f all lie below those of
// f + 1. The tables below check both at compile time.
struct hundredths_split {
  constexpr explicit hundredths_split(std::uint32_t q)
      : integer(static_cast<std::uint32_t>(std::uint64_t{q} * 167773 >> 24)),
        decimals_key(static_cast<std::uint8_t>(std::uint64_t{q} * 167773 >> 16)) {}
  std::uint32_t integer;
  std::uint8_t decimals_key;
};

// The eight characters of a pair after its symbol field, for a count whose hundredths, rounded,
// are 0 to 99999 (a count below 999.995 that shows no sign): the blank, the count field
// "iii.dd" and the pair's closing blank. The word is the sum of two table words, one for the
// integer part and one for the decimals.
struct count_tail_tables {
  // " iii." and the closing blank, the leading zeros of the integer part blank but the last.
  std::array<std::uint64_t, 1000> integer_words;
  // The count field's leading blanks for each integer part: 2, 1 or 0.
  std::array<std::uint8_t, 1000> leads;
  // The two decimals in the word's places 5 and 6, by the decimals' key (hundredths_split).
  std::array<std::uint64_t, 256> decimal_words;
  // The squeezed characters of a symbol field whose first character is not a blank, by its
  // second character: 1 when it is a blank, else 2.
  std::array<std::uint8_t, 256> symbol_lengths;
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
  // The split is exact for every integer part: t >> 24 is i from 100 i to 100 i + 99.
  for (std::uint32_t i = 0; i < 1000; ++i)
    if (hundredths_split(100 * i).integer != i || hundredths_split(100 * i + 99).integer != i)
      throw "the integer part of the split is not exact";
  // The key of 100 i + f grows with i, so the keys of f run from its key for i = 0 to its
  // key for i = 999; no key may stand for two decimals.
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
  for (std::size_t c = 0; c < 256; ++c)
    t.symbol_lengths[c] = c == static_cast<unsigned char>(blank) ? 1 : 2;
  return t;
}();

// The count times 100 rounded to an integer, an exact half to the even one (the product is
// exact in double), as a value that is below 100000 only for a count the tables edit; any
// other count (negative beyond rounding to zero, 999.995 or more, no finite value) gives a
// larger value.
inline std::uint64_t hundredths(float count) {
#if defined(__SSE2__)
  // The conversion rounds in the default rounding mode; a value out of its range gives the
  // indefinite integer, which is negative.
  const double scaled = static_cast<double>(count) * 100.0;
  return static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_set_sd(scaled)));
#else
  std::uint32_t q;
  return flat_detail::scaled_below<2, 100000>(count, q) ? q : 100000;
#endif
}

// A pair whose count the tables do not edit, or whose symbol field starts with a blank: the
// count field by the field editor, and the pair squeezed character by character at out, the
// symbol field already in place; returns the position after it.
char* squeeze_general_pair(float count, char* pair, char* out) {
  pair[2] = blank;
  flat_detail::put_fixed_field<6, 2>(pair + 3, count);
  pair[9] = blank;
  // The squeeze reads whole words of the pair and a few characters past it.
  std::memset(pair + pair_width, 0, sizeof(std::uint64_t));
  return out + squeeze_pair(pair, out, 0);
}

// The pair of the symbol and the count by the tables, into pair (its ten characters, and a
// few bytes past them) and at out in its squeezed form, the blank before it already written;
// returns the position after the squeezed pair, or nullptr, with only the symbol field written,
// when the count or the symbol needs the general way.
inline char* put_pair_by_tables(const fixed_text<8>& symbol_text, float count, char* pair,
                                char* out) {
  // The symbol field is the first two characters of the symbol.
  std::uint16_t symbol;
  std::memcpy(&symbol, symbol_text.data(), sizeof symbol);
  std::memcpy(pair, &symbol, sizeof symbol);
  const std::uint64_t q = hundredths(count);
  if (!by_words || q >= 100000 || (symbol & 0xff) == blank) [[unlikely]]
    return nullptr;
  const hundredths_split split(static_cast<std::uint32_t>(q));
  const std::uint32_t integer = split.integer;
  const std::uint64_t tail =
      count_tails.integer_words[integer] + count_tails.decimal_words[split.decimals_key];
  std::memcpy(pair + 2, &tail, sizeof tail);
  // The squeezed pair is the symbol's characters, one blank, the count's characters and the
  // closing blank: the tail stored so that its last lead blank follows the symbol's
  // characters, then the symbol over the blanks that landed before it. Table loads, where
  // comparisons would be unpredictable branches or longer.
  char* const tail_at =
      out + count_tails.symbol_lengths[static_cast<unsigned char>(symbol_text.data()[1])] -
      count_tails.leads[integer];
  std::memcpy(tail_at, &tail, sizeof tail);
  std::memcpy(out, &symbol, sizeof symbol);
  return tail_at + sizeof tail;
}

// The pairs from pair to pairs_end, once one of them has needed the general way: each by the
// tables where they take it, else the general way. Returns the position after the squeezed
// pairs. Out of line, so that the usual loop keeps nothing across a call.
[[gnu::noinline]] char* put_pairs_from(char* pair, char* pairs_end, const fixed_text<8>* symbol_at,
                                       const float* count_at, char* out) {
  for (; pair != pairs_end; pair += pair_width, ++symbol_at, ++count_at) {
    char* const next = put_pair_by_tables(*symbol_at, *count_at, pair, out);
    out = next != nullptr ? next : squeeze_general_pair(*count_at, pair, out);
  }
  return out;
}

}  // namespace

// A rendered text starts with "-" and ends with " -", so keeping a blank only where the next
// character is not a blank (the squeeze) keeps the same characters as keeping a blank only
// where the character before it is not a blank: the squeezed text is made pair by pair,
// beside the echo line. Before each pair stands a blank. A pair is the symbol field, a
// blank, the count field and a blank.
int render_squeezed_text(streams& s, int& formula_status, std::span<const fixed_text<8>> symbols,
                         std::span<const float> counts, char* squeezed) {
  if (formula_status <= 0) {
    // No pairs: the formula text is blank, and its squeezed form is its last two characters,
    // two blanks. Status -1 writes the hint lines, as render_formula does.
    if (formula_status == -1)
      for (std::string_view line : hint_lines)
        write_message(s, line);
    squeezed[0] = blank;
    squeezed[1] = blank;
    return 2;
  }
  formula_status = std::min(formula_status, max_rendered_elements);
  // Never more pairs than the lists hold.
  const std::size_t n =
      std::min({static_cast<std::size_t>(formula_status), symbols.size(), counts.size()});
  // The echo's two records joined: the heading, CR LF, the pair line, CR LF, with room for
  // the word stored past the last pair and for the delivery's first move.
  constexpr std::string_view heading = layouts::element_echo[0].text;
  constexpr std::size_t pairs_at = heading.size() + 2;
  char echo[std::max(pairs_at + pair_width * max_rendered_elements + 2 + sizeof(std::uint64_t),
                     streams::joined_head)];
  std::memcpy(echo, heading.data(), heading.size());
  std::memcpy(echo + heading.size(), "\r\n", 2);
  // The squeezed text needs room for its longest form and a word stored past it.
  static_assert(rendered_capacity + sizeof(std::uint64_t) <= squeezed_text_room);
  std::memcpy(squeezed, opening.data(), opening.size());
  char* out = squeezed + opening.size();
  char* pair = echo + pairs_at;
  const fixed_text<8>* symbol_at = symbols.data();
  const float* count_at = counts.data();
  char* const pairs_end = pair + pair_width * n;
  for (; pair != pairs_end; pair += pair_width, ++symbol_at, ++count_at) {
    char* const next = put_pair_by_tables(*symbol_at, *count_at, pair, out);
    if (next == nullptr) [[unlikely]] {
      out = put_pairs_from(pair, pairs_end, symbol_at, count_at, out);
      break;
    }
    out = next;
  }
  // The closing blank follows the pairs' blank.
  *out++ = closing[1];
  const auto w = static_cast<std::size_t>(out - squeezed);
  // The pair line ends before the last pair's blank.
  char* const line_end = n == 0 ? pairs_end : pairs_end - 1;
  std::memcpy(line_end, "\r\n", 2);
  const std::string_view joined(echo, static_cast<std::size_t>(line_end + 2 - echo));
  s.write_joined_records(units::console_output, units::error_log, joined, heading.size());
  return static_cast<int>(w);
}

int render_squeezed_formula(streams& s, int& formula_status, std::span<const fixed_text<8>> symbols,
                            std::span<const float> counts, fixed_text<255>& formula_text) {
  char squeezed[squeezed_text_room];
  const int length = render_squeezed_text(s, formula_status, symbols, counts, squeezed);
  formula_text.assign({squeezed, static_cast<std::size_t>(length)});
  return length;
}

void write_message(streams& s, std::string_view text) {
  // The layout is one text field as wide as its text, so the record is the text itself.
  static_assert(layouts::hint_line.size() == 1 &&
                layouts::hint_line[0].kind == edit_kind::text_field && layouts::hint_line[0].plain);
  s.write_record(units::diagnostics, text);
  s.write_record(units::error_log, text);
}

}  // namespace ref2zem
