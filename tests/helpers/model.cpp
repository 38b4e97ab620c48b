// SPDX-License-Identifier: MIT

#include "model.hpp"

#include "texts.hpp"

#include <algorithm>
#include <vector>

namespace {

// The pairs, each opener followed by its closer.
constexpr std::string_view pairs = "()[]{}";

} // namespace

CheckModel model_check(std::string_view expression) {
  expression = expression.substr(0, expression.find('\0'));

  // Every opener still open, the latest last, however deep.
  std::vector<char> open;
  std::string out;
  bool any_beyond = false;
  for (const char c : expression) {
    const std::size_t at = pairs.find(c);
    if (at == std::string_view::npos) {
      continue; // not a bracket
    }
    if (at % 2 == 0) {
      // The depth rule: an opener that comes while as many as the stack
      // holds are open lies beyond the stack. It is said once, and it is
      // open all the same.
      if (open.size() >= depth) {
        out += overflow;
        any_beyond = true;
      }
      open.push_back(c);
      continue;
    }
    if (open.empty()) {
      return {out + more_right, 0};
    }
    // A closer closes the latest opener still open. Beyond the stack that
    // opener's kind was never kept, so no mismatch can be named for it.
    const bool kept = open.size() <= depth;
    const char last = open.back();
    open.pop_back();
    if (kept && last != pairs[at - 1]) {
      return {out + mismatch(last, c), 0};
    }
  }
  // An opener beyond the stack was never matched by kind, whatever the
  // closers did.
  if (open.empty() && !any_beyond) {
    return {out + balanced, 1};
  }
  return {out + more_left, 0};
}

RunModel model_run(std::string_view input, bool text_mode) {
  constexpr auto none = std::string_view::npos;
  // Reading stops after the first line end or, in text mode, at the first
  // Ctrl-Z; else at the end of the input.
  const std::size_t line_end = input.find('\n');
  const std::size_t stop =
      std::min(line_end, text_mode ? input.find('\x1a') : none);
  const bool ended = stop != none && stop == line_end;
  const std::size_t consumed = stop == none ? input.size() : stop + 1;
  std::string_view line = input.substr(0, stop);
  // A line ends at its LF, and one CR right before it is part of the line
  // end, whatever the mode; any other CR is the line's own.
  if (ended && line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  if (line.empty() && !ended) {
    return {prompt + no_input, 2, consumed};
  }
  // The length rule: a line longer than the limit is refused whole, and
  // still consumed whole, leaving the next line for the next run.
  if (line.size() > limit) {
    return {prompt + too_long, 3, consumed};
  }
  const CheckModel check = model_check(line);
  return {prompt + check.out + (check.result == 1 ? valid : invalid), 0,
          consumed};
}
