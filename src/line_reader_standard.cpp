// SPDX-License-Identifier: MIT
//
// Reading the line with the C++ standard library alone, for a platform
// without POSIX (Windows), and never a byte past the line end. One CR
// right before the LF that ends the line belongs to the line end, as in
// the other readers, and any other CR to the line, so a file gives one
// result on every platform.
//
// Where the standard library is all there is, standard input is read
// unbuffered, a byte at a time, and an overlong line is dropped so. On
// Windows, the one platform place below reads in blocks: a file a block at
// a time, its position set back to just after the line end; a pipe as far
// as its peeked contents show the line end; a console (which hands over a
// line at a time itself) and anything else a byte at a time. Standard
// input is read in binary mode there: in text mode the C runtime would end
// the input at a Ctrl-Z and could not read past it in a pipe, so a Ctrl-Z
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
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr bool control_z_ends_input = true;
#else
constexpr bool control_z_ends_input = false; // an ordinary byte elsewhere
#endif
constexpr int control_z = 0x1a;

// Whether a read failed; errno tells why.
constinit bool read_failed = false;

// Waits a millisecond for input that standard input, left non-blocking,
// does not have yet: the standard library has no way to wait for input,
// so a wait costs next to nothing, and a line that comes is taken a
// millisecond late at most.
void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

#ifdef _WIN32

enum class Kind { unknown, file, pipe, byte };
constinit Kind kind = Kind::unknown;
// What was taken of standard input and not yet given out: never a byte
// past a line end. A block of 64 KiB drops an overlong line in few calls,
// each of which is dear under wine; a line that is taken takes one page.
constinit char block[1 << 16];
constinit int taken = 0;
constinit int given = 0;

// Bytes through the first line feed of text[0, n), or n.
int through_line_end(const char* text, int n) {
  for (int i = 0; i < n; ++i) {
    if (text[i] == '\n') {
      return i + 1;
    }
  }
  return n;
}

// Takes up to size bytes of standard input into block, never a byte past a
// line end: the count, 0 at its end, or -1 on failure (errno says why).
int take(int size) {
  switch (kind) {
  case Kind::unknown:
  case Kind::byte:
    break;
  case Kind::file: {
    const int n = _read(0, block, size);
    const int kept = n > 0 ? through_line_end(block, n) : n;
    if (kept < n && _lseeki64(0, kept - n, SEEK_CUR) < 0) {
      return -1;
    }
    return kept;
  }
  case Kind::pipe: {
    // PeekNamedPipe copies what the pipe holds without taking it: only the
    // bytes through the line end are then read for real. With nothing
    // there yet, a read of one byte waits for the writer.
    const auto pipe = reinterpret_cast<HANDLE>(_get_osfhandle(0));
    DWORD peeked = 0;
    if (PeekNamedPipe(pipe, block, static_cast<DWORD>(size), &peeked, nullptr,
                      nullptr) == 0) {
      if (GetLastError() == ERROR_BROKEN_PIPE) {
        return 0; // the writer has gone, and nothing is left
      }
      kind = Kind::byte; // a pipe that cannot be peeked at
      break;
    }
    if (peeked == 0) {
      // Nothing there yet: a read of one byte waits for the writer, but on
      // a pipe left non-blocking (PIPE_NOWAIT) it would fail, so the look
      // is made again once the caller has paused.
      DWORD state = 0;
      if (GetNamedPipeHandleState(pipe, &state, nullptr, nullptr, nullptr,
                                  nullptr, 0) != 0 &&
          (state & PIPE_NOWAIT) != 0) {
        errno = EAGAIN;
        return -1;
      }
      break;
    }
    const int kept = through_line_end(block, static_cast<int>(peeked));
    int done = 0;
    while (done < kept) {
      const int n = _read(0, block + done, static_cast<unsigned>(kept - done));
      if (n <= 0) {
        if (n == 0) {
          errno = EIO; // what was peeked is gone
        }
        return -1;
      }
      done += n;
    }
    return kept;
  }
  }
  return _read(0, block, 1);
}

// The next byte of standard input, or EOF at its end or on failure; the
// caller may take up to want bytes more before its line ends.
int next_char(std::size_t want) {
  if (kind == Kind::unknown) {
    _setmode(0, _O_BINARY);
    struct _stat st = {};
    const int type = _fstat(0, &st) == 0 ? st.st_mode & _S_IFMT : 0;
    kind = Kind::byte;
    if (type == _S_IFREG && _lseeki64(0, 0, SEEK_CUR) >= 0) {
      kind = Kind::file;
    } else if (type == _S_IFIFO) {
      kind = Kind::pipe;
    }
  }
  if (given == taken) {
    const int size =
        want < sizeof block ? static_cast<int>(want) : sizeof block;
    given = taken = 0;
    for (;;) {
      errno = 0;
      const int n = take(size);
      if (n >= 0 || (errno != EINTR && errno != EAGAIN)) {
        if (n < 0) {
          read_failed = true;
        }
        if (n <= 0) {
          return EOF;
        }
        taken = n;
        break;
      }
      if (errno == EAGAIN) {
        pause();
      }
    }
  }
  return static_cast<unsigned char>(block[given++]);
}

#else

// Set by the first read: setvbuf may come only before any other operation
// on the stream.
constinit bool unbuffered = false;

// The next character of standard input, or EOF at its end or on failure.
// A read that a signal interrupted is made again; so is one that found
// standard input, non-blocking, with nothing yet. Unbuffered, fgetc takes
// one byte a read, so want, the most the caller may take before its line
// ends, is not needed.
int next_char(std::size_t /*want*/) {
  if (!unbuffered) {
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    unbuffered = true;
  }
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
      read_failed = true;
      return EOF;
    }
    std::clearerr(stdin);
    if (error != EINTR) {
      pause();
    }
  }
}

#endif

// Drops the rest of the line from c on, through its line end; false when a
// read failed.
bool drop_through_line_end(int c) {
  constexpr std::size_t plenty = 1 << 16;
  while (c != EOF && c != '\n') {
    c = next_char(plenty);
  }
  return !read_failed;
}

} // namespace

Read read_line(char (&line)[max_length + 1]) {
  // Room for the line, a CR and the LF: no more is taken before the line
  // is known to be too long.
  std::size_t length = 0;
  for (int c = next_char(max_length + 2); c != EOF;
       c = next_char(max_length + 2 - length)) {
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
        c = next_char(1);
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
  if (read_failed) {
    return Read::failed;
  }
  if (length == 0) {
    return Read::no_input;
  }
  line[length] = '\0'; // the last line of the input, without a line end
  return Read::line;
}
