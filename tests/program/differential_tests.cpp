// SPDX-License-Identifier: MIT
//
// The real program against the reference model, on thousands of generated
// inputs: every byte of standard output, the exit status, and what is left
// of standard input for the next reader must agree.
//
// The inputs come from a seeded generator, one seed per case. Set
// BRACKET_CHECK_SEED to run another series; a failure names the case's own
// seed and shows its input.

#include "model.hpp"
#include "process.hpp"
#include "texts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace {

constexpr int shards = 8;
#ifdef CASES_PER_SHARD
constexpr int cases_per_shard = CASES_PER_SHARD;
#else
constexpr int cases_per_shard = 400;
#endif

// Under AddressSanitizer, its leak scan at each run's exit is most of what
// a run costs. The program allocates nothing (its line and its stack are
// fixed arrays), so a leak would show on any path: program_tests looks for
// one on each of its cases, and the generated inputs leave the scan out.
void without_leak_scan() {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string given =
      options == nullptr ? "" : std::string(options) + ":";
  setenv("ASAN_OPTIONS", (given + "detect_leaks=0").c_str(), 1);
#endif
#endif
}

std::uint64_t base_seed() {
  const char* text = std::getenv("BRACKET_CHECK_SEED");
  return text == nullptr ? 20261211 : std::strtoull(text, nullptr, 0);
}

// The closer that pairs with the opener c.
char closer_for(char c) { return pairs[pairs.find(c) + 1]; }

// Every printable byte that is no bracket: a bracket that the program took
// and the tests did not would show among them.
std::string others() {
  std::string all;
  for (char c = ' '; c <= '~'; ++c) {
    if (bracket_kind(c) == 0) {
      all += c;
    }
  }
  return all;
}

class Generator {
public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // A whole standard input: one line, its line end or none, and often more
  // input after it.
  std::string input() {
    if (below(100) == 0) {
      return "";
    }
    std::string all = line();
    const auto end = below(10);
    if (end < 8) {
      all += '\n';
    } else if (end == 8) {
      all += "\r\n";
    }
    if (end <= 8 && below(2) == 0) {
      all += noise(below(20)) + "\n" + noise(below(20));
    }
    return all;
  }

private:
  std::uint64_t below(std::uint64_t n) {
    return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_);
  }

  char pick(std::string_view from) { return from[below(from.size())]; }

  // Line lengths cluster around the limits: the stack's depth and the
  // line's longest length.
  std::size_t length() {
    switch (below(6)) {
    case 0:
      return below(4);
    case 1:
      return depth - 2 + below(5);
    case 2:
      return limit - 2 + below(5);
    case 3:
      return 100 + below(5000);
    default:
      return below(61);
    }
  }

  // Any byte but a line end, brackets most often.
  char byte() {
    switch (below(10)) {
    case 0:
      // Each ends an expression: a Ctrl-Z on Windows alone.
      return below(2) == 0 ? '\0' : '\x1a';
    case 1:
      return '\r';
    case 2:
      return static_cast<char>(128 + below(128));
    case 3: {
      const auto c = static_cast<char>(below(32));
      return c == '\n' ? '\t' : c;
    }
    case 4:
    case 5:
      return pick(others_);
    default:
      return pick(pairs);
    }
  }

  std::string noise(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
      s += byte();
    }
    return s;
  }

  // Openers to a depth around the stack's limit, then closers, mostly the
  // right ones, to a length around the line's limit. Where no line the
  // program takes can overflow the stack, the openers go as deep as a line
  // can hold instead.
  std::string deep() {
    std::string opened;
    const std::size_t around = overflows_in_a_line ? depth : limit;
    const std::size_t deepest = around - 3 + below(7);
    for (std::size_t i = 0; i < deepest; ++i) {
      opened += pick(openers_);
      if (below(16) == 0) {
        opened += pick(others_);
      }
    }
    std::string s = opened;
    const std::size_t total = limit - 3 + below(6);
    for (std::size_t i = 0; s.size() < total; ++i) {
      const char o = opened[opened.size() - 1 - (i % opened.size())];
      if (below(10) == 0) {
        s += pick(closers_);
      } else {
        s += bracket_kind(o) == 1 ? closer_for(o) : o;
      }
    }
    return s;
  }

  // A well nested line of up to the longest length, then perhaps one
  // change.
  std::string nested() {
    std::string s;
    std::string open;
    const std::size_t n = below(limit + 1);
    while (s.size() < n) {
      if (!open.empty() && (s.size() + open.size() >= n || below(2) == 0)) {
        s += closer_for(open.back());
        open.pop_back();
      } else if (below(4) == 0) {
        s += pick(others_);
      } else {
        open += pick(openers_);
        s += open.back();
      }
    }
    if (!s.empty() && below(2) == 0) {
      const std::size_t at = below(s.size());
      switch (below(3)) {
      case 0:
        s.erase(at, 1);
        break;
      case 1:
        s.insert(at, 1, pick(pairs));
        break;
      default:
        s[at] = pick(pairs);
        break;
      }
    }
    return s;
  }

  std::string line() {
    switch (below(4)) {
    case 0:
      return deep();
    case 1:
      return nested();
    default:
      return noise(length());
    }
  }

  std::mt19937_64 rng_;
  const std::string openers_ = openers();
  const std::string closers_ = closers();
  const std::string others_ = others();
};

const char* const kind_names[] = {"pipe", "file", "socket"};

In input_kind(std::uint64_t seed) {
  switch (seed % 8) {
  case 0:
  case 1:
    return In::file;
  case 2:
    return applies(In::socket) ? In::socket : In::pipe;
  default:
    return In::pipe;
  }
}

std::string shown(const std::string& bytes) {
  std::string s = "\"";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      s += '\\';
      s += c;
    } else if (u >= 0x20 && u < 0x7f) {
      s += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      s += escape;
    }
  }
  return s + "\"";
}

class Differential : public testing::TestWithParam<int> {
public:
  static void SetUpTestSuite() { without_leak_scan(); }
};

TEST_P(Differential, ProgramAgreesWithTheModel) {
  // How the cases ended, to show what the series covered.
  int valids = 0;
  int overflows = 0;
  int refusals = 0;
  for (int i = 0; i < cases_per_shard; ++i) {
    const std::uint64_t seed =
        base_seed() +
        (static_cast<std::uint64_t>(GetParam()) * cases_per_shard) +
        static_cast<std::uint64_t>(i);
    const std::string input = Generator(seed).input();
    const In kind = input_kind(seed);
    const RunModel want = model_run(input, windows_program());
    std::string left;
    const Outcome got = run_program({input, kind}, &left);

    const bool agree = got.out == as_written(want.out) &&
                       got.status == want.status && got.err.empty() &&
                       left == input.substr(want.consumed);
    ASSERT_TRUE(agree) << "seed " << seed << " (BRACKET_CHECK_SEED=" << seed
                       << " reruns it first), through a "
                       << kind_names[static_cast<int>(kind)] << "\n  input "
                       << shown(input) << "\n  wrote " << shown(got.out)
                       << ", status " << got.status << ", stderr "
                       << shown(got.err) << ", left " << shown(left)
                       << "\n  model " << shown(want.out) << ", status "
                       << want.status << ", left "
                       << shown(input.substr(want.consumed));
    valids += static_cast<int>(want.out.ends_with(valid));
    overflows += static_cast<int>(want.out.find(overflow) != std::string::npos);
    refusals += static_cast<int>(want.status != 0);
  }
  std::printf("%d cases: %d valid, %d invalid, %d with overflow, %d not "
              "checked\n",
              cases_per_shard, valids, cases_per_shard - valids - refusals,
              overflows, refusals);
}

INSTANTIATE_TEST_SUITE_P(Seeds, Differential, testing::Range(0, shards));

// Overflows are what the generated series are most likely to lose when the
// depth or the limit changes: wherever a line can overflow the stack, the
// generator must give such lines, and plenty of them.
TEST(Generator, OverflowsTheStackWhereALineCan) {
  if (!overflows_in_a_line) {
    std::printf("no line of %zu bytes can overflow a stack of %zu\n", limit,
                depth);
    return;
  }
  constexpr int inputs = 4000;
  int overflows = 0;
  for (int i = 0; i < inputs; ++i) {
    const RunModel want = model_run(Generator(base_seed() + i).input());
    overflows += static_cast<int>(want.out.find(overflow) != std::string::npos);
  }
  EXPECT_GE(overflows, inputs / 50)
      << "of " << inputs << " generated inputs, " << overflows
      << " overflow the stack of " << depth << ", though a line of " << limit
      << " bytes can";
}

} // namespace
