// SPDX-License-Identifier: MIT
//
// What a Windows build alone is run for: the README's own loop for cmd,
// checkall.bat as the README shows it, by wine's cmd, over files with
// Windows line ends; and standard input a Windows pipe, which the program
// peeks at, as wine cannot peek at the harness's own pipe.

#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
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

// One line taken from a Windows pipe (fixtures/windows_pipe.cpp), through
// its end, however long, however it ends, and however slowly its writer
// gives it; the rest is left in the pipe.
TEST(Program, FromAWindowsPipe) {
  struct Case {
    const char* name;
    std::string input;
    bool slow;
    std::string out;
    int status;
    std::string left;
  };
  const Case cases[] = {
      {"a line", "(a]\nnext\n", false, mismatch('(', ']') + invalid, 0,
       "next\n"},
      {"CR LF", "(a)\r\nnext\r\n", false, balanced + valid, 0, "next\r\n"},
      {"the longest line, CR LF", longest('x') + "\r\nnext\n", false,
       balanced + valid, 0, "next\n"},
      {"CR CR LF past the limit", longest('x') + "\r\r\nnext\n", false,
       too_long, 3, "next\n"},
      {"one past the limit", one_past('x') + "\nnext\n", false, too_long, 3,
       "next\n"},
      {"a million bytes", a_million('(') + "\n(next)\n", false, too_long, 3,
       "(next)\n"},
      {"a Ctrl-Z first", "\x1a(a]\r\nnext\n", false, no_input, 2, "next\n"},
      {"a Ctrl-Z within", "(a\x1a)\nnext\n", false, more_left + invalid, 0,
       "next\n"},
      {"a zero byte", std::string("x\0)\nnext\n", 9), false, balanced + valid,
       0, "next\n"},
      {"no input", "", false, no_input, 2, ""},
      {"a slow writer", "(a+b)\nnext\n", true, balanced + valid, 0, "next\n"},
      {"a slow writer, no line end", "[a]", true, balanced + valid, 0, ""},
      {"a slow writer, one past the limit", one_past('x') + "\nnext\n", true,
       too_long, 3, "next\n"},
  };
  std::string left_file = temp_dir() + "/bracket-check-left-XXXXXX";
  const int fd = mkstemp(left_file.data());
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("BRACKET_CHECK_UNDER_PIPE", windows_path(program_path()).c_str(), 1);
  setenv("BRACKET_CHECK_LEFT", left_file.c_str(), 1);
  for (const Case& c : cases) {
    if (c.slow) {
      setenv("BRACKET_CHECK_SLOW", "1", 1);
    } else {
      unsetenv("BRACKET_CHECK_SLOW");
    }
    const Outcome o =
        run_program({c.input, In::pipe, Out::captured, WINDOWS_PIPE});
    EXPECT_EQ(o.out, as_written(prompt + c.out)) << c.name;
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.err, "") << c.name;
    std::ifstream left(left_file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), c.left)
        << c.name;
  }
  unlink(left_file.c_str());
}

} // namespace
