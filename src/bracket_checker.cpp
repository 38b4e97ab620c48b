// SPDX-License-Identifier: MIT

#include "bracket_checker.hpp"

#include "bracket_stack.hpp"

#include <cstdio>

std::int32_t match(char opener, char closer) {
  if (opener == '[' && closer == ']') {
    return 1;
  }
  if (opener == '{' && closer == '}') {
    return 1;
  }
  if (opener == '(' && closer == ')') {
    return 1;
  }
  return 0;
}

std::int32_t check(const char* expression) {
  // An opener that the full stack refuses is still open: count it, so that
  // the closers that come while any is open close those, not the openers
  // below them. Their kinds were not kept, so no mismatch is named for them.
  std::int32_t refused_open = 0;
  // However the closers fall, a refused opener was never matched by kind,
  // so the expression can never pass as balanced.
  bool refused = false;

  for (const char* p = expression; *p != '\0'; ++p) {
    const char c = *p;
    switch (c) {
    case '(':
    case '{':
    case '[': {
      const std::int32_t below = top;
      push(c);
      if (top == below) { // the stack was full and refused it
        ++refused_open;
        refused = true;
      }
      break;
    }
    case ')':
    case '}':
    case ']': {
      if (refused_open > 0) {
        --refused_open;
        break;
      }
      if (top == -1) {
        std::fputs("Right parentheses are more than left parentheses\n",
                   stdout);
        return 0;
      }
      const auto opener = static_cast<char>(pop());
      if (match(opener, c) == 0) {
        std::fputs("Mismatched parentheses are : ", stdout);
        // The bytes of printf("%c and %c\n", opener, c), without the cost of
        // printf: its formatting code alone adds up to a tenth to the memory
        // that a run touches.
        const char pair[] = {opener, ' ', 'a', 'n', 'd', ' ', c, '\n', '\0'};
        std::fputs(pair, stdout);
        return 0;
      }
      break;
    }
    default:
      break;
    }
  }

  if (top == -1 && !refused) {
    std::fputs("Balanced Parentheses\n", stdout);
    return 1;
  }
  std::fputs("Left parentheses more than right parentheses\n", stdout);
  return 0;
}
