// SPDX-License-Identifier: MIT
//
// match, and check with its diagnostic lines, each check in a fresh process.

#include "bracket_checker.hpp"
#include "bracket_stack.hpp"
#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Every byte value, as a char.
std::string every_byte() {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    all += static_cast<char>(b);
  }
  return all;
}

TEST(Match, PairsExactlyTheKindsOfBracket) {
  for (const char a : every_byte()) {
    for (const char b : every_byte()) {
      if (pair_of(a, b) != (match(a, b) == 1)) {
        ADD_FAILURE() << "match("
                      << static_cast<int>(static_cast<unsigned char>(a)) << ", "
                      << static_cast<int>(static_cast<unsigned char>(b))
                      << ") is " << match(a, b);
      }
    }
  }
}

struct Case {
  std::string expression; // may hold zero bytes: check sees up to the first
  std::string out;        // the lines check writes (and the stack's)
  int result;
  int top; // what is left on the stack afterwards
};

// Runs check in a child and reports what it wrote, its result and top.
Outcome run_check(const std::string& expression) {
  return in_child([&expression] {
    const int result = check(expression.c_str());
    std::printf("result %d top %d\n", result, top);
    return 0;
  });
}

constexpr int full = static_cast<int>(depth) - 1; // top of the full stack

const Case cases[] = {
    {"", balanced, 1, -1},
    {"a+b", balanced, 1, -1},
    {"{[()]}", balanced, 1, -1},
    {"(a+b)*[c-d]", balanced, 1, -1},
    {"(a+b]", mismatch('(', ']'), 0, -1},
    {"([)]", mismatch('[', ')'), 0, 0},
    {"{)", mismatch('{', ')'), 0, -1},
    {"[}", mismatch('[', '}'), 0, -1},
    {"(]) ", mismatch('(', ']'), 0, -1},
    {")(", more_right, 0, -1},
    {"()]", more_right, 0, -1},
    {"((a)", more_left, 0, 0},
    {"[[{", more_left, 0, 2},
    {std::string("x\0)", 3), balanced, 1, -1},
    {std::string("(\0)", 3), more_left, 0, 0},
    {"\x80(\xff)\r\x7f", balanced, 1, -1},
    {"<a>", balanced, 1, -1},
    // The deepest nesting the stack holds.
    {repeat('(', depth) + repeat(')', depth), balanced, 1, -1},
    {repeat('(', depth + 1), overflow + more_left, 0, full},
    {repeat('(', depth + 2), overflow + overflow + more_left, 0, full},
    // A refused opener is still open: the next closer closes it, not the
    // opener below it, and names no mismatch, since its kind was not kept.
    {repeat('(', depth) + "[]", overflow + more_left, 0, full},
    {repeat('(', depth) + "{}", overflow + more_left, 0, full},
    {repeat('(', depth) + "[)", overflow + more_left, 0, full},
    {repeat('(', depth) + "[)]", overflow + mismatch('(', ']'), 0, full - 1},
    {repeat('(', depth - 1) + "[)", mismatch('[', ')'), 0, full - 1},
    // Each opener beyond the stack's depth is refused, and said, once.
    {repeat('(', depth + 1) + ")(", overflow + overflow + more_left, 0, full},
    // Even when every opener is closed, one that was refused was never
    // matched by kind, so the expression does not pass as balanced.
    {repeat('(', depth + 1) + repeat(')', depth + 1), overflow + more_left, 0,
     -1},
    {repeat('(', depth) + "[" + repeat(')', depth + 1), overflow + more_left, 0,
     -1},
    {repeat('(', depth + 1) + repeat(')', depth), overflow + more_left, 0, 0},
    {repeat('(', depth + 2) + repeat(')', depth),
     overflow + overflow + more_left, 0, 1},
    {repeat('(', depth + 1) + repeat(')', depth + 2), overflow + more_right, 0,
     -1},
    {repeat('(', depth + 1) + repeat(')', depth - 1) + "]",
     overflow + mismatch('(', ']'), 0, 0},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << testing::PrintToString(c.expression);
}

class Check : public testing::TestWithParam<Case> {};

TEST_P(Check, WritesOneDiagnosticLine) {
  const Case& c = GetParam();
  const Outcome o = run_check(c.expression);
  EXPECT_EQ(o.out, c.out + "result " + std::to_string(c.result) + " top " +
                       std::to_string(c.top) + "\n");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Check, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return "case" + std::to_string(info.index);
                         });

// Each byte alone: an opener is left open, a closer finds nothing open,
// and any other byte is passed over; so the program takes no byte for a
// bracket that the tests do not, nor the other way about.
TEST(Check, TakesForBracketsTheKindsAlone) {
  for (const char c : every_byte()) {
    if (c == '\0') {
      continue; // ends the expression
    }
    const int kind = bracket_kind(c);
    const std::string want = kind == 1    ? more_left + "result 0 top 0\n"
                             : kind == -1 ? more_right + "result 0 top -1\n"
                                          : balanced + "result 1 top -1\n";
    EXPECT_EQ(run_check(std::string(1, c)).out, want)
        << "byte " << static_cast<int>(static_cast<unsigned char>(c));
  }
}

} // namespace
