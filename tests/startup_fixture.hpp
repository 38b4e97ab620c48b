// SPDX-License-Identifier: MIT

#pragma once

// Code that runs before main and after it, and thread-local data: what the
// program's own objects must never hold.

#include <cstdio>

namespace startup_fixture {

struct Noisy {
  Noisy() { std::puts("before main"); }
  ~Noisy() { std::puts("after main"); }
  Noisy(const Noisy&) = delete;
  Noisy& operator=(const Noisy&) = delete;
  Noisy(Noisy&&) = delete;
  Noisy& operator=(Noisy&&) = delete;
};

const Noisy noisy;

thread_local int per_thread = 1;

} // namespace startup_fixture
