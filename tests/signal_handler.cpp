// SPDX-License-Identifier: MIT
//
// Linked into a build of the program: before main, installs a handler for
// SIGUSR1 without SA_RESTART, as a preloaded library may, so that the
// signal interrupts whatever call the program waits in.

#include <csignal>

#include <signal.h>

namespace {

void ignore(int /*signal*/) {}

struct Handler {
  Handler() {
    struct sigaction action = {};
    action.sa_handler = ignore;
    sigaction(SIGUSR1, &action, nullptr);
  }
};

const Handler handler;

} // namespace
