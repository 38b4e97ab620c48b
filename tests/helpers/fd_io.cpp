// SPDX-License-Identifier: MIT

#include "fd_io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

bool write_all(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string read_all(int fd) {
  std::string all;
  char block[65536];
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return all;
    }
    all.append(block, static_cast<std::size_t>(n));
  }
}

std::string temp_dir() {
  // Looked at once: a temporary folder that cannot be used ends the test
  // program with a line that names it, not with a failure of each case.
  static const std::string dir = [] {
    const char* named = std::getenv("TMPDIR");
    std::string path = named != nullptr && *named != '\0' ? named : "/tmp";
    struct stat status = {};
    errno = 0;
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        access(path.c_str(), W_OK | X_OK) != 0) {
      const int error = errno != 0 ? errno : ENOTDIR;
      std::fprintf(stderr,
                   "TMPDIR=%s is no folder that can be written (%s): set "
                   "TMPDIR to one, or unset it for /tmp\n",
                   path.c_str(), std::strerror(error));
      std::exit(1);
    }
    return path;
  }();
  return dir;
}
