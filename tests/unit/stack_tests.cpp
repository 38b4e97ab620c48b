// SPDX-License-Identifier: MIT
//
// The bracket stack, each case in a fresh process of its own.

#include "bracket_stack.hpp"
#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Entries are indexed 0 to depth - 1, and an empty stack has top -1, so the full stack's top is
// depth - 1.
constexpr int full = static_cast<int>(depth) - 1; // top of the full stack

// The byte that fill() pushes n-th: printable, and never a bracket.
char nth(int n) { return static_cast<char>('0' + (n % 32)); }

// Pushes depth bytes, nth(0) first, filling the stack.
void fill() {
  // Runs n from 0 through full, exactly depth pushes; one more would print an overflow line into
  // the expected output.
  for (int n = 0; n <= full; ++n) {
    push(nth(n));
  }
}

// What emptying the full stack gives, the newest byte first.
std::string filled_newest_first() {
  std::string all;
  // Counts down from full, because pop gives the newest entry first.
  for (int n = full; n >= 0; --n) {
    all += nth(n);
  }
  return all;
}

std::string top_is(int index) { return "top " + std::to_string(index) + "\n"; }

// body runs alone in a child process; out is all it writes to standard output and status is its
// exit status.
struct Case {
  const char* name;
  int (*body)();
  std::string out;
  int status;
};

// Each body starts in a fresh process, so the global stack and top begin empty and no case sees
// another's pushes.
const Case cases[] = {
    {"pop on a fresh stack underflows and ends the process",
     [] {
       std::printf("top %d\n", top);
       // Underflow prints its text and ends the process with status 1, so "pop returned" must
       // never appear.
       pop();
       std::puts("pop returned");
       return 0;
     },
     top_is(-1) + underflow, 1},
    {"push then pop gives the code back and empties the stack",
     [] {
       push('(');
       // pop gives the entry back as a number: '(' prints as 40.
       std::printf("%d\n", pop());
       std::printf("top %d\n", top);
       return 0;
     },
     "40\n" + top_is(-1), 0},
    {"last in, first out",
     [] {
       push('[');
       push('{');
       push('(');
       for (int i = 0; i < 3; ++i) {
         // The three pops come out in reverse order of the pushes: '(' 40, '{' 123, '[' 91.
         std::printf("%d\n", pop());
       }
       return 0;
     },
     "40\n123\n91\n", 0},
    {"as many pushes as the depth fit silently",
     [] {
       fill();
       std::printf("top %d\n", top);
       return 0;
     },
     top_is(full), 0},
    {"one push more is refused and stores nothing",
     [] {
       fill();
       // The refused push leaves top at full and the last entry untouched, so the pop still gives
       // nth(full) rather than 'z'.
       push('z');
       std::printf("top %d\n", top);
       std::printf("%c\n", static_cast<char>(pop())); // the last byte pushed
       return 0;
     },
     overflow + top_is(full) + nth(full) + "\n", 0},
    {"every refused push says so once",
     [] {
       fill();
       push('a');
       push('b');
       push('c');
       std::printf("top %d\n", top);
       return 0;
     },
     overflow + overflow + overflow + top_is(full), 0},
    {"after a pop from the full stack a push stores in the last entry",
     [] {
       fill();
       pop();
       push('z');
       // 'z' is 122; it lands in stack[full], the slot that the pop freed.
       std::printf("top %d entry %d\n", top, stack[full]);
       std::printf("%d\n", pop());
       return 0;
     },
     "top " + std::to_string(full) + " entry 122\n122\n", 0},
    {"emptying the full stack returns every entry, newest first",
     [] {
       fill();
       for (int i = 0; i <= full; ++i) {
         std::printf("%c", static_cast<char>(pop()));
       }
       std::printf("\ntop %d\n", top);
       // This pop finds the stack already empty, so it underflows and the process ends with status
       // 1.
       pop();
       return 0;
     },
     filled_newest_first() + "\n" + top_is(-1) + underflow, 1},
    {"bytes above 127 come back negative and narrow to the byte pushed",
     [] {
       const unsigned char bytes[] = {0x80, 0xE9, 0xFF, 0x7F};
       for (const unsigned char b : bytes) {
         push(static_cast<char>(b));
         // The expected output has the entry come back as a signed char, so 0xE9 prints as -23,
         // and casting it to unsigned char gives back the byte that was pushed.
         const auto entry = pop();
         std::printf("%d %d\n", entry,
                     static_cast<unsigned char>(entry) == b ? 1 : 0);
       }
       return 0;
     },
     "-128 1\n-23 1\n-1 1\n127 1\n", 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Stack : public testing::TestWithParam<Case> {};

TEST_P(Stack, Behaves) {
  const Case& c = GetParam();
  const Outcome o = in_child(c.body);
  EXPECT_EQ(o.out, c.out);
  EXPECT_EQ(o.status, c.status);
  EXPECT_EQ(o.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Stack, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                           // Each test is named by its index, because the case names contain
                           // spaces.
                           return "case" + std::to_string(info.index);
                         });

} // namespace
