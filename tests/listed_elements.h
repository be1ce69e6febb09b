// The element table written out by hand, for the tests of the table and of the lookups to
// compare with.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

namespace ref2zem::listed {

// The 106 codes in index order, written out, with the display form of each.
struct listed_element {
  std::string_view code;
  std::string_view display;
};
// clang-format off
constexpr listed_element listed_elements[] = {
    {"AC", "Ac"}, {"AG", "Ag"}, {"AL", "Al"}, {"AM", "Am"}, {"AR", "Ar"},  // 1-5
    {"AS", "As"}, {"AT", "At"}, {"AU", "Au"}, {"B ", "B"}, {"BA", "Ba"},  // 6-10
    {"BE", "Be"}, {"BI", "Bi"}, {"BK", "Bk"}, {"BR", "Br"}, {"C ", "C"},  // 11-15
    {"CA", "Ca"}, {"CD", "Cd"}, {"CE", "Ce"}, {"CF", "Cf"}, {"CL", "Cl"},  // 16-20
    {"CM", "Cm"}, {"CO", "Co"}, {"CR", "Cr"}, {"CS", "Cs"}, {"CU", "Cu"},  // 21-25
    {"D ", "D"}, {"DY", "Dy"}, {"ER", "Er"}, {"ES", "Es"}, {"EU", "Eu"},  // 26-30
    {"F ", "F"}, {"FE", "Fe"}, {"FM", "Fm"}, {"FR", "Fr"}, {"GA", "Ga"},  // 31-35
    {"GD", "Gd"}, {"GE", "Ge"}, {"H ", "H"}, {"HE", "He"}, {"HF", "Hf"},  // 36-40
    {"HG", "Hg"}, {"HO", "Ho"}, {"I ", "I"}, {"IN", "In"}, {"IR", "Ir"},  // 41-45
    {"K ", "K"}, {"KR", "Kr"}, {"KU", "Ku"}, {"LA", "La"}, {"LI", "Li"},  // 46-50
    {"LU", "Lu"}, {"LW", "Lw"}, {"MD", "Md"}, {"MG", "Mg"}, {"MN", "Mn"},  // 51-55
    {"MO", "Mo"}, {"N ", "N"}, {"NA", "Na"}, {"NB", "Nb"}, {"ND", "Nd"},  // 56-60
    {"NE", "Ne"}, {"NI", "Ni"}, {"NO", "No"}, {"NP", "Np"}, {"O ", "O"},  // 61-65
    {"OS", "Os"}, {"P ", "P"}, {"PA", "Pa"}, {"PB", "Pb"}, {"PD", "Pd"},  // 66-70
    {"PM", "Pm"}, {"PO", "Po"}, {"PR", "Pr"}, {"PT", "Pt"}, {"PU", "Pu"},  // 71-75
    {"RA", "Ra"}, {"RB", "Rb"}, {"RE", "Re"}, {"RH", "Rh"}, {"RN", "Rn"},  // 76-80
    {"RU", "Ru"}, {"S ", "S"}, {"SB", "Sb"}, {"SC", "Sc"}, {"SE", "Se"},  // 81-85
    {"SI", "Si"}, {"SM", "Sm"}, {"SN", "Sn"}, {"SR", "Sr"}, {"T ", "T"},  // 86-90
    {"TA", "Ta"}, {"TB", "Tb"}, {"TC", "Tc"}, {"TE", "Te"}, {"TH", "Th"},  // 91-95
    {"TI", "Ti"}, {"TL", "Tl"}, {"TM", "Tm"}, {"U ", "U"}, {"V ", "V"},  // 96-100
    {"W ", "W"}, {"XE", "Xe"}, {"Y ", "Y"}, {"YB", "Yb"}, {"ZN", "Zn"},  // 101-105
    {"ZR", "Zr"},  // 106-106
};
// clang-format on
static_assert(std::size(listed_elements) == 106);

/// The index of a code in the list, 0 for one that is not listed.
inline int listed_index(std::string_view code) {
  for (std::size_t i = 0; i < std::size(listed_elements); ++i)
    if (listed_elements[i].code == code) return static_cast<int>(i) + 1;
  return 0;
}

}  // namespace ref2zem::listed
