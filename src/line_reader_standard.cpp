// SPDX-License-Identifier: MIT
//
// Reading the line with the C++ standard library alone, for a platform
// without POSIX (Windows). Standard input is unbuffered, so that each
// character is read on its own and none past the line end is taken; an
// overlong line is therefore dropped a byte at a time, a read per byte.
// Standard input keeps the platform's mode: in text mode (Windows) the C
// runtime gives CR LF as LF, and takes Ctrl-Z as the end of input. Either
// way one CR right before the LF that ends the line belongs to the line
// end, as in the other readers, and any other CR to the line, so a file
// gives one result on every platform.

#include "line_reader.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Whether the C runtime has already taken the CR of a CR LF line end: then
// a CR that is still there before the LF is another one, the line's own.
#ifdef _WIN32
constexpr bool runtime_takes_cr = true;
#else
constexpr bool runtime_takes_cr = false;
#endif

// Set by the first call: setvbuf may come only before any other operation
// on the stream.
constinit bool unbuffered = false;

// The next character of standard input, or EOF at its end or on failure
// (then ferror is set, and errno tells why). A read that a signal
// interrupted is made again; so is one that found standard input,
// non-blocking, with nothing yet. The standard library has no way to wait
// for input, so it is tried again each millisecond: a wait costs next to
// nothing, and a line that comes is taken a millisecond late at most.
int next_char() {
  for (;;) {
    errno = 0;
    const int c = std::fgetc(stdin);
    if (c != EOF || std::ferror(stdin) == 0) {
      return c;
    }
    const int error = errno;
    if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
      if (error == 0) {
        errno = EIO; // a C library that gives no reason
      }
      return EOF;
    }
    std::clearerr(stdin);
    if (error != EINTR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

} // namespace

Read read_line(char (&line)[max_length + 1]) {
  if (!unbuffered) {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    unbuffered = true;
  }
  std::size_t length = 0;
  for (int c = next_char(); c != EOF; c = next_char()) {
    if (c == '\n') {
      if (!runtime_takes_cr && length > 0 && line[length - 1] == '\r') {
        --length; // CR LF is one line end
      }
      line[length] = '\0';
      return Read::line;
    }
    if (length == max_length) {
      // One character more than the longest expression: too long, unless
      // it is the CR of a CR LF line end. The rest is dropped.
      if (c == '\r' && !runtime_takes_cr) {
        c = next_char();
        if (c == '\n') {
          line[length] = '\0';
          return Read::line;
        }
      }
      while (c != EOF && c != '\n') {
        c = next_char();
      }
      return std::ferror(stdin) != 0 ? Read::failed : Read::too_long;
    }
    line[length] = static_cast<char>(c);
    ++length;
  }
  if (std::ferror(stdin) != 0) {
    return Read::failed;
  }
  if (length == 0) {
    return Read::no_input;
  }
  line[length] = '\0'; // the last line of the input, without a line end
  return Read::line;
}
