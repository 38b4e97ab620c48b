// SPDX-License-Identifier: MIT

#pragma once

// Reading the one line of a run from standard input. How it is read is the
// platform's business, and the only thing here that differs by platform:
// each reader is a source of its own, chosen when the program is
// configured (BRACKET_CHECK_READER):
// - line_reader_posix.cpp, with POSIX calls, and tee(2) on Linux;
// - line_reader_standard.cpp, with the C++ standard library alone.

#include <cstddef>

constexpr std::size_t max_length = 43; // longest expression taken, in bytes

enum class Read { line, no_input, too_long, failed };

// Reads one line, without its line end (a line feed, with the carriage
// return right before it, if any: CR LF is one line end, and counts
// nothing toward the limit), into line as a zero-terminated string, and
// takes nothing of standard input past that line end, so that
// whoever reads the same input next (the shell, or the next run in a loop
// over a file) gets the rest. A line that does not fit is refused whole
// rather than cut short, since a cut line could pass as valid when its
// unread tail is not; the rest of it is read and dropped through its line
// end. On failure, errno tells why. It closes whatever it opened before it
// returns, and may be called again for the next line.
Read read_line(char (&line)[max_length + 1]);
