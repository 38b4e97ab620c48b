// SPDX-License-Identifier: MIT
//
// The real program, end to end: bytes in, exact bytes out, exit status,
// nothing on standard error, and exactly one line taken from standard input.
// These cases hold for a console program on any platform; those that need a
// kind of standard input that a Windows program cannot be given are left
// out for one.

#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Expect {
  std::string out;
  int status;
};

struct Case {
  const char* name;
  Run run;
  std::string out; // what follows the prompt
  int status;
  // What a Windows program does instead, where that differs: a Ctrl-Z
  // that begins a line is the end of the input, and one later in the line
  // ends the expression, as a zero byte does.
  std::optional<Expect> text = std::nullopt;
};

// A line of one byte more than the limit, most of it alphas, each two
// bytes in UTF-8.
std::string utf8_one_past() {
  const std::string alphas = repeat("\xce\xb1", limit / 2);
  return alphas + repeat('x', limit + 1 - alphas.size());
}

// A line that nests past the stack: what it gives, or, where the line is
// too long to take, its refusal.
Case past_the_stack(const char* name, const std::string& line,
                    const std::string& out) {
  if (line.size() > limit) {
    return {name, {line + "\n"}, too_long, 3};
  }
  return {name, {line + "\n"}, out, 0};
}

const Case cases[] = {
    {"EmptyLine", {"\n"}, balanced + valid, 0},
    {"NoBrackets", {"a+b\n"}, balanced + valid, 0},
    {"Balanced", {"(a+b)*[c-d]\n"}, balanced + valid, 0},
    {"Nested", {"{[()]}\n"}, balanced + valid, 0},
    {"Mismatch", {"(a+b]\n"}, mismatch('(', ']') + invalid, 0},
    {"BadNesting", {"([)]\n"}, mismatch('[', ')') + invalid, 0},
    {"MoreRight", {")(\n"}, more_right + invalid, 0},
    {"MoreLeft", {"((a)\n"}, more_left + invalid, 0},
    {"ZeroByteEndsTheExpression",
     {std::string("x\0)\n", 4)},
     balanced + valid,
     0},
    {"ZeroByteFirst", {std::string("\0)\n", 3)}, balanced + valid, 0},
    {"CarriageReturnIgnored", {"(a\r)\n"}, balanced + valid, 0},
    {"CrLfLineEnd", {"(a)\r\n"}, balanced + valid, 0},
    {"ControlZ",
     {"(a\x1a)\n"},
     balanced + valid,
     0,
     Expect{more_left + invalid, 0}},
    {"ControlZThenCrLf",
     {"[\x1a]\r\n"},
     balanced + valid,
     0,
     Expect{more_left + invalid, 0}},
    {"ControlZFirst",
     {"\x1a(a]\n"},
     mismatch('(', ']') + invalid,
     0,
     Expect{no_input, 2}},
    {"ControlZFirstFromAFile",
     {"\x1a(a]\r\n", In::file},
     mismatch('(', ']') + invalid,
     0,
     Expect{no_input, 2}},
    {"ControlZAlone", {"\x1a"}, balanced + valid, 0, Expect{no_input, 2}},
    // Ended by a Ctrl-Z or not, a line past the limit is refused whole.
    {"ControlZInALineOnePastTheLimit",
     {"(\x1a" + repeat('x', limit - 1) + "\n"},
     too_long,
     3},
    {"HighBytesIgnored", {"\xc3\xa9(\xff)\n"}, balanced + valid, 0},
    {"LastLineWithoutLineEnd", {"[a]"}, balanced + valid, 0},
    {"LastLineWithoutLineEndUnbalanced", {"[a"}, more_left + invalid, 0},
    {"OnlyTheFirstLineIsChecked", {"()\n)\n"}, balanced + valid, 0},
    past_the_stack("StackOverflow", repeat('(', depth + 1),
                   overflow + more_left + invalid),
    // The refused [ is the one the ] closes: no ( meets a ].
    past_the_stack("OverflowThenAPair", repeat('(', depth) + "[]",
                   overflow + more_left + invalid),
    past_the_stack("OverflowTwiceAtTheSameDepth", repeat('(', depth + 1) + ")(",
                   overflow + overflow + more_left + invalid),
    // As deep as a line of the longest length can nest.
    {"DeepestNestingInALine",
     {repeat('(', std::min(depth, limit / 2)) +
      repeat(')', std::min(depth, limit / 2)) + "\n"},
     balanced + valid,
     0},
    // The longest line is taken whole: the closer in the last place is
    // seen. A CR right before the LF is part of the line end, and counts
    // nothing.
    {"LongestLine", {repeat('x', limit - 1) + "]\n"}, more_right + invalid, 0},
    {"LongestLineValid",
     {"(" + repeat('x', limit - 2) + ")\n"},
     balanced + valid,
     0},
    {"LongestLineAtEndOfInput",
     {repeat('x', limit - 1) + "]"},
     more_right + invalid,
     0},
    {"LongestLineAndCrLf",
     {repeat('x', limit - 1) + "]\r\n"},
     more_right + invalid,
     0},
    {"LongestLineAndCrLfFromAFile",
     {repeat('x', limit - 1) + "]\r\n", In::file},
     more_right + invalid,
     0},
    {"LongestLineAndCrLfFromASocket",
     {repeat('x', limit - 1) + "]\r\n", In::socket},
     more_right + invalid,
     0},
    // A refused line has a status of its own, 3: the next line is there.
    {"OnePastTheLimit", {one_past('(') + "\n"}, too_long, 3},
    {"OnePastTheLimitAtEndOfInput",
     {"(" + repeat('x', limit - 1) + ")"},
     too_long,
     3},
    {"OnePastTheLimitFromAFile", {one_past('x') + "\n", In::file}, too_long, 3},
    {"OnePastTheLimitFromASocket",
     {one_past('x') + "\n", In::socket},
     too_long,
     3},
    {"OnePastTheLimitAndCrLf", {one_past('x') + "\r\n"}, too_long, 3},
    // A CR that no LF follows is the line's own, and so is a CR before the
    // CR LF that ends the line, on every platform.
    {"LongestLineAndCrAtEndOfInput", {longest('x') + "\r"}, too_long, 3},
    {"LongestLineCrAndMore", {longest('x') + "\rx\n"}, too_long, 3},
    {"LongestLineAndCrCrLf", {longest('x') + "\r\r\n"}, too_long, 3},
    // A letter outside ASCII takes two bytes or more in UTF-8: a line of
    // fewer characters than the limit, but more bytes.
    {"OnePastTheLimitInUtf8", {utf8_one_past() + "\n"}, too_long, 3},
    {"FarPastTheLimit", {a_million('(') + "\n()\n"}, too_long, 3},
    {"NoInput", {""}, no_input, 2},
    {"NoInputFromAFile", {"", In::file}, no_input, 2},
    {"NoInputFromASocket", {"", In::socket}, no_input, 2},
    {"FromAFile", {"(a]\n", In::file}, mismatch('(', ']') + invalid, 0},
    {"FromAFileOpenedForAppending",
     {"(a]\nnext\n", In::appended_file},
     mismatch('(', ']') + invalid,
     0},
    {"FromASocket", {"(a]\n", In::socket}, mismatch('(', ']') + invalid, 0},
    {"StdinClosed", {"", In::closed}, cannot_read(EBADF), 2},
    {"StdinADirectory", {"", In::directory}, cannot_read(EISDIR), 2},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Program : public testing::TestWithParam<Case> {};

TEST_P(Program, WritesExactly) {
  const Case& c = GetParam();
  const Expect want =
      windows_program() && c.text ? *c.text : Expect{c.out, c.status};
  const Outcome o = run_program(c.run);
  EXPECT_EQ(o.out, as_written(prompt + want.out));
  EXPECT_EQ(o.status, want.status);
  EXPECT_EQ(o.err, "");
}

std::vector<Case> applicable_cases() {
  std::vector<Case> some;
  std::copy_if(std::begin(cases), std::end(cases), std::back_inserter(some),
               [](const Case& c) { return applies(c.run.in); });
  return some;
}

INSTANTIATE_TEST_SUITE_P(Cases, Program, testing::ValuesIn(applicable_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// Exactly one line is consumed, whatever standard input is; the rest is
// left for the next reader.
TEST(Program, ConsumesOneLine) {
  struct Rest {
    std::string input;
    std::string left;
  };
  const Rest rests[] = {
      {"(a)\n[b\nrest\n", "[b\nrest\n"},
      {"\nnext\n", "next\n"},
      {"last", ""},
      {one_past('x') + "\nnext\n", "next\n"},
      {"(a)\r\nnext\n", "next\n"},
      {longest('x') + "\r\nnext\n", "next\n"},
      {longest('x') + "\r(next)\nnext\n", "next\n"},
      {far_past('(') + "\n(next)\n", "(next)\n"},
      // A Ctrl-Z, whatever it means to the program, takes no more and no
      // less than its line: the next run starts at the next line.
      {"(a\x1a)\r\n[b]\r\n", "[b]\r\n"},
      {"\x1a(a]\nnext\n", "next\n"},
      {"(\x1a" + one_past(')') + "\nnext\n", "next\n"},
  };
  for (const In in : {In::pipe, In::file, In::appended_file, In::socket}) {
    if (!applies(in)) {
      continue;
    }
    for (const Rest& r : rests) {
      std::string left;
      run_program({r.input, in}, &left);
      EXPECT_EQ(left, r.left) << "input kind " << static_cast<int>(in)
                              << ", input of " << r.input.size() << " bytes";
    }
  }
}

// An overlong line is dropped in blocks of whatever size a reader takes:
// its line end, LF or CR LF, at each place around the ends of blocks of
// the sizes a reader may take, the next line is left whole.
TEST(Program, DropsAnOverlongLineToItsEnd) {
  for (const In in : {In::pipe, In::file}) {
    for (const std::size_t block : {512, 4096, 8192, 65536}) {
      for (std::size_t end = block - 2; end <= block + 2; ++end) {
        for (const std::string line_end : {"\n", "\r\n"}) {
          std::string left;
          const Outcome o = run_program(
              {repeat('x', end - line_end.size()) + line_end + "(next)\n", in},
              &left);
          EXPECT_EQ(o.out, as_written(prompt + too_long));
          EXPECT_EQ(left, "(next)\n")
              << "input kind " << static_cast<int>(in) << ", a line end at "
              << end << ", " << line_end.size() << " bytes";
        }
      }
    }
  }
}

TEST(Program, FarPastTheLimitLeavesTheNextLine) {
  std::string left;
  const Outcome o =
      run_program({a_million('x') + "\n(next)\n", In::pipe}, &left);
  EXPECT_EQ(o.out, as_written(prompt + too_long));
  EXPECT_EQ(left, "(next)\n");
}

} // namespace
