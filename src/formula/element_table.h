// The element symbols the formula parser recognises, their lookup, their display form and
// the order in which a parsed element list is handed back.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

#include "textio/fixed_text.h"

namespace ref2zem {

inline constexpr int element_count = 106;

/// The two-character element codes, upper case, a one-letter symbol followed by a blank.
/// Element index i (1..106) is element_table[i - 1]. The codes ascend strictly as unsigned
/// bytes, so a blank sorts before every letter ("B " before "BA").
inline constexpr std::array<std::string_view, element_count> element_table{
    "AC", "AG", "AL", "AM", "AR", "AS", "AT", "AU", "B ", "BA",  //   1- 10
    "BE", "BI", "BK", "BR", "C ", "CA", "CD", "CE", "CF", "CL",  //  11- 20
    "CM", "CO", "CR", "CS", "CU", "D ", "DY", "ER", "ES", "EU",  //  21- 30
    "F ", "FE", "FM", "FR", "GA", "GD", "GE", "H ", "HE", "HF",  //  31- 40
    "HG", "HO", "I ", "IN", "IR", "K ", "KR", "KU", "LA", "LI",  //  41- 50
    "LU", "LW", "MD", "MG", "MN", "MO", "N ", "NA", "NB", "ND",  //  51- 60
    "NE", "NI", "NO", "NP", "O ", "OS", "P ", "PA", "PB", "PD",  //  61- 70
    "PM", "PO", "PR", "PT", "PU", "RA", "RB", "RE", "RH", "RN",  //  71- 80
    "RU", "S ", "SB", "SC", "SE", "SI", "SM", "SN", "SR", "T ",  //  81- 90
    "TA", "TB", "TC", "TE", "TH", "TI", "TL", "TM", "U ", "V ",  //  91-100
    "W ", "XE", "Y ", "YB", "ZN", "ZR",                          // 101-106
};

/// The code of element index 1..106.
constexpr std::string_view element_code(int index) {
  return element_table[static_cast<std::size_t>(index - 1)];
}

/// The indices of C, H, O, N, S and P: these come first in a parsed element list, in
/// this order, and the others follow by ascending table index.
inline constexpr std::array<int, 6> priority_elements{15, 38, 65, 57, 82, 67};

/// The place of a code in element_by_code and rank_by_code: the low five bits of each
/// character, which are the same for a letter of either case, and 0 for a blank.
constexpr int code_slot(char first, char second) {
  return (first & 31) << 5 | (second & 31);
}
inline constexpr std::size_t code_slots = 32 * 32;

/// The table index of the code at each code_slot, 0 where there is none.
inline constexpr std::array<std::uint8_t, code_slots> element_by_code = [] {
  std::array<std::uint8_t, code_slots> table{};
  for (int i = 1; i <= element_count; ++i)
    table[static_cast<std::size_t>(code_slot(element_code(i)[0], element_code(i)[1]))] =
        static_cast<std::uint8_t>(i);
  return table;
}();

/// The two characters an element shows: its code with the second letter in lower case
/// ("Ca", "C "), by index 1..106; index 0 shows two blanks.
inline constexpr std::array<std::array<char, 2>, element_count + 1> display_codes = [] {
  std::array<std::array<char, 2>, element_count + 1> codes{};
  codes[0] = {blank, blank};
  for (int i = 1; i <= element_count; ++i) {
    const std::string_view code = element_code(i);
    const char second = code[1];
    codes[static_cast<std::size_t>(i)] = {
        code[0], second >= 'A' && second <= 'Z' ? static_cast<char>(second + 32) : second};
  }
  return codes;
}();

/// The place of each element index 1..106 in output order: C, H, O, N, S, P take 0 to 5,
/// the others 6 to 105 by ascending index. Index 0 has none (255).
inline constexpr std::array<std::uint8_t, element_count + 1> output_rank = [] {
  std::array<std::uint8_t, element_count + 1> ranks{};
  ranks.fill(255);
  int next = 0;
  for (const int index : priority_elements)
    ranks[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(next++);
  for (int index = 1; index <= element_count; ++index)
    if (ranks[static_cast<std::size_t>(index)] == 255)
      ranks[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(next++);
  return ranks;
}();

/// The output rank of the element at each code_slot, 255 where there is none: the parser
/// looks its symbols up here, one load a symbol.
inline constexpr std::array<std::uint8_t, code_slots> rank_by_code = [] {
  std::array<std::uint8_t, code_slots> table{};
  for (std::size_t slot = 0; slot < table.size(); ++slot)
    table[slot] = output_rank[element_by_code[slot]];
  return table;
}();

/// The table index at each output rank.
inline constexpr std::array<std::uint8_t, element_count> index_at_rank = [] {
  std::array<std::uint8_t, element_count> indices{};
  for (int index = 1; index <= element_count; ++index)
    indices[output_rank[static_cast<std::size_t>(index)]] = static_cast<std::uint8_t>(index);
  return indices;
}();

/// Counts gathered per element and handed back in output order: the output ranks of the
/// elements held form a 128-bit set, read back by trailing zeros, and each count is kept at
/// its element's rank. Against listing the elements as met and then ordering the list (by
/// the same set): the synthetic file converts in 490 against 530 ms of CPU time (least of
/// 11 runs), the real-shaped one as fast.
class element_tally {
 public:
  /// The number of elements held.
  int size() const { return size_; }
  /// True when the element of output rank 0..105 is held.
  bool holds(unsigned rank) const { return (ranks_[rank >> 6] >> (rank & 63) & 1) != 0; }
  /// Adds to the count of an element held.
  void add(unsigned rank, float count) { counts_[rank] += count; }
  /// Takes an element not held yet, with its first count.
  void enter(unsigned rank, float count) {
    ranks_[rank >> 6] |= std::uint64_t{1} << (rank & 63);
    counts_[rank] = count;
    ++size_;
  }
  /// Writes the table indices and the counts of the elements held in output order to the
  /// first size() places of both lists.
  void write_in_order(std::span<int> indices, std::span<float> counts) const {
    std::size_t next = 0;
    for (std::size_t word = 0; word < ranks_.size(); ++word) {
      for (std::uint64_t set = ranks_[word]; set != 0; set &= set - 1) {
        const std::size_t rank = word * 64 + static_cast<std::size_t>(std::countr_zero(set));
        indices[next] = index_at_rank[rank];
        counts[next] = counts_[rank];
        ++next;
      }
    }
  }

 private:
  std::array<std::uint64_t, 2> ranks_{};
  std::array<float, element_count> counts_;  // set at the ranks held
  int size_ = 0;
};

namespace element_table_checks {
constexpr bool codes_ascend() {
  for (std::string_view code : element_table)
    if (code.size() != 2) return false;
  for (std::size_t i = 1; i < element_table.size(); ++i)
    if (!(element_table[i - 1] < element_table[i])) return false;
  return true;
}
static_assert(codes_ascend(), "element codes must be two characters, strictly ascending");
}  // namespace element_table_checks

}  // namespace ref2zem
