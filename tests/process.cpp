#include "process.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
  return !windows_program() || in == In::pipe || in == In::file;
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
  case In::pipe: {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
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
    in = temp_file();
    lseek(in, static_cast<off_t>(run.at), SEEK_SET);
    write_all(in, run.input);
    lseek(in, static_cast<off_t>(run.at), SEEK_SET);
    break;
  case In::directory:
    in = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    break;
  case In::closed:
    break;
  }

  // The write end of a pipe whose reader has gone before the first write.
  int gone = -1;
  if (run.out == Out::gone || run.out == Out::gone_ignored) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      std::abort();
    }
    close(fds[0]);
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
    }
    dup2(err, STDERR_FILENO);
    const char* path = run.program != nullptr ? run.program : program_path();
#ifdef BRACKET_CHECK_LAUNCHER
    execl(BRACKET_CHECK_LAUNCHER, BRACKET_CHECK_LAUNCHER, path,
          static_cast<char*>(nullptr));
#else
    execl(path, path, static_cast<char*>(nullptr));
#endif
    _exit(127);
  }

  // The input may be larger than a pipe holds: feed it while the program
  // runs. The feeder ends the input when done: it closes its end, or for a
  // socket shuts it down for writing, or resets it.
  const bool message = run.in == In::packet || run.in == In::datagram;
  std::thread feeder;
  if (feed >= 0) {
    feeder = std::thread([&run, feed, pid, message] {
      const auto put = [feed, message](const std::string& piece) {
        if (message) {
          send(feed, piece.data(), piece.size(), 0);
        } else {
          write_all(feed, piece);
        }
      };
      put(run.input);
      if (!run.later.empty()) {
        // By now the program waits for more; a signal comes mid-wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (run.signal) {
          kill(pid, SIGUSR1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        put(run.later);
      }
      if (run.in == In::pipe || run.reset) {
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
  if (feed >= 0 && run.in != In::pipe && !run.reset) {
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
