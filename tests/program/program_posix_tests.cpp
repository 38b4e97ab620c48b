// SPDX-License-Identifier: MIT
//
// The real program on what a POSIX system adds: sockets, signals,
// non-blocking descriptors, terminals, huge files, failing or vanished
// output, and the shell.

#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A failed write is not success, whatever the check found.
// (A pipe left non-blocking and full fails the write as well: the program
// does not wait for room, as other tools do not.)
TEST(Program, FailedWriteIsAFailure) {
  for (const Out out :
       {Out::full, Out::closed, Out::gone_ignored, Out::full_nonblocking}) {
    const std::string inputs[] = {"()\n", "(]\n", "", one_past('x')};
    for (const std::string& input : inputs) {
      const Outcome o = run_program({input, In::pipe, out});
      EXPECT_EQ(o.status, 2) << "input '" << input << "'";
      EXPECT_EQ(o.err, "");
    }
  }
}

#ifdef SHORT_COPY_PROGRAM
// A pipe's look-ahead copy that comes back short is a read failure with a
// reason of its own, not whatever errno held before.
TEST(Program, ShortLookAheadCopyIsAnInputError) {
  const Outcome o =
      run_program({"(a)\n", In::pipe, Out::captured, SHORT_COPY_PROGRAM});
  EXPECT_EQ(o.out, prompt + cannot_read(EIO));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "");
}
#endif

#ifdef TEE_REFUSED_PROGRAM
// Where tee(2) is refused (by a sandbox's filter, or an emulator), a pipe
// is read a byte at a time: the same line, and nothing past it.
TEST(Program, TeeRefused) {
  struct Refusal {
    std::string input;
    std::string out;
    std::string left;
  };
  const Refusal refusals[] = {
      {"(a]\nrest\n", mismatch('(', ']') + invalid, "rest\n"},
      {one_past('(') + "\nnext\n", too_long, "next\n"},
  };
  for (const int error : {ENOSYS, EINVAL, EPERM}) {
    setenv("BRACKET_CHECK_TEE_ERRNO", std::to_string(error).c_str(), 1);
    for (const Refusal& r : refusals) {
      std::string left;
      const Outcome o = run_program(
          {r.input, In::pipe, Out::captured, TEE_REFUSED_PROGRAM}, &left);
      EXPECT_EQ(o.out, prompt + r.out) << std::strerror(error);
      EXPECT_EQ(left, r.left) << std::strerror(error);
      EXPECT_EQ(o.err, "");
    }
  }
  unsetenv("BRACKET_CHECK_TEE_ERRNO");
}
#endif

// A reader that has gone ends the run by SIGPIPE, as it ends other tools.
// (Where SIGPIPE is ignored, the failed write is status 2, as above.)
TEST(Program, ReaderGoneEndsTheRunBySigpipe) {
  const Outcome o = run_program({"()\n", In::pipe, Out::gone});
  EXPECT_EQ(o.status, 128 + SIGPIPE);
  EXPECT_EQ(o.err, "");
}

// How the program has to wait for the rest of its line.
struct Wait {
  const char* name;
  In in;
  bool nonblocking; // standard input was left non-blocking
  bool signal;      // a handled signal comes while it waits
};

const Wait waits[] = {
    {"Pipe", In::pipe, false, false},
    {"Socket", In::socket, false, false},
    {"NonBlockingPipe", In::pipe, true, false},
    {"NonBlockingSocket", In::socket, true, false},
    {"PipeAndSignal", In::pipe, false, true},
    {"SocketAndSignal", In::socket, false, true},
    {"NonBlockingPipeAndSignal", In::pipe, true, true},
    {"NonBlockingSocketAndSignal", In::socket, true, true},
};

void PrintTo(const Wait& w, std::ostream* os) { *os << w.name; }

class LineInTwoWrites : public testing::TestWithParam<Wait> {};

// A line that comes in two writes, with a pause between, is taken whole,
// and nothing past its line end is consumed, however the program waits.
TEST_P(LineInTwoWrites, IsTakenWhole) {
  const Wait& w = GetParam();
  struct Piece {
    std::string first;
    std::string later;
    std::string out;
  };
  const Piece pieces[] = {
      {"(a+", "b]\nnext\n", mismatch('(', ']') + invalid},
      {"(a+b", ")\nnext\n", balanced + valid},
      {repeat('(', limit - 3), repeat('(', 4) + "\nnext\n", too_long},
  };
  for (const Piece& p : pieces) {
    std::string left;
    const Outcome o =
        run_program({.input = p.first,
                     .in = w.in,
                     .program = w.signal ? SIGNAL_HANDLER_PROGRAM : nullptr,
                     .later = p.later,
                     .nonblocking = w.nonblocking,
                     .signal = w.signal},
                    &left);
    EXPECT_EQ(o.out, prompt + p.out) << p.first << " | " << p.later;
    EXPECT_EQ(o.status, o.out.ends_with(too_long) ? 3 : 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(left, "next\n") << p.first << " | " << p.later;
  }
}

INSTANTIATE_TEST_SUITE_P(Waits, LineInTwoWrites, testing::ValuesIn(waits),
                         [](const testing::TestParamInfo<Wait>& info) {
                           return std::string(info.param.name);
                         });

#ifndef READER_KNOWS_NO_SOCKETS
// A datagram or packet socket gives a message whole: one message is one
// line, what follows its line end in that message goes with it, and the
// next message is left for the next reader.
TEST(Program, OneMessagePerRun) {
  struct Message {
    std::string first;
    std::string second;
    std::string out;
    int status;
  };
  const Message messages[] = {
      {"(a]\nnext\n", "second\n", mismatch('(', ']') + invalid, 0},
      {"(a", "]\n", more_left + invalid, 0},
      {repeat('x', limit - 1) + "]\n", "second\n", more_right + invalid, 0},
      {repeat('x', limit - 1) + "]\r\n", "second\n", more_right + invalid, 0},
      {one_past('('), "second\n", too_long, 3},
      {one_past('(') + "\nnext\n", "second\n", too_long, 3},
  };
  for (const In in : {In::packet, In::datagram}) {
    for (const Message& m : messages) {
      std::string left;
      const Outcome o =
          run_program({.input = m.first, .in = in, .later = m.second}, &left);
      const char* kind = in == In::packet ? "packet" : "datagram";
      EXPECT_EQ(o.out, prompt + m.out) << kind << ": " << m.first;
      EXPECT_EQ(o.status, m.status) << kind << ": " << m.first;
      EXPECT_EQ(left, m.second) << kind << ": " << m.first;
    }
  }
}

// An empty message is an empty line, on a packet socket too, whose end
// reads nothing as well: the socket has not ended while its peer has not
// shut it down.
TEST(Program, EmptyMessage) {
  const std::string checked = prompt + balanced + valid;
  for (const In in : {In::datagram, In::packet}) {
    std::string left;
    const Outcome o =
        run_program({.input = "", .in = in, .later = "second\n"}, &left);
    EXPECT_EQ(o.out, checked);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(left, "second\n");
  }
}

// A packet socket whose peer has shut it down without a message has ended,
// as any other input ends: no expression, status 2, and a loop over the
// socket ends there.
TEST(Program, EndedPacketSocket) {
  const Outcome o =
      run_program({.input = "", .in = In::packet, .no_message = true});
  EXPECT_EQ(o.out, prompt + no_input);
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "");
}

#endif

#ifdef READER_LOOKS_AHEAD
// A pipe in packet mode (Linux) is not told from another pipe at its read
// end; the reader that looks ahead takes a line that ends within the first
// packet as from a packet socket: the rest of that packet goes with it.
TEST(Program, PacketPipe) {
  std::string left;
  const Outcome o = run_program(
      {.input = "(a]\nrest\n", .in = In::packet_pipe, .later = "second\n"},
      &left);
  EXPECT_EQ(o.out, prompt + mismatch('(', ']') + invalid);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(left, "second\n");
}
#endif

// A read that fails after part of the line has come, or while an overlong
// line is being dropped, is told as the read failure it is.
TEST(Program, ReadFailureAfterInputHasCome) {
  for (const std::string& input : {std::string("(a"), repeat('(', 100)}) {
    const Outcome o =
        run_program({.input = input, .in = In::socket, .reset = true});
    EXPECT_EQ(o.out, prompt + cannot_read(ECONNRESET))
        << input.size() << " bytes";
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "");
  }
}

// A line that straddles the 2 GiB offset of a file is checked, and the
// offset is left just past its line end: offsets are 64-bit in every build.
TEST(Program, LineAcrossTwoGiB) {
  std::string left;
  const Outcome o = run_program(
      {.input = "(a+b)*[c-d]\nnext\n", .in = In::file, .at = (1LL << 31) - 5},
      &left);
  EXPECT_EQ(o.out, prompt + balanced + valid);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(left, "next\n");
}

// The shell loops from the README, one run a line: the first checks every
// line, through a refused one, and stops at the end of input (status 2);
// the strict one stops at the first refusal (status 3).
TEST(Program, BatchLoop) {
  std::string name = temp_dir() + "/bracket-check-batch-XXXXXX";
  const int fd = mkstemp(name.data());
  ASSERT_GE(fd, 0);
  write_all(fd, "(a)\n" + one_past('x') + "\n[)\n");
  close(fd);
  const std::string first = prompt + balanced + valid + prompt + too_long;
  struct Loop {
    const char* shell;
    std::string out;
  };
  const Loop loops[] = {
      {"while \"$0\"; [ $? -ne 2 ]; do :; done < \"$1\"; echo \"status $?\"",
       first + prompt + mismatch('[', ')') + invalid + prompt + no_input},
      {"cat \"$1\" | while \"$0\"; [ $? -ne 2 ]; do :; done; echo \"status "
       "$?\"",
       first + prompt + mismatch('[', ')') + invalid + prompt + no_input},
      {"while \"$0\"; do :; done < \"$1\"; echo \"status $?\"", first},
  };
  for (const Loop& loop : loops) {
    const Outcome o = in_child([&] {
      execl("/bin/sh", "sh", "-c", loop.shell, program_path(), name.c_str(),
            static_cast<char*>(nullptr));
      return 127;
    });
    EXPECT_EQ(o.out, loop.out + "status 0\n") << loop.shell;
    EXPECT_EQ(o.err, "");
  }
  unlink(name.c_str());
}

// Reads from fd until the bytes read end with want, or ten seconds pass.
std::string read_until(int fd, const std::string& want) {
  std::string got;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (got.size() < want.size() ||
         got.compare(got.size() - want.size(), want.size(), want) != 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char block[256];
    const ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) {
      break;
    }
    got.append(block, static_cast<std::size_t>(n));
  }
  return got;
}

// A program driving this one through pipes gets the prompt before it sends
// the line, although standard output is then fully buffered.
TEST(Program, PromptComesBeforeTheRead) {
  int to[2];
  int from[2];
  ASSERT_EQ(pipe2(to, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(to[0], STDIN_FILENO);
    dup2(from[1], STDOUT_FILENO);
    execl(program_path(), program_path(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  EXPECT_EQ(read_until(from[0], prompt), prompt);
  write_all(to[1], "([)]\n");
  close(to[1]);
  EXPECT_EQ(read_all(from[0]), mismatch('[', ')') + invalid);
  close(from[0]);
  EXPECT_EQ(wait_for(pid), 0);
}

class Terminal : public testing::TestWithParam<bool> {};

// At a terminal, blocking or left non-blocking: the prompt, the line as
// the terminal echoes it, then the diagnostic and the verdict (the terminal
// turns each line end into CR LF).
TEST_P(Terminal, Dialogue) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  const char* name = master < 0 || grantpt(master) != 0 || unlockpt(master) != 0
                         ? nullptr
                         : ptsname(master);
  const int slave = name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) {
    const std::string why =
        std::string("no pseudo-terminal to be had: ") + std::strerror(errno);
    if (std::getenv("BRACKET_CHECK_SKIP_FAILS") != nullptr) {
      FAIL() << why; // where nothing may be skipped
    }
    GTEST_SKIP() << why;
  }
  if (GetParam()) {
    fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  }
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execl(program_path(), program_path(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  close(err[1]);
  EXPECT_EQ(read_until(master, prompt), prompt);
  write_all(master, "(a+b]\n");
  // A terminal echoes the line, and ends each line written with CR LF.
  std::string rest = "(a+b]\n" + mismatch('(', ']') + invalid;
  for (std::size_t at = 0; (at = rest.find('\n', at)) != std::string::npos;
       at += 2) {
    rest.insert(at, 1, '\r');
  }
  EXPECT_EQ(read_until(master, rest), rest);
  EXPECT_EQ(wait_for(pid), 0);
  EXPECT_EQ(read_all(err[0]), "");
  close(err[0]);
  close(master);
}

INSTANTIATE_TEST_SUITE_P(Blocking, Terminal, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "NonBlocking" : "Blocking";
                         });

} // namespace
