// SPDX-License-Identifier: MIT
//
// check on arbitrary bytes. Each input must give overflow lines and then
// exactly one diagnostic line, a result of 0 or 1 that fits the line,
// a stack within its bounds, and the reference model's very answer.

#include "bracket_checker.hpp"
#include "bracket_stack.hpp"
#include "capture.hpp"
#include "model.hpp"
#include "texts.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// The mismatch line of an opener and a closer of another kind.
bool is_mismatch_line(std::string_view line) {
  const std::string closing = closers();
  return std::ranges::any_of(openers(), [&](char o) {
    return std::ranges::any_of(closing, [&](char c) {
      return !pair_of(o, c) && line == mismatch(o, c);
    });
  });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  // The stack is process-wide and never reset: empty it the only way there
  // is, so that this input starts from empty as a run of the program does.
  while (top != -1) {
    pop();
  }

  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::int32_t result = check(input.c_str());
  const std::string out = take_output();

  if (result != 0 && result != 1) {
    fail("check returns 0 or 1", input, std::to_string(result));
  }
  if (top < -1 || top > stack_capacity - 1) {
    fail("top stays within the stack", input, std::to_string(top));
  }

  std::string_view rest = out;
  while (rest.starts_with(overflow)) {
    rest.remove_prefix(overflow.size());
  }
  const bool passed = rest == balanced;
  if (!passed && rest != more_left && rest != more_right &&
      !is_mismatch_line(rest)) {
    fail("one diagnostic line after the overflow lines", input, out);
  }
  if (passed != (result == 1)) {
    fail("the result fits the diagnostic line", input, out);
  }

  const CheckModel want = model_check(input);
  if (out != want.out || result != want.result) {
    fail("agrees with the model", input,
         "wrote:\n" + out + "model:\n" + want.out);
  }
  return 0;
}
