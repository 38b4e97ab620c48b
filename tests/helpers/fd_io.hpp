// SPDX-License-Identifier: MIT

#pragma once

// Whole reads and writes on a file descriptor, and where temporary files go,
// for the tests, the fuzzers and the benchmark.

#include <string>

// Writes all of data to fd; false on failure.
bool write_all(int fd, const std::string& data);

// Reads fd to its end.
std::string read_all(int fd);

// The folder for temporary files: TMPDIR, or /tmp.
std::string temp_dir();
