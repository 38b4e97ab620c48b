// SPDX-License-Identifier: MIT

#include "process.hpp"

#include "texts.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

const char* program_path() { return BRACKET_CHECK_PROGRAM; }

#ifdef BRACKET_CHECK_TEXT_MODE
bool windows_program() { return true; }
#else
bool windows_program() { return false; }
#endif

// windows_program() is a constant of each build: no condition on it is
// always true or false in all of them.
std::string as_written(const std::string& text) {
  // cppcheck-suppress knownConditionTrueFalse
  if (!windows_program()) {
    return text;
  }
  std::string written;
  for (const char c : text) {
    if (c == '\n') {
      written += '\r';
    }
    written += c;
  }
  return written;
}

bool applies(In in) {
  // cppcheck-suppress knownConditionTrueFalse
  return !windows_program() || in == In::pipe || in == In::file ||
         in == In::appended_file;
}

namespace {

int temp_file() {
  std::string name = temp_dir() + "/bracket-check-test-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    std::perror("mkstemp");
    std::abort();
  }
  unlink(name.c_str());
  return fd;
}

std::string rewind_and_read(int fd) {
  lseek(fd, 0, SEEK_SET);
  return read_all(fd);
}

int socket_type(In in) {
  switch (in) {
  case In::packet:
    return SOCK_SEQPACKET;
  case In::datagram:
    return SOCK_DGRAM;
  default:
    return SOCK_STREAM;
  }
}

// The text of /proc/PID/NAME, or "" where the system shows none.
std::string proc_file(int pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return "";
  }
  std::string text = read_all(fd);
  close(fd);
  return text;
}

// The state of process pid as /proc shows it: S asleep in a wait, R
// running, Z ended, and so on; '?' where the system shows none.
char state(int pid) {
  const std::string stat = proc_file(pid, "stat");
  const std::size_t name_end = stat.rfind(')'); // the name may hold blanks
  return name_end == std::string::npos || name_end + 2 >= stat.size()
             ? '?'
             : stat[name_end + 2];
}

// Whether signal sig is pending for process pid, not yet delivered.
bool pending(int pid, int sig) {
  const std::string status = proc_file(pid, "status");
  const auto has = [&status, sig](const char* key) {
    const std::size_t at = status.find(key);
    return at != std::string::npos &&
           ((std::strtoull(status.c_str() + at + std::strlen(key), nullptr,
                           16) >>
             (sig - 1)) &
            1U) != 0;
  };
  return has("SigPnd:") || has("ShdPnd:"); // to the thread, or the process
}

// Whether the file out begins with the prompt.
bool prompt_written(int out) {
  std::string start(prompt.size(), '\0');
  return pread(out, start.data(), start.size(), 0) ==
             static_cast<ssize_t>(start.size()) &&
         start == prompt;
}

// Looks again each millisecond until done() holds, or for ten seconds at
// most (a run that never gets there then fails on what it wrote).
template <typename Done> void await(Done done) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Waits until the program pid has written its prompt to out and, where the
// system shows it, is asleep: it has taken what input there was and waits
// for more, with every handler of its own installed.
void await_waiting(int pid, int out) {
  await([pid, out] {
    // The prompt first: asleep after it, the program can only be waiting
    // for input.
    const bool prompted = prompt_written(out);
    const char now = state(pid);
    return now == 'Z' || (prompted && (now == 'S' || now == '?'));
  });
}

int decode(int wait_status) {
  if (WIFEXITED(wait_status)) {
    return WEXITSTATUS(wait_status);
  }
  return 128 + WTERMSIG(wait_status);
}

} // namespace

int wait_for(int pid) {
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  return decode(wait_status);
}

Outcome in_child(const std::function<int()>& body) {
  const int out = temp_file();
  const int err = temp_file();
  std::fflush(nullptr); // nothing buffered here may be written twice
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    const int status = body();
    std::fflush(stdout);
    _exit(status);
  }
  Outcome result{{}, {}, wait_for(pid)};
  result.out = rewind_and_read(out);
  result.err = rewind_and_read(err);
  close(out);
  close(err);
  return result;
}

namespace {

// One run of the program: see run_program.
Outcome run_once(const Run& run, std::string* left) {
  const int out = temp_file();
  const int err = temp_file();

  // The program's standard input, and for pipes and sockets the end that
  // this process feeds.
  int in = -1;
  int feed = -1;
  switch (run.in) {
  case In::pipe:
  case In::packet_pipe: {
    int fds[2];
#ifdef __linux__
    const int flags =
        run.in == In::packet_pipe ? O_CLOEXEC | O_DIRECT : O_CLOEXEC;
#else
    const int flags = O_CLOEXEC; // packet mode is Linux's alone
#endif
    if (pipe2(fds, flags) != 0) {
      std::abort();
    }
    in = fds[0];
    feed = fds[1];
    break;
  }
  case In::socket:
  case In::packet:
  case In::datagram: {
    int fds[2];
    if (socketpair(AF_UNIX, socket_type(run.in) | SOCK_CLOEXEC, 0, fds) != 0) {
      std::abort();
    }
    in = fds[0];
    feed = fds[1];
    // Data that the feeding end never reads: closing it then resets the
    // connection.
    if (run.reset && !write_all(in, "x")) {
      std::abort();
    }
    break;
  }
  case In::file:
  case In::appended_file:
    in = temp_file();
    lseek(in, static_cast<off_t>(run.at), SEEK_SET);
    write_all(in, run.input);
    lseek(in, static_cast<off_t>(run.at), SEEK_SET);
    if (run.in == In::appended_file) {
      fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_APPEND);
    }
    break;
  case In::directory:
    in = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    break;
  case In::closed:
    break;
  }

  // The write end of a pipe whose reader has gone before the first write,
  // or of one that is full and left non-blocking.
  int gone = -1;
  int full_read = -1;
  if (run.out == Out::gone || run.out == Out::gone_ignored) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      std::abort();
    }
    close(fds[0]);
    gone = fds[1];
  } else if (run.out == Out::full_nonblocking) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      std::abort();
    }
    const std::string block(4096, 'x');
    while (write(fds[1], block.data(), block.size()) > 0) {
    }
    full_read = fds[0];
    gone = fds[1];
  }

  if (run.nonblocking) {
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
  }

  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (in >= 0) {
      dup2(in, STDIN_FILENO);
    } else {
      close(STDIN_FILENO);
    }
    switch (run.out) {
    case Out::captured:
      dup2(out, STDOUT_FILENO);
      break;
    case Out::full: {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, STDOUT_FILENO);
      break;
    }
    case Out::closed:
      close(STDOUT_FILENO);
      break;
    case Out::gone:
    case Out::gone_ignored:
      signal(SIGPIPE, run.out == Out::gone ? SIG_DFL : SIG_IGN);
      dup2(gone, STDOUT_FILENO);
      break;
    case Out::full_nonblocking:
      dup2(gone, STDOUT_FILENO);
      break;
    }
    dup2(err, STDERR_FILENO);
    const char* path = run.program != nullptr ? run.program : program_path();
#ifdef BRACKET_CHECK_LAUNCHER
    execl(BRACKET_CHECK_LAUNCHER, BRACKET_CHECK_LAUNCHER, path, run.argument,
          static_cast<char*>(nullptr));
#else
    execl(path, path, run.argument, static_cast<char*>(nullptr));
#endif
    _exit(127);
  }

  // The input may be larger than a pipe holds: feed it while the program
  // runs. The feeder ends the input when done: it closes its end, or for a
  // socket shuts it down for writing, or resets it.
  const bool message = run.in == In::packet || run.in == In::datagram;
  const bool pipe = run.in == In::pipe || run.in == In::packet_pipe;
  std::thread feeder;
  if (feed >= 0) {
    feeder = std::thread([&run, feed, pid, out, message, pipe] {
      const auto put = [feed, message](const std::string& piece) {
        if (message) {
          send(feed, piece.data(), piece.size(), 0);
        } else {
          write_all(feed, piece);
        }
      };
      if (!(message && run.no_message)) {
        put(run.input);
      }
      if (!run.later.empty()) {
        await_waiting(pid, out);
        if (run.signal) {
          // A signal mid-wait; once it is handled, the program waits again.
          kill(pid, SIGUSR1);
          await([pid] { return !pending(pid, SIGUSR1); });
          await_waiting(pid, out);
        }
        put(run.later);
      }
      if (pipe || run.reset) {
        close(feed);
      } else {
        shutdown(feed, SHUT_WR);
      }
    });
  }

  const int status = wait_for(pid);
  if (gone >= 0) {
    close(gone);
  }
  if (full_read >= 0) {
    close(full_read);
  }
  // Whatever the program left is read in full, which lets a blocked feeder
  // finish as well. A datagram socket has no end of input: it is read once
  // the feeder is done, up to what it holds.
  std::string rest;
  if (in >= 0 && run.nonblocking) {
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
  }
  if (run.in == In::datagram) {
    feeder.join();
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) | O_NONBLOCK);
  }
  if (in >= 0 && run.in != In::directory) {
    rest = read_all(in);
  }
  if (feeder.joinable()) {
    feeder.join();
  }
  if (feed >= 0 && !pipe && !run.reset) {
    close(feed);
  }
  if (in >= 0) {
    close(in);
  }
  if (left != nullptr) {
    *left = rest;
  }

  Outcome result{rewind_and_read(out), rewind_and_read(err), status};
  close(out);
  close(err);
  return result;
}

} // namespace

Outcome run_program(const Run& run, std::string* left) {
  Outcome o = run_once(run, left);
#ifdef BRACKET_CHECK_LAUNCHER
  // Now and then, wine fails to start a program at all: nothing is written,
  // not even the prompt, which the program writes before anything else.
  // Such a run is made again, twice at most; a program that really fails
  // before its prompt fails every time.
  for (int again = 0; again < 2 && o.out.empty() && o.err.empty(); ++again) {
    std::fprintf(stderr, "the launcher ran nothing (status %d): again\n",
                 o.status);
    o = run_once(run, left);
  }
#endif
  return o;
}
