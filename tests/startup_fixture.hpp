// SPDX-License-Identifier: MIT

#pragma once

// What the program's own objects must never hold, one fault at a time, as
// FAULT_* names it: code run before main, with nothing to undo after it;
// an exit handler, registered by a function that nothing calls; or
// thread-local data. gnu::used keeps the last two through link-time
// optimisation, which would otherwise drop what nothing uses.

#include <cstdio>
#include <cstdlib>

namespace startup_fixture {

#if defined(FAULT_initialiser)
struct Noisy {
  Noisy() { std::puts("before main"); }
};
const Noisy noisy;
#elif defined(FAULT_exit_handler)
void goodbye() { std::puts("after main"); }
[[gnu::used]] void register_goodbye() { std::atexit(goodbye); }
#elif defined(FAULT_thread_local)
[[gnu::used]] thread_local int per_thread = 1;
#else
#error "FAULT_initialiser, FAULT_exit_handler or FAULT_thread_local"
#endif

} // namespace startup_fixture
