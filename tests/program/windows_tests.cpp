// SPDX-License-Identifier: MIT
//
// What a Windows build alone is run for: the README's own loop for cmd,
// checkall.bat as the README shows it, by wine's cmd, over files with
// Windows line ends.

#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace {

// A path as cmd names it: wine maps the drive Z: to the root.
std::string windows_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// The README's checkall.bat: its indented block that starts with @echo
// off, with CR LF line ends, and this build of the program where it names
// bracket-check.exe; empty where the README shows none.
std::string readme_batch_file() {
  std::ifstream readme(BRACKET_CHECK_README);
  const std::string indent = "    ";
  std::string batch;
  bool in_block = false;
  for (std::string line; std::getline(readme, line);) {
    in_block =
        in_block ? line.starts_with(indent) : line == indent + "@echo off";
    if (!in_block) {
      if (!batch.empty()) {
        break;
      }
      continue;
    }
    line.erase(0, indent.size());
    if (line == "bracket-check.exe") {
      line = "\"" + windows_path(program_path()) + "\"";
    }
    batch += line + "\r\n";
  }
  return batch;
}

// Every line, one run each, through a refused one, to the end of input;
// a line with a Ctrl-Z in it is one line, and one verdict.
TEST(Program, CmdLoop) {
  const std::string batch = readme_batch_file();
  ASSERT_NE(batch, "") << "no checkall.bat in " << BRACKET_CHECK_README;
  std::string name = temp_dir() + "/bracket-check-loop-XXXXXX.bat";
  const int fd = mkstemps(name.data(), 4);
  ASSERT_GE(fd, 0);
  write_all(fd, batch);
  close(fd);
  struct Loop {
    std::string input;
    std::string out;
  };
  const Loop loops[] = {
      {"(a)\r\n" + one_past('x') + "\r\n[)\r\n",
       prompt + balanced + valid + prompt + too_long + prompt +
           mismatch('[', ')') + invalid + prompt + no_input},
      {"(a\x1a)\r\n[b]\r\n", prompt + more_left + invalid + prompt + balanced +
                                 valid + prompt + no_input},
  };
  for (const Loop& loop : loops) {
    const Outcome o =
        run_program({loop.input, In::file, Out::captured, name.c_str()});
    EXPECT_EQ(o.out, as_written(loop.out)) << batch;
    EXPECT_EQ(o.err, "");
  }
  unlink(name.c_str());
}

} // namespace
