// The console interrupts: control-C (SIGINT), control-BREAK (SIGQUIT) and the closing of
// the window (SIGHUP, SIGTERM). Their handlers only record the event; the stream layer
// acts on it after the record being read or written, and before any end of the run.
#pragma once

#include <csignal>

namespace ref2zem {

namespace interrupt_detail {
/// The signal number of the first interrupt that has arrived, or 0.
extern volatile std::sig_atomic_t signal_number;
/// How many interrupt signals have arrived.
extern volatile std::sig_atomic_t arrivals;
}  // namespace interrupt_detail

/// The signal number of an interrupt that has arrived, or 0. Once one has arrived it stays
/// pending: acting on it ends the run.
inline int pending_interrupt() {
  return interrupt_detail::signal_number;
}

/// How many interrupt signals have arrived, so that an end of the run can tell a further
/// interrupt from the one it acts on.
inline std::sig_atomic_t interrupt_arrivals() {
  return interrupt_detail::arrivals;
}

/// Installs the handlers of SIGINT, SIGQUIT, SIGHUP and SIGTERM (without SA_RESTART, so a
/// waiting call returns at once with EINTR) and ignores SIGPIPE and SIGXFSZ, whose writes
/// then fail with their errno.
void install_interrupt_handlers();

}  // namespace ref2zem
