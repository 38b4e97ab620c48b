// SPDX-License-Identifier: MIT
//
// The dialogue: prompt, read exactly one line, check it, write the verdict.
// How the line is read depends on the platform: see line_reader.hpp.

#include "bracket_checker.hpp"
#include "bracket_stack.hpp"
#include "line_reader.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Once the stack has refused an opener, check can no longer tell a line
// whose every bracket is closed from one with openers left, and says the
// latter of both (bracket_checker.hpp). That takes a refused opener and
// its closer beyond as many pairs as the stack holds: no line taken may
// hold so many brackets, so that every diagnostic the program writes is
// true.
static_assert(max_length < 2 * static_cast<std::size_t>(stack_capacity + 1),
              "a line this long could get a false diagnostic: keep the "
              "limit (max_length) below twice the stack's capacity plus "
              "one, by a lower limit or a deeper stack");

int main() {
  std::fputs("Enter an algebraic expression : ", stdout);
  // The line may be read below stdio, which then flushes nothing before the
  // wait; and whoever drives this program through a pipe waits for the
  // prompt before sending the line.
  std::fflush(stdout);

  char line[max_length + 1];
  int status = 2; // nothing more can be read: no input, or a failure
  switch (read_line(line)) {
  case Read::line:
    std::puts(check(line) == 1 ? "Valid expression" : "Invalid expression");
    status = 0;
    break;
  case Read::no_input:
    std::puts("No expression entered");
    break;
  case Read::too_long:
    // Refused, and dropped through its line end: the next line is there
    // for the next run.
    std::printf("Expression too long: the limit is %d bytes\n",
                static_cast<int>(max_length));
    status = 3;
    break;
  case Read::failed:
    std::printf("Cannot read the expression: %s\n", std::strerror(errno));
    break;
  }

  // A verdict that never reached its reader is no success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return 2;
  }
  return status;
}
