// SPDX-License-Identifier: MIT

#include "model.hpp"

#include "texts.hpp"

#include <algorithm>
#include <vector>

CheckModel model_check(std::string_view expression) {
  expression = expression.substr(0, expression.find('\0'));

  // Every opener still open, the latest last, however deep.
  std::vector<char> open;
  std::string out;
  bool any_beyond = false;
  for (const char c : expression) {
    const int kind = bracket_kind(c);
    if (kind == 0) {
      continue; // not a bracket
    }
    if (kind == 1) {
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
    if (kept && !pair_of(last, c)) {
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

RunModel model_run(std::string_view input, bool windows) {
  // A run takes the first line, through its line end, or all the input
  // where no line end comes.
  const std::size_t line_end = input.find('\n');
  const bool ended = line_end != std::string_view::npos;
  const std::size_t consumed = ended ? line_end + 1 : input.size();
  std::string line(input.substr(0, line_end));
  // A line ends at its LF, and one CR right before it is part of the line
  // end; any other CR is the line's own.
  if (ended && line.ends_with('\r')) {
    line.pop_back();
  }
  // On Windows a Ctrl-Z that begins a line is the end of the input, and
  // one later in the line ends the expression, as a zero byte does; either
  // way the whole line is taken.
  if (windows && line.starts_with('\x1a')) {
    return {prompt + no_input, 2, consumed};
  }
  if (windows) {
    std::replace(line.begin(), line.end(), '\x1a', '\0');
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
