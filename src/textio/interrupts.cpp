#include "textio/interrupts.h"

#include <initializer_list>

namespace ref2zem {

namespace interrupt_detail {
volatile std::sig_atomic_t signal_number = 0;
volatile std::sig_atomic_t arrivals = 0;
}  // namespace interrupt_detail

namespace {

extern "C" void record_interrupt(int signal_number) {
  if (interrupt_detail::signal_number == 0) interrupt_detail::signal_number = signal_number;
  interrupt_detail::arrivals = interrupt_detail::arrivals + 1;
}

}  // namespace

void install_interrupt_handlers() {
  struct sigaction action {};
  action.sa_handler = record_interrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns at once with EINTR
  for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
    sigaction(signal_number, &action, nullptr);
  // A write to a pipe whose reader has gone, or past a file-size limit, then fails with its
  // errno (EPIPE, EFBIG) and is reported as the write failure of its stream.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace ref2zem
