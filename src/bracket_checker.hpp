// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

// Scans the zero-terminated expression once, using the process-wide bracket
// stack, and writes one diagnostic line saying why it passes or fails.
// Returns 1 when its brackets are balanced and properly nested, 0 otherwise.
// An opener that the full stack refuses writes "Stack Overflow" and is
// still open, but its kind is lost, so the expression never passes: where
// every opener is then closed with no fault seen, the line is "Left
// parentheses more than right parentheses", though the counts agree, as
// none of the four lines fits. That takes more than twice as many brackets
// as the stack holds, more than any line that the program takes holds: the
// build refuses a limit that would let one in (console_driver.cpp).
std::int32_t check(const char* expression);

// 1 when opener and closer form one of the pairs [] {} (), 0 otherwise.
std::int32_t match(char opener, char closer);
