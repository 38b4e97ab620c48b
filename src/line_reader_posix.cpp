// SPDX-License-Identifier: MIT
//
// Reading the line with POSIX calls, taking nothing past its line end. How
// depends on what standard input is:
// - a regular file is read in blocks, and the offset put back just past the
//   line end;
// - a stream socket is peeked at with recv(MSG_PEEK), then read exactly
//   through the line end;
// - a datagram or packet socket gives one message, whose line is the text
//   before its first line end; an empty message is an empty line (on a
//   packet socket, where the system tells it from the socket's end);
// - a pipe, where BRACKET_CHECK_TEE is set (Linux), is peeked at with
//   tee(2) into a private pipe, then read exactly through the line end;
//   where tee is refused (a sandbox, an emulator), it is read as below;
// - anything else (a pipe elsewhere, a terminal) is read a byte at a time.
// Standard input left non-blocking is waited on with select, and a call
// that a signal interrupts is made again.

#include "line_reader.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// A 32-bit off_t would fail to put back the offset of a line that ends past
// 2 GiB of a file, after consuming it; the build defines _FILE_OFFSET_BITS.
static_assert(sizeof(off_t) >= 8, "file offsets must be 64-bit");

namespace {

// datagram and packet both give whole messages; they differ at a read of
// no bytes, which is an empty datagram but the end of a packet stream.
enum class Mode { seek, stream, datagram, packet, pipe, byte };

struct Input {
  Mode mode;
  int peek_read; // private pipe that tee(2) copies into (Mode::pipe)
  int peek_write;
};

// Waits until standard input, left non-blocking by whoever passed it on,
// has input. select rather than poll: on macOS, poll does not support
// terminals.
bool wait_for_input() {
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(STDIN_FILENO, &ready);
  return select(STDIN_FILENO + 1, &ready, nullptr, nullptr, nullptr) >= 0 ||
         errno == EINTR;
}

// Makes a read-like call until it answers: again when a signal interrupted
// it, and again once input has come when standard input had none.
template <typename Call> ssize_t retried(Call call) {
  for (;;) {
    const ssize_t n = call();
    if (n >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      return n;
    }
    if (errno != EINTR && !wait_for_input()) {
      return -1;
    }
  }
}

ssize_t read_some(int fd, char* dst, std::size_t size) {
  return retried([=] { return read(fd, dst, size); });
}

// Reads until size bytes are in or input ends; returns the count or -1.
ssize_t read_full(int fd, char* dst, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read_some(fd, dst + done, size - done);
    if (n < 0) {
      return -1;
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Bytes up to and including the first line feed among dst[0, n), or n.
// A plain loop: binding memchr at run time would cost more than it saves.
ssize_t through_line_end(const char* dst, ssize_t n) {
  for (ssize_t i = 0; i < n; ++i) {
    if (dst[i] == '\n') {
      return i + 1;
    }
  }
  return n;
}

Input open_input() {
  struct stat st = {};
  if (fstat(STDIN_FILENO, &st) != 0) {
    return {Mode::byte, -1, -1}; // closed: the read says why
  }
  if (S_ISREG(st.st_mode) && lseek(STDIN_FILENO, 0, SEEK_CUR) >= 0) {
    return {Mode::seek, -1, -1};
  }
  if (S_ISSOCK(st.st_mode)) {
    int type = SOCK_STREAM;
    socklen_t size = sizeof type;
    getsockopt(STDIN_FILENO, SOL_SOCKET, SO_TYPE, &type, &size);
    if (type == SOCK_STREAM) {
      return {Mode::stream, -1, -1};
    }
    return {type == SOCK_DGRAM ? Mode::datagram : Mode::packet, -1, -1};
  }
#if BRACKET_CHECK_TEE
  int fds[2];
  if (S_ISFIFO(st.st_mode) && pipe2(fds, O_CLOEXEC) == 0) {
    return {Mode::pipe, fds[0], fds[1]};
  }
#endif
  return {Mode::byte, -1, -1};
}

// Closes what open_input opened, keeping errno, which may tell why the
// read failed.
void close_input(Input& in) {
  if (in.peek_read >= 0) {
    const int error = errno;
    close(in.peek_read);
    close(in.peek_write);
    in.peek_read = in.peek_write = -1;
    errno = error;
  }
}

// Each take_* consumes up to size bytes of standard input into dst, but
// never a byte past a line end: when one is taken, it is the last byte.
// Each returns the count taken, 0 at end of input, -1 on failure (errno
// tells why).

ssize_t take_byte(char* dst) { return read_some(STDIN_FILENO, dst, 1); }

ssize_t take_seek(char* dst, std::size_t size) {
  const ssize_t n = read_some(STDIN_FILENO, dst, size);
  if (n <= 0) {
    return n;
  }
  const ssize_t kept = through_line_end(dst, n);
  if (kept < n && lseek(STDIN_FILENO, kept - n, SEEK_CUR) < 0) {
    return -1;
  }
  return kept;
}

ssize_t take_stream(char* dst, std::size_t size) {
  // MSG_PEEK copies what the socket holds without consuming it; only the
  // bytes through the line end are then read for real.
  const ssize_t n =
      retried([=] { return recv(STDIN_FILENO, dst, size, MSG_PEEK); });
  if (n <= 0) {
    return n;
  }
  const ssize_t kept = through_line_end(dst, n);
  return read_full(STDIN_FILENO, dst, static_cast<std::size_t>(kept));
}

#if BRACKET_CHECK_TEE
ssize_t take_pipe(Input& in, char* dst, std::size_t size) {
  // tee copies what the pipe holds without consuming it; the copy shows
  // where the line ends, and only that much is then read for real.
  const ssize_t n =
      retried([&] { return tee(STDIN_FILENO, in.peek_write, size, 0); });
  if (n < 0 && (errno == ENOSYS || errno == EINVAL || errno == EPERM)) {
    // tee is refused here, having consumed nothing: read as without it.
    close_input(in);
    in.mode = Mode::byte;
    return take_byte(dst);
  }
  if (n <= 0) {
    return n;
  }
  const ssize_t copied =
      read_full(in.peek_read, dst, static_cast<std::size_t>(n));
  if (copied != n) {
    if (copied >= 0) {
      errno = EIO; // the copy came back short: read has no reason to give
    }
    return -1;
  }
  const ssize_t kept = through_line_end(dst, n);
  return read_full(STDIN_FILENO, dst, static_cast<std::size_t>(kept));
}
#endif

ssize_t take(Input& in, char* dst, std::size_t size) {
  switch (in.mode) {
  case Mode::seek:
    return take_seek(dst, size);
  case Mode::stream:
    return take_stream(dst, size);
  case Mode::pipe: // only where tee(2) looks ahead
#if BRACKET_CHECK_TEE
    return take_pipe(in, dst, size);
#endif
  case Mode::datagram: // read whole by read_message
  case Mode::packet:
  case Mode::byte:
    break;
  }
  return take_byte(dst);
}

// Reads and drops the rest of an overlong line, through its line end.
Read skip_rest(Input& in) {
  char scrap[4096];
  for (;;) {
    const ssize_t n = take(in, scrap, sizeof scrap);
    if (n < 0) {
      return Read::failed;
    }
    if (n == 0 || scrap[n - 1] == '\n') {
      return Read::too_long;
    }
  }
}

// The length of the line among text[0, length), which ends with a line
// feed, before its line end: the line feed, and a carriage return right
// before it (CR LF, as a Windows file has it).
std::size_t before_line_end(const char* text, std::size_t length) {
  --length;
  if (length > 0 && text[length - 1] == '\r') {
    --length;
  }
  return length;
}

// A line from a stream of bytes: taken until its line end or the end of
// input.
Read read_stream(Input& in, char (&line)[max_length + 1]) {
  std::size_t length = 0;
  for (;;) {
    // Room for one byte more than the longest expression: it is either the
    // line end or the proof that the line is too long.
    const ssize_t n = take(in, line + length, sizeof line - length);
    if (n < 0) {
      return Read::failed;
    }
    if (n == 0) {
      break;
    }
    length += static_cast<std::size_t>(n);
    if (line[length - 1] == '\n') {
      line[before_line_end(line, length)] = '\0';
      return Read::line;
    }
    if (length == sizeof line) {
      // One byte more than the longest expression: too long, unless it is
      // a CR that the line feed follows.
      if (line[length - 1] == '\r') {
        char next = '\0';
        const ssize_t m = take(in, &next, 1);
        if (m < 0) {
          return Read::failed;
        }
        if (m == 0) {
          return Read::too_long;
        }
        if (next == '\n') {
          line[length - 1] = '\0';
          return Read::line;
        }
      }
      return skip_rest(in);
    }
  }
  if (length == 0) {
    return Read::no_input;
  }
  line[length] = '\0'; // the last line of the input, without a line end
  return Read::line;
}

// Whether a packet socket that read nothing has ended, rather than given
// an empty message: its peer has shut it down, which Linux's poll tells
// (POLLRDHUP). Where that cannot be told, nothing read is its end. So is an
// empty message that the peer sent last before it shut down: the two are
// one to the reader.
bool packet_ended() {
#ifdef POLLRDHUP
  pollfd ends = {STDIN_FILENO, POLLRDHUP, 0};
  return poll(&ends, 1, 0) < 0 ||
         (ends.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
  return true;
#endif
}

// A line from one message: the text before its first line end, or all of
// it. What the read leaves of the message is gone with it.
Read read_message(Mode mode, char (&line)[max_length + 1]) {
  // Room for the longest expression and a CR LF line end: a message that
  // fills it without a line end is too long, whatever it holds past that.
  char message[max_length + 2];
  const ssize_t n = read_some(STDIN_FILENO, message, sizeof message);
  if (n < 0) {
    return Read::failed;
  }
  if (n == 0 && mode == Mode::packet && packet_ended()) {
    return Read::no_input;
  }
  auto length = static_cast<std::size_t>(through_line_end(message, n));
  if (length > 0 && message[length - 1] == '\n') {
    length = before_line_end(message, length);
  }
  if (length > max_length) {
    return Read::too_long;
  }
  std::memcpy(line, message, length);
  line[length] = '\0';
  return Read::line;
}

} // namespace

Read read_line(char (&line)[max_length + 1]) {
  Input in = open_input();
  const Read result = in.mode == Mode::datagram || in.mode == Mode::packet
                          ? read_message(in.mode, line)
                          : read_stream(in, line);
  close_input(in);
  return result;
}
