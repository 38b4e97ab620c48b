// SPDX-License-Identifier: MIT
//
// What a Windows build alone is run for: the README's loop for cmd, by
// wine's cmd, over a file with Windows line ends.

#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace {

// A path as cmd names it: wine maps the drive Z: to the root.
std::string windows_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// Every line, one run each, through a refused one, to the end of input.
TEST(Program, CmdLoop) {
  std::string name = temp_dir() + "/bracket-check-loop-XXXXXX.bat";
  const int fd = mkstemps(name.data(), 4);
  ASSERT_GE(fd, 0);
  write_all(fd, "@echo off\r\n:next\r\n\"" + windows_path(program_path()) +
                    "\"\r\nif errorlevel 3 goto next\r\n"
                    "if not errorlevel 2 goto next\r\n");
  close(fd);
  const Outcome o = run_program({"(a)\r\n" + one_past('x') + "\r\n[)\r\n",
                                 In::file, Out::captured, name.c_str()});
  EXPECT_EQ(o.out,
            as_written(prompt + balanced + valid + prompt + too_long + prompt +
                       mismatch('[', ')') + invalid + prompt + no_input));
  EXPECT_EQ(o.err, "");
  unlink(name.c_str());
}

} // namespace
