// SPDX-License-Identifier: MIT
//
// Reading the line with the C++ standard library alone, for a platform
// without POSIX (Windows). Standard input is unbuffered, so that each
// character is read on its own and none past the line end is taken; an
// overlong line is therefore dropped a byte at a time, a read per byte.
// One CR right before the LF that ends the line belongs to the line end,
// as in the other readers, and any other CR to the line, so a file gives
// one result on every platform.
//
// On Windows standard input is read in binary mode, the one call here
// beyond the standard library: in text mode the C runtime would end the
// input at a Ctrl-Z and could not read past it in a pipe, so a Ctrl-Z
// inside a line would leave the rest of that line to the next run, to be
// checked as a line of its own. Here a Ctrl-Z is taken as Windows users
// mean it, and the line is still read through its line end: first in the
// line it is the end of the input; later it ends the expression, as a zero
// byte does. At a console, Windows itself gives a Ctrl-Z as the end of
// input.

#include "line_reader.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

#ifdef _WIN32
constexpr bool control_z_ends_input = true;
#else
constexpr bool control_z_ends_input = false; // an ordinary byte elsewhere
#endif
constexpr int control_z = 0x1a;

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

// Drops the rest of the line from c on, through its line end; false when a
// read failed.
bool drop_through_line_end(int c) {
  while (c != EOF && c != '\n') {
    c = next_char();
  }
  return std::ferror(stdin) == 0;
}

} // namespace

Read read_line(char (&line)[max_length + 1]) {
  if (!unbuffered) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    unbuffered = true;
  }
  std::size_t length = 0;
  for (int c = next_char(); c != EOF; c = next_char()) {
    if (control_z_ends_input && c == control_z) {
      if (length == 0) {
        return drop_through_line_end(c) ? Read::no_input : Read::failed;
      }
      c = '\0';
    }
    if (c == '\n') {
      if (length > 0 && line[length - 1] == '\r') {
        --length; // CR LF is one line end
      }
      line[length] = '\0';
      return Read::line;
    }
    if (length == max_length) {
      // One character more than the longest expression: too long, unless
      // it is the CR of a CR LF line end. The rest is dropped.
      if (c == '\r') {
        c = next_char();
        if (c == '\n') {
          line[length] = '\0';
          return Read::line;
        }
      }
      return drop_through_line_end(c) ? Read::too_long : Read::failed;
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
