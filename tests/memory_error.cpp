// SPDX-License-Identifier: MIT
//
// A program with a memory error, for the test of the memcheck check
// itself: it writes the prompt, as the program does first, then reads past
// the end of a heap block.

#include <cstdio>
#include <cstdlib>

int main(int argc, char** /*argv*/) {
  std::fputs("Enter an algebraic expression : ", stdout);
  std::fflush(stdout);
  auto* block = static_cast<char*>(std::calloc(8, 1));
  if (block == nullptr) {
    return 2;
  }
  // One past its end: argc is 1, which no compiler or linter can know.
  const char past = block[argc + 7];
  std::free(block);
  return past == 'x' ? 1 : 0;
}
