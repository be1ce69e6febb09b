#include "driver/conversion.h"

#include "driver/setup.h"

namespace ref2zem {

void convert_entries(streams& s, std::int32_t entry_number) {
  (void)entry_number;
  s.disconnect_stream(units::error_log);
  s.disconnect_stream(units::reference);
  s.stop_run();
}

void run(streams& s) {
  convert_entries(s, run_setup(s));
}

}  // namespace ref2zem
