// SPDX-License-Identifier: MIT

#pragma once

// The program's own words, as the tests expect them.

#include <cstring>
#include <string>

// The prompt ends without a line end, so the program's first output line follows it directly on
// the same line.
inline const std::string prompt = "Enter an algebraic expression : ";
inline const std::string valid = "Valid expression\n";
inline const std::string invalid = "Invalid expression\n";
inline const std::string balanced = "Balanced Parentheses\n";
inline const std::string more_left =
    "Left parentheses more than right parentheses\n";
inline const std::string more_right =
    "Right parentheses are more than left parentheses\n";
inline const std::string too_long =
    "Expression too long: the limit is 43 bytes\n";
inline const std::string no_input = "No expression entered\n";

// Builds the diagnostic from the opener left on the stack and the closer that met it, so
// mismatch('(', ']') gives "Mismatched parentheses are : ( and ]\n".
inline std::string mismatch(char opener, char closer) {
  return std::string("Mismatched parentheses are : ") + opener + " and " +
         closer + "\n";
}

// The C library's own words for the error, whichever library it is.
inline std::string cannot_read(int error) {
  // Built at run time from strerror, since the text for an error number differs between C
  // libraries.
  return "Cannot read the expression: " + std::string(std::strerror(error)) +
         "\n";
}

inline std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Joins n copies of text; repeat("ab", 3) is "ababab", and n of zero gives an empty string.
inline std::string repeat(const std::string& text, std::size_t n) {
  std::string all;
  for (std::size_t i = 0; i < n; ++i) {
    all += text;
  }
  return all;
}
