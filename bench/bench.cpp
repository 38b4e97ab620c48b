// SPDX-License-Identifier: MIT
//
// Measures the program against the floor program, run for run, on the same
// input lines, and prints the figures side by side. It asserts nothing.
//
//   bench PROGRAM FLOOR [RUNS]   (RUNS: else BENCH_RUNS, else 300)
//   bench --instructions PROGRAM FLOOR
//   bench --wait PROGRAM...
//   bench --refuse KINDS:NAME=PROGRAM[@TIMES]...
//
// - instructions per run, counted by valgrind's callgrind (repeatable on a
//   busy machine);
// - wall time per run, the median over RUNS runs of each (default 300), the
//   two binaries alternating so that both see the same machine;
// - peak resident memory of a run (the median of its ru_maxrss);
// - for the program alone, the time and memory to refuse a 20 MB line
//   through a pipe, from a file and through a socket, and whether the next
//   line was left;
// - with --instructions, the instructions per run alone;
// - with --wait, the CPU time that each program spends waiting two seconds
//   for its line on standard input left non-blocking;
// - with --refuse, for each program (a script that starts it, for one
//   under wine), the time to refuse a 20 MB line through a pipe, from a
//   file or both, as KINDS says ("pipe,file"), and that less its start (a
//   run on empty input). NAME says what it is; where it starts with "1 MB",
//   a line of 1 MB is refused instead (for a program that drops it a byte a
//   read). Where TIMES is given, each run's time is read from that file,
//   where PROGRAM, a parent that starts the program, writes the program's
//   own (the Windows pipe's, whose parent copies all the input first).

#include "bracket_stack.hpp"
#include "fd_io.hpp"
#include "line_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

enum class Stdin { pipe, file, socket };

const char* const stdin_names[] = {"pipe", "file", "socket"};

struct Line {
  const char* name;
  std::string text;
};

struct Run {
  double seconds;
  long peak_kib;
  int status;
  double cpu_seconds;
};

void must(bool ok, const char* what) {
  if (!ok) {
    std::perror(what);
    std::exit(1);
  }
}

void must_write(int fd, const std::string& data) {
  must(write_all(fd, data), "write");
}

int temp_file(const std::string& content) {
  std::string name = temp_dir() + "/bracket-check-bench-XXXXXX";
  const int fd = mkstemp(name.data());
  must(fd >= 0, "mkstemp");
  unlink(name.c_str());
  must_write(fd, content);
  return fd;
}

// Runs argv with the given standard input, output and error (and, if given,
// descriptor 3), and returns its exit status.
int spawn(const std::vector<const char*>& argv, int in, int out, int err,
          int fd3 = -1) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  std::transform(argv.begin(), argv.end(), std::back_inserter(args),
                 [](const char* a) { return const_cast<char*>(a); });
  args.push_back(nullptr);

  const pid_t pid = fork();
  must(pid >= 0, "fork");
  if (pid == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (fd3 >= 0) {
      dup2(fd3, 3);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  int wait_status = 0;
  while (waitpid(pid, &wait_status, 0) < 0) {
    must(errno == EINTR, "waitpid");
  }
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

// Runs program through the launcher, which measures it (see launch.c).
Run measure(const char* program, int in, int out) {
  const int report = temp_file("");
  must(spawn({LAUNCH, program}, in, out, out, report) == 0, "launch");
  lseek(report, 0, SEEK_SET);
  const std::string line = read_all(report);
  close(report);
  // "seconds peak status cpu"
  char* next = nullptr;
  Run r{};
  r.seconds = std::strtod(line.c_str(), &next);
  r.peak_kib = std::strtol(next, &next, 10);
  r.status = static_cast<int>(std::strtol(next, &next, 10));
  r.cpu_seconds = std::strtod(next, &next);
  must(*next == '\n', "reading the launcher's report");
  return r;
}

// Standard input holding line, through a pipe or from a file at offset 0.
int make_stdin(Stdin kind, const std::string& line) {
  if (kind == Stdin::file) {
    const int fd = temp_file(line);
    lseek(fd, 0, SEEK_SET);
    return fd;
  }
  int fds[2];
  must(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
  must_write(fds[1], line); // short lines fit in the pipe
  close(fds[1]);
  return fds[0];
}

// The resolved path of a program, since execv does not search PATH.
std::string which(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return "";
}

// Instructions of one run, as callgrind counts them.
long long instructions(const std::string& valgrind, const char* binary,
                       Stdin kind, const std::string& line) {
  const int in = make_stdin(kind, line);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int err = temp_file("");
  spawn({valgrind.c_str(), "--tool=callgrind", "--callgrind-out-file=/dev/null",
         binary},
        in, null, err);
  lseek(err, 0, SEEK_SET);
  const std::string report = read_all(err);
  close(in);
  close(null);
  close(err);
  const std::size_t at = report.find("Collected : ");
  return at == std::string::npos
             ? -1
             : std::strtoll(report.c_str() + at + 12, nullptr, 10);
}

template <typename T> T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Timing {
  double seconds; // median wall time of a run
  long peak_kib;  // median peak resident memory
};

// Runs the two binaries turn about, runs times each.
void time_both(const char* a, const char* b, Stdin kind,
               const std::string& line, int runs, Timing& ta, Timing& tb) {
  std::vector<double> sa;
  std::vector<double> sb;
  std::vector<long> ma;
  std::vector<long> mb;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // The first runs of each are not counted: they bring both binaries and
  // their libraries into the page cache.
  const int warm_up = 20;
  for (int i = -warm_up; i < runs; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool first = (turn == 0) == (i % 2 == 0);
      const int in = make_stdin(kind, line);
      const Run r = measure(first ? a : b, in, null);
      close(in);
      if (i < 0) {
        continue;
      }
      (first ? sa : sb).push_back(r.seconds);
      (first ? ma : mb).push_back(r.peak_kib);
    }
  }
  close(null);
  ta = {median(sa), median(ma)};
  tb = {median(sb), median(mb)};
}

// Writes the long line, of blocks of 40 kB, 500 of them (20 MB) unless
// told, then "next\n".
void write_long_input(int fd, int blocks = 500) {
  const std::string block(std::size_t{40} * 1000, '(');
  for (int i = 0; i < blocks; ++i) {
    must_write(fd, block);
  }
  must_write(fd, "\nnext\n");
}

// One refusal of the long line; sets whether the next line was left.
Run refuse_once(const char* program, Stdin kind, int null, bool& kept,
                int blocks = 500) {
  Run r{};
  std::string left;
  if (kind == Stdin::file) {
    const int in = temp_file("");
    write_long_input(in, blocks);
    lseek(in, 0, SEEK_SET);
    r = measure(program, in, null);
    left = read_all(in); // from where the program left the shared offset
    close(in);
  } else {
    int fds[2];
    if (kind == Stdin::socket) {
      must(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0,
           "socketpair");
    } else {
      must(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
    }
    std::thread feeder([&fds, kind, blocks] {
      write_long_input(fds[1], blocks);
      // A socket's end of input is a shutdown; both ends stay open until
      // the rest has been read.
      if (kind == Stdin::socket) {
        shutdown(fds[1], SHUT_WR);
      } else {
        close(fds[1]);
      }
    });
    r = measure(program, fds[0], null);
    left = read_all(fds[0]);
    feeder.join();
    close(fds[0]);
    if (kind == Stdin::socket) {
      close(fds[1]);
    }
  }
  kept = left == "next\n";
  return r;
}

void refusal(const char* program, Stdin kind) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<double> seconds;
  std::vector<long> peaks;
  int status = 0;
  int kept_all = 1;
  const int runs = 9;
  for (int i = 0; i < runs; ++i) {
    bool kept = false;
    const Run r = refuse_once(program, kind, null, kept);
    seconds.push_back(r.seconds);
    peaks.push_back(r.peak_kib);
    status = r.status;
    kept_all &= static_cast<int>(kept);
  }
  close(null);
  std::printf("  %-6s %8.3f s  %6ld KiB  exit status %d, next line %s\n",
              stdin_names[static_cast<int>(kind)], median(seconds),
              median(peaks), status,
              kept_all != 0 ? "left for the next reader" : "LOST");
}

// The CPU time that a program spends waiting for its line: standard input
// is a pipe left non-blocking, and the line comes after two seconds.
void waiting(const char* program) {
  int fds[2];
  must(pipe2(fds, O_CLOEXEC) == 0, "pipe2");
  must(fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK) == 0,
       "fcntl");
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::thread feeder([&fds] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    must_write(fds[1], "(a+b)*[c-d]\n");
    close(fds[1]);
  });
  const Run r = measure(program, fds[0], null);
  feeder.join();
  close(fds[0]);
  close(null);
  std::printf("  %6.3f s of CPU in %5.3f s, %4.1f%% of a core, exit status %d: "
              "%s\n",
              r.cpu_seconds, r.seconds, 100 * r.cpu_seconds / r.seconds,
              r.status, program);
}

// The time of a run: as measured here, or where times names a file, as
// the parent that PROGRAM is wrote it there.
double seconds_of(const Run& r, const std::string& times) {
  if (times.empty()) {
    return r.seconds;
  }
  const int fd = open(times.c_str(), O_RDONLY | O_CLOEXEC);
  must(fd >= 0, times.c_str());
  const std::string text = read_all(fd);
  close(fd);
  std::remove(times.c_str());
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  must(end != text.c_str() && seconds >= 0, times.c_str());
  return seconds;
}

// The refusal of each program's long line through a pipe and from a file,
// the median of 5, beside its start, the median of 5 runs on empty input.
void refusals(int count, char** given) {
  std::printf("refusing a 20 MB line (median of 5), less the program's start "
              "(a run on empty input)\n");
  std::printf("  %-48s %-5s %9s %9s %9s\n", "program", "stdin", "refusal",
              "start", "less it");
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (int i = 0; i < count; ++i) {
    const std::string kinds(given[i], std::strchr(given[i], ':') - given[i]);
    const char* named = std::strchr(given[i], ':') + 1;
    const std::string name(named, std::strchr(named, '=') - named);
    std::string program = std::strchr(named, '=') + 1;
    const std::size_t at = program.find('@');
    const std::string times =
        at == std::string::npos ? "" : program.substr(at + 1);
    if (at != std::string::npos) {
      program.resize(at);
    }
    const int blocks = name.starts_with("1 MB") ? 25 : 500;
    std::vector<double> start;
    for (int run = 0; run < 5; ++run) {
      const int empty = make_stdin(Stdin::file, "");
      start.push_back(seconds_of(measure(program.c_str(), empty, null), times));
      close(empty);
    }
    for (const Stdin kind : {Stdin::pipe, Stdin::file}) {
      if (kinds.find(stdin_names[static_cast<int>(kind)]) ==
          std::string::npos) {
        continue;
      }
      std::vector<double> seconds;
      int status = 0;
      for (int run = 0; run < 5; ++run) {
        bool kept = false;
        const Run r = refuse_once(program.c_str(), kind, null, kept, blocks);
        seconds.push_back(seconds_of(r, times));
        status = r.status;
      }
      std::printf("  %-48s %-5s %7.3f s %7.3f s %7.3f s  exit status %d\n",
                  name.c_str(), stdin_names[static_cast<int>(kind)],
                  median(seconds), median(start),
                  median(seconds) - median(start), status);
    }
  }
  close(null);
}

} // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--refuse") == 0) {
    refusals(argc - 2, argv + 2);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--wait") == 0) {
    std::printf("waiting 2 s for the line, standard input non-blocking\n");
    for (int i = 2; i < argc; ++i) {
      waiting(argv[i]);
    }
    return 0;
  }
  const bool instructions_alone =
      argc >= 2 && std::strcmp(argv[1], "--instructions") == 0;
  if (instructions_alone) {
    --argc;
    ++argv;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PROGRAM FLOOR [RUNS]\n", argv[0]);
    std::fprintf(stderr, "       %s --instructions PROGRAM FLOOR\n", argv[0]);
    std::fprintf(stderr, "       %s --wait PROGRAM...\n", argv[0]);
    std::fprintf(stderr, "       %s --refuse KINDS:NAME=PROGRAM[@TIMES]...\n",
                 argv[0]);
    return 2;
  }
  const char* program = argv[1];
  const char* floor = argv[2];
  const char* runs_text = argc > 3 ? argv[3] : std::getenv("BENCH_RUNS");
  const int runs = runs_text != nullptr && *runs_text != '\0'
                       ? static_cast<int>(std::strtol(runs_text, nullptr, 10))
                       : 300;
  const std::string valgrind = which("valgrind");

  const std::size_t deepest =
      std::min(static_cast<std::size_t>(stack_capacity) + 1, max_length);
  const Line lines[] = {
      {"balanced", "(a+b)*[c-d]\n"},
      {"mismatch", "([)]\n"},
      // The longest line taken, with one opener more than the stack holds
      // where the line has room for them.
      {"longest", std::string(deepest, '(') +
                      std::string(max_length - deepest, 'a') + "\n"},
  };
  const Stdin kinds[] = {Stdin::pipe, Stdin::file};

  std::printf("program %s\nfloor   %s\n\n", program, floor);
  std::printf("instructions per run (callgrind)\n");
  std::printf("  %-9s %-5s %10s %10s %7s\n", "line", "stdin", "program",
              "floor", "ratio");
  for (const Line& l : lines) {
    for (const Stdin k : kinds) {
      const long long p = instructions(valgrind, program, k, l.text);
      const long long f = instructions(valgrind, floor, k, l.text);
      std::printf("  %-9s %-5s %10lld %10lld %7.3f\n", l.name,
                  stdin_names[static_cast<int>(k)], p, f,
                  static_cast<double>(p) / static_cast<double>(f));
    }
  }
  if (instructions_alone) {
    return 0;
  }

  std::printf("\nwall time per run (median of %d, turn about) and peak "
              "memory (median)\n",
              runs);
  std::printf("  %-9s %-5s %9s %9s %7s %9s %9s %7s\n", "line", "stdin",
              "program", "floor", "ratio", "program", "floor", "ratio");
  for (const Line& l : lines) {
    for (const Stdin k : kinds) {
      Timing p{};
      Timing f{};
      time_both(program, floor, k, l.text, runs, p, f);
      std::printf(
          "  %-9s %-5s %7.0fus %7.0fus %7.3f %6ldKiB %6ldKiB %7.3f\n", l.name,
          stdin_names[static_cast<int>(k)], p.seconds * 1e6, f.seconds * 1e6,
          p.seconds / f.seconds, p.peak_kib, f.peak_kib,
          static_cast<double>(p.peak_kib) / static_cast<double>(f.peak_kib));
    }
  }

  std::printf("\nrefusing a 20 MB line (program only, median of 9)\n");
  refusal(program, Stdin::pipe);
  refusal(program, Stdin::file);
  refusal(program, Stdin::socket);
  return 0;
}
