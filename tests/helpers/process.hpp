// SPDX-License-Identifier: MIT

#pragma once

// Helpers that run code in a process of its own. The bracket stack is
// process-wide and never reset, so every case that touches it gets a fresh
// process: a forked child, or the real program.

#include "fd_io.hpp"

#include <functional>
#include <string>

struct Outcome {
  std::string out; // all bytes written to standard output
  std::string err; // all bytes written to standard error
  int status;      // exit status, or 128 + signal number if killed by one
};

// Runs body in a forked child with standard output and standard error
// captured; body's result becomes the child's exit status.
Outcome in_child(const std::function<int()>& body);

// What the program under test gets as standard input: the bytes come
// through a pipe, a regular file (one opened for appending too), a stream
// socket, or a packet (SOCK_SEQPACKET) or datagram socket or a pipe in
// packet mode (Linux), where input and later are one message each; or
// standard input is closed, or is a directory.
enum class In {
  pipe,
  file,
  appended_file,
  socket,
  packet,
  datagram,
  packet_pipe,
  closed,
  directory
};

// Where its standard output goes: captured, the always-full /dev/full,
// nowhere (closed), a pipe whose reader has gone, with SIGPIPE left to its
// default action or ignored, or a pipe left non-blocking and already full.
enum class Out { captured, full, closed, gone, gone_ignored, full_nonblocking };

struct Run {
  std::string input;
  In in = In::pipe;
  Out out = Out::captured;
  const char* program = nullptr; // another build of it; the real one if null
  // For a pipe or a socket: bytes sent after input, once the program has
  // written its prompt and, where the system shows it (Linux), is asleep
  // waiting for more.
  // Stated, so that a case that leaves it out draws no warning of a field
  // missing from its initializer.
  std::string later = {}; // NOLINT(readability-redundant-member-init)
  // For a file: where input starts; the bytes before it are a hole.
  long long at = 0;
  // Standard input is left non-blocking, as a parent process may leave it.
  bool nonblocking = false;
  // SIGUSR1 is sent to the program while it waits for later (a build of
  // it that handles the signal), and later follows once it is handled.
  bool signal = false;
  // For a stream socket: the other end is closed with data of its own left
  // unread, so that the program's reads fail with ECONNRESET once they have
  // taken input.
  bool reset = false;
  // For a packet or datagram socket: input is not sent, not even as an
  // empty message, so that the other end is shut down having sent nothing.
  bool no_message = false;
  // One argument for the program, where it takes one (a batch file, which
  // is given the file that it reads).
  const char* argument = nullptr;
};

// Runs the program once. When left is given, it receives the input
// that the program did not consume (for a pipe, a file or a socket).
Outcome run_program(const Run& run, std::string* left = nullptr);

// The path of the program under test.
const char* program_path();

// Whether the program under test is a Windows program, run under wine: its
// standard output is in text mode, where each line end it writes is CR LF,
// a Ctrl-Z in its input is the end of the input or of the expression, and
// it can be given only a pipe or a file as standard input.
bool windows_program();

// Text as the program under test writes it: in text mode, with CR LF for
// each line end.
std::string as_written(const std::string& text);

// Whether this kind of standard input can be given to the program under
// test.
bool applies(In in);

// Waits for the child pid to end; its exit status, or 128 + signal number.
int wait_for(int pid);
