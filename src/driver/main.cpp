// ref2zem: converts a multiple REF file into a ZEM table file. It takes no arguments; the
// console dialogue asks for everything it needs.
#include "driver/conversion.h"
#include "textio/interrupts.h"
#include "textio/io_system.h"
#include "textio/streams.h"

int main() {
  ref2zem::install_interrupt_handlers();
  ref2zem::streams s(ref2zem::posix_io());
  ref2zem::run(s);
}
