// SPDX-License-Identifier: MIT
//
// A call that is POSIX's, not the C or C++ standard library's: the check
// of what the standard reader calls must reject an object that makes it,
// even where the C library inlines it.

#include <cstdio>

int fixture_next_char() { return getc_unlocked(stdin); }
