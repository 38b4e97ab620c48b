// SPDX-License-Identifier: MIT
//
// A program with a memory error, for the test of the memcheck check
// itself: it writes the prompt, as the program does first, then reads past
// the end of a heap block.

#include <cstddef>
#include <cstdio>
#include <cstdlib>

int main() {
  std::fputs("Enter an algebraic expression : ", stdout);
  std::fflush(stdout);
  auto* block = static_cast<volatile char*>(std::malloc(8));
  const volatile std::size_t size = 8; // hidden from the compiler's checks
  const char past = block[size];
  std::free(const_cast<char*>(block));
  return past == 'x' ? 1 : 0;
}
