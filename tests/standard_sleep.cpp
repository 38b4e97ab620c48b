// SPDX-License-Identifier: MIT
//
// What the C++ standard library's own sleep calls on this platform, as a
// reference for the check of what the program calls: libstdc++, for one,
// inlines std::this_thread::sleep_for into a call of nanosleep.

#include <chrono>
#include <thread>

void standard_sleep() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
