// SPDX-License-Identifier: MIT

#pragma once

// What the tests expect of the program, stated once: the longest line it
// takes, the depth of its stack, and its own words. These are the tests'
// own statements, not read from the program's sources, so that a wrong
// change there fails here.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// The brackets, each opener followed by its closer: the only bytes the
// program treats as brackets. The model, the generated inputs and the
// fuzzers all take them from here, and every other byte is ignored.
inline constexpr std::string_view pairs = "()[]{}";

inline std::string openers() {
  std::string all;
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    all += pairs[i];
  }
  return all;
}

inline std::string closers() {
  std::string all;
  for (std::size_t i = 1; i < pairs.size(); i += 2) {
    all += pairs[i];
  }
  return all;
}

// The byte c as the brackets see it: 1 for an opener, -1 for a closer, 0
// for any other byte.
inline int bracket_kind(char c) {
  const std::size_t at = pairs.find(c);
  if (at == std::string_view::npos) {
    return 0;
  }
  return at % 2 == 0 ? 1 : -1;
}

// Whether opener and closer make a pair.
inline bool pair_of(char opener, char closer) {
  const std::size_t at = pairs.find(opener);
  return at != std::string_view::npos && at % 2 == 0 && pairs[at + 1] == closer;
}

// The longest line the program takes, in bytes, not counting its line end.
inline constexpr std::size_t limit = 43;

// The most openers the bracket stack holds.
inline constexpr std::size_t depth = 30;

// Whether a line the program takes can overflow the stack: it must hold one
// opener more than the stack does. Where it cannot, no run of the program
// writes "Stack Overflow", though check, called on a longer string, still
// does; the cases and the generated inputs that nest past the stack are
// then refused as too long.
inline constexpr bool overflows_in_a_line = depth < limit;

inline const std::string prompt = "Enter an algebraic expression : ";
inline const std::string valid = "Valid expression\n";
inline const std::string invalid = "Invalid expression\n";
inline const std::string balanced = "Balanced Parentheses\n";
inline const std::string more_left =
    "Left parentheses more than right parentheses\n";
inline const std::string more_right =
    "Right parentheses are more than left parentheses\n";
inline const std::string overflow = "Stack Overflow\n";
inline const std::string underflow = "Stack Underflow\n";
inline const std::string too_long =
    "Expression too long: the limit is " + std::to_string(limit) + " bytes\n";
inline const std::string no_input = "No expression entered\n";

inline std::string mismatch(char opener, char closer) {
  return std::string("Mismatched parentheses are : ") + opener + " and " +
         closer + "\n";
}

// The C library's own words for the error, whichever library it is.
inline std::string cannot_read(int error) {
  return "Cannot read the expression: " + std::string(std::strerror(error)) +
         "\n";
}

inline std::string repeat(char c, std::size_t n) { return std::string(n, c); }

inline std::string repeat(const std::string& text, std::size_t n) {
  std::string all;
  for (std::size_t i = 0; i < n; ++i) {
    all += text;
  }
  return all;
}

// Lines measured against the limit: the longest taken, the shortest
// refused, one far past it and past any buffer of the readers (a hundred
// thousand bytes), and a million bytes, farther still, each of the one
// byte c.
inline std::string longest(char c) { return repeat(c, limit); }
inline std::string one_past(char c) { return repeat(c, limit + 1); }
inline std::string far_past(char c) { return repeat(c, 100000); }
inline std::string a_million(char c) { return repeat(c, 1000000); }
