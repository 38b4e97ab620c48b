// SPDX-License-Identifier: MIT
//
// What a Windows build alone is run for: the batch file that the zip
// ships, checkall.bat, by wine's cmd, over files with Windows line ends,
// beside the program and where the program is missing; and standard input
// a Windows pipe, which the program peeks at, as wine cannot peek at the
// harness's own pipe.

#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// Every line, one run each, after its number, through a refused one, to
// the end of input; a line with a Ctrl-Z in it is one line, and one
// verdict. The batch file runs the program beside it, from any folder;
// where there is none, it stops after its first line number.
TEST(Program, CmdLoop) {
  namespace fs = std::filesystem;
  std::string folder = temp_dir() + "/bracket-check-loop-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const fs::path batch = fs::path(folder) / "checkall.bat";
  fs::copy_file(BRACKET_CHECK_BATCH, batch);
  fs::copy_file(program_path(), fs::path(folder) / "bracket-check.exe");
  struct Loop {
    std::string input;
    std::string out;
  };
  const Loop loops[] = {
      {"(a)\r\n" + one_past('x') + "\r\n[)\r\n",
       "line 1: " + prompt + as_written(balanced + valid) +
           "line 2: " + prompt + as_written(too_long) + "line 3: " + prompt +
           as_written(mismatch('[', ')') + invalid) + "line 4: " + prompt +
           as_written(no_input)},
      {"(a\x1a)\r\n[b]\r\n",
       "line 1: " + prompt + as_written(more_left + invalid) +
           "line 2: " + prompt + as_written(balanced + valid) +
           "line 3: " + prompt + as_written(no_input)},
  };
  for (const Loop& loop : loops) {
    const Outcome o =
        run_program({loop.input, In::file, Out::captured, batch.c_str()});
    EXPECT_EQ(o.out, loop.out);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.status, 0);
  }
  // No program beside it: cmd says so, and the loop ends at once.
  fs::remove(fs::path(folder) / "bracket-check.exe");
  const Outcome o =
      run_program({"(a)\r\n[b]\r\n", In::file, Out::captured, batch.c_str()});
  EXPECT_EQ(o.out, "line 1: ");
  EXPECT_NE(o.status, 0);
  fs::remove_all(folder);
}

// One line taken from a Windows pipe (fixtures/windows_pipe.cpp), through
// its end, however long, however it ends, however slowly its writer gives
// it, and whether the pipe is left blocking or not; the rest is left in the
// pipe.
TEST(Program, FromAWindowsPipe) {
  struct Case {
    const char* name;
    std::string input;
    bool slow;
    bool nowait;
    std::string out;
    int status;
    std::string left;
  };
  const Case cases[] = {
      {"a line", "(a]\nnext\n", false, false, mismatch('(', ']') + invalid, 0,
       "next\n"},
      {"CR LF", "(a)\r\nnext\r\n", false, false, balanced + valid, 0,
       "next\r\n"},
      {"the longest line, CR LF", longest('x') + "\r\nnext\n", false, false,
       balanced + valid, 0, "next\n"},
      {"CR CR LF past the limit", longest('x') + "\r\r\nnext\n", false, false,
       too_long, 3, "next\n"},
      {"one past the limit", one_past('x') + "\nnext\n", false, false, too_long,
       3, "next\n"},
      {"a million bytes", a_million('(') + "\n(next)\n", false, false, too_long,
       3, "(next)\n"},
      {"a Ctrl-Z first", "\x1a(a]\r\nnext\n", false, false, no_input, 2,
       "next\n"},
      {"a Ctrl-Z within", "(a\x1a)\nnext\n", false, false, more_left + invalid,
       0, "next\n"},
      {"a zero byte", std::string("x\0)\nnext\n", 9), false, false,
       balanced + valid, 0, "next\n"},
      {"no input", "", false, false, no_input, 2, ""},
      {"a slow writer", "(a+b)\nnext\n", true, false, balanced + valid, 0,
       "next\n"},
      {"a slow writer, no line end", "[a]", true, false, balanced + valid, 0,
       ""},
      {"a slow writer, one past the limit", one_past('x') + "\nnext\n", true,
       false, too_long, 3, "next\n"},
      {"a non-blocking pipe, a slow writer", "((a)\n[b]\n", true, true,
       more_left + invalid, 0, "[b]\n"},
      {"a non-blocking pipe, a slow writer, no line end", "[a]", true, true,
       balanced + valid, 0, ""},
      {"a non-blocking pipe, one past the limit", one_past('x') + "\nnext\n",
       true, true, too_long, 3, "next\n"},
      {"a non-blocking pipe, no input", "", false, true, no_input, 2, ""},
  };
  std::string left_file = temp_dir() + "/bracket-check-left-XXXXXX";
  const int fd = mkstemp(left_file.data());
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("BRACKET_CHECK_UNDER_PIPE", windows_path(program_path()).c_str(), 1);
  setenv("BRACKET_CHECK_LEFT", left_file.c_str(), 1);
  for (const Case& c : cases) {
    for (const auto& [name, set] :
         {std::pair{"BRACKET_CHECK_SLOW", c.slow},
          std::pair{"BRACKET_CHECK_NOWAIT", c.nowait}}) {
      if (set) {
        setenv(name, "1", 1);
      } else {
        unsetenv(name);
      }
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
