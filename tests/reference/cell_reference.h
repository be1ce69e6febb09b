// The cell volume computed step by step for every cell, as the steps are written, with no
// terms reused: the reference the program's volume is checked against.
#pragma once

#include "cell/cell_volume.h"

namespace ref2zem::reference {

volume_result compute_cell_volume_general(const cell_parameters& p);

}  // namespace ref2zem::reference
