// SPDX-License-Identifier: MIT
//
// Linked into a build of the program with -Wl,--wrap=read: every read of a
// descriptor other than standard input ends at once, as if the private copy
// that the pipe look-ahead reads back had come up short.

#include <cstddef>

#include <sys/types.h>
#include <unistd.h>

// The linker's names for the wrapped and the real read.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" ssize_t __real_read(int fd, void* buf, std::size_t size);

extern "C" ssize_t __wrap_read(int fd, void* buf, std::size_t size) {
  if (fd != STDIN_FILENO) {
    return 0;
  }
  return __real_read(fd, buf, size);
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
