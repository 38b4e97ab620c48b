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
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace {

// A path as cmd names it: wine maps the drive Z: to the root.
std::string windows_path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

// Every line of the file it is given, one run each, after the file's name
// and its number, through a refused one, to the end of the file; a line
// with a Ctrl-Z in it is one line, and one verdict. The batch file runs the
// program beside it, from any folder, and its status says how it went: 0
// every line valid, 1 one invalid or refused, 2 the file unreadable, the
// output unwritten, or the program another (it exits 0, 1 or 3 having
// written no verdict), or that of the run that stopped it, the program
// missing or killed. (A process's status is the low byte of cmd's
// errorlevel.)
TEST(Program, CmdLoop) {
  namespace fs = std::filesystem;
  std::string folder = temp_dir() + "/bracket-check-loop-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const fs::path batch = fs::path(folder) / "checkall.bat";
  const fs::path program = fs::path(folder) / "bracket-check.exe";
  const fs::path file = fs::path(folder) / "expressions.txt";
  const std::string named = windows_path(file.string());
  fs::copy_file(BRACKET_CHECK_BATCH, batch);
  fs::copy_file(program_path(), program);
  const auto write = [&file](const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  };
  // What the batch file writes of each line, through the end of the file.
  const auto lines = [&named](const std::vector<std::string>& runs) {
    std::string all;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      all += named + ":" + std::to_string(i + 1) + ": " + prompt +
             as_written(runs[i]);
    }
    return all;
  };
  struct Loop {
    const char* name;
    std::string input;
    std::string out;
    int status;
  };
  const Loop loops[] = {
      {"a refused and an invalid line",
       "(a)\r\n" + one_past('x') + "\r\n[)\r\n",
       lines({balanced + valid, too_long, mismatch('[', ')') + invalid}), 1},
      {"a Ctrl-Z within a line", "(a\x1a)\r\n[b]\r\n",
       lines({more_left + invalid, balanced + valid}), 1},
      {"every line valid", "(a)\r\n[b]\r\n",
       lines({balanced + valid, balanced + valid}), 0},
      {"the last line without its line end", "(a)\r\n[b]",
       lines({balanced + valid, balanced + valid}), 0},
      {"an empty file", "", lines({}), 0},
  };
  for (const Loop& loop : loops) {
    write(loop.input);
    const Outcome o = run_program({.input = "",
                                   .in = In::file,
                                   .program = batch.c_str(),
                                   .argument = named.c_str()});
    EXPECT_EQ(o.out, loop.out) << loop.name;
    EXPECT_EQ(o.err, "") << loop.name;
    EXPECT_EQ(o.status, loop.status) << loop.name;
  }
  // Where it cannot go on.
  write("(a)\r\n[b)\r\n");
  const std::string directory = windows_path(folder);
  const std::string missing = named + ".missing";
  struct Stop {
    const char* name;
    Out out;
    const char* argument;
    int status;
  };
  const Stop stops[] = {
      {"output to a full device", Out::full, named.c_str(), 2},
      {"output closed", Out::closed, named.c_str(), 2},
      {"its reader gone", Out::gone, named.c_str(), 2},
      {"a folder to read", Out::captured, directory.c_str(), 2},
      {"no file to read", Out::captured, missing.c_str(), 2},
      {"no file named", Out::captured, nullptr, 2},
  };
  for (const Stop& stop : stops) {
    const Outcome o = run_program({.input = "",
                                   .in = In::file,
                                   .out = stop.out,
                                   .program = batch.c_str(),
                                   .argument = stop.argument});
    EXPECT_EQ(o.status, stop.status) << stop.name;
  }
  // Another program in its place, which reads nothing, ends the batch file
  // with 2, whatever its status says: at once where it writes no verdict,
  // and where it writes one each time, before it has been run more often
  // than the file has bytes; the program killed, with its status. Nothing
  // of a line is shown.
  fs::remove(program);
  fs::copy_file(WINDOWS_STANDIN, program);
  struct Other {
    const char* name;
    const char* exits; // STANDIN_EXIT; killed where null
    std::string writes;
    int status;
  };
  const Other others[] = {
      {"exits 0", "0", "", 2},
      {"exits 1", "1", "", 2},
      {"exits 3", "3", "", 2},
      {"a verdict, read nothing", "0", prompt + balanced + valid, 2},
      {"killed", nullptr, "", 0xC000013A & 0xff},
  };
  for (const Other& other : others) {
    if (other.exits) {
      setenv("STANDIN_EXIT", other.exits, 1);
    }
    setenv("STANDIN_WRITES", other.writes.c_str(), 1);
    const Outcome o = run_program({.input = "",
                                   .in = In::file,
                                   .program = batch.c_str(),
                                   .argument = named.c_str()});
    unsetenv("STANDIN_EXIT");
    unsetenv("STANDIN_WRITES");
    EXPECT_EQ(o.out, "") << other.name;
    EXPECT_EQ(o.status, other.status) << other.name;
  }
  // No program beside it: cmd says so, and the loop ends at once, with
  // cmd's 9009.
  fs::remove(program);
  const Outcome o = run_program({.input = "",
                                 .in = In::file,
                                 .program = batch.c_str(),
                                 .argument = named.c_str()});
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 9009 & 0xff);
  fs::remove_all(folder);
}

// The examples of the zip's README.txt, each block of them run by cmd in a
// folder of the zip's files, give what they show; the typed line of
// "bracket-check" alone is its standard input.
TEST(Program, ReadmeExamples) {
  namespace fs = std::filesystem;
  std::ifstream readme(BRACKET_CHECK_WINDOWS_README, std::ios::binary);
  ASSERT_TRUE(readme.good()) << "cannot read " << BRACKET_CHECK_WINDOWS_README;
  const std::string at = "  C:\\bracket-check> ";
  struct Block {
    std::vector<std::string> commands;
    std::string shows;
    std::string typed;
  };
  std::vector<Block> blocks;
  bool in_block = false;
  for (std::string line; std::getline(readme, line);) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.starts_with(at)) {
      if (!in_block) {
        blocks.emplace_back();
        in_block = true;
      }
      blocks.back().commands.push_back(line.substr(at.size()));
    } else if (in_block && line.starts_with("  ")) {
      blocks.back().shows += line.substr(2) + "\r\n";
    } else {
      in_block = false;
    }
  }
  ASSERT_GE(blocks.size(), 3U) << "too few examples in the README";
  std::string folder = temp_dir() + "/bracket-check-readme-XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  fs::copy_file(BRACKET_CHECK_BATCH, fs::path(folder) / "checkall.bat");
  fs::copy_file(program_path(), fs::path(folder) / "bracket-check.exe");
  const fs::path runs = fs::path(folder) / "example.bat";
  for (Block& block : blocks) {
    // The typed line is not echoed: the prompt is followed by what comes
    // after it.
    if (block.commands.front() == "bracket-check" &&
        block.shows.starts_with(prompt)) {
      const std::size_t end = block.shows.find("\r\n");
      block.typed = block.shows.substr(prompt.size(), end - prompt.size());
      block.shows = prompt + block.shows.substr(end + 2);
    }
    std::ofstream batch(runs, std::ios::binary);
    batch << "@echo off\r\ncd /d \"%~dp0\"\r\n";
    for (const std::string& command : block.commands) {
      // A batch file runs another and comes back only where called.
      batch << (command.starts_with("checkall.bat") ? "call " : "") << command
            << "\r\n";
    }
    batch.close();
    const Outcome o =
        run_program({.input = block.typed.empty() ? "" : block.typed + "\r\n",
                     .in = In::file,
                     .program = runs.c_str()});
    EXPECT_EQ(o.out, block.shows) << block.commands.front();
    EXPECT_EQ(o.err, "") << block.commands.front();
  }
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
