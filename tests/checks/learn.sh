#!/bin/sh
# SPDX-License-Identifier: MIT
#
# learn.sh PROGRAM CORE FOLDER: what the program writes, and with which
# exit status, learnt by running it, never read from its sources, into
# FOLDER for docs.sh to hold the documents to. CORE is the stack and the
# checker alone: without an argument it takes the stack's underflow, which
# the program never reaches; with one it checks it, however long, which
# finds the stack's depth even where no line the program takes can
# overflow it. FOLDER gets:
# - texts: each text the program writes, a line each, as
#   "TEXT<tab>STATUS<tab>KIND<tab>INSTANCE": the status it ends with (none
#   for the lines that come before another); how it varies (exact; reason,
#   a prefix and then anything; pair, a prefix and then two brackets around
#   a fixed middle; system, a reason the system gives for a failed read);
#   and one instance of it;
# - outcomes: the outcomes that prose names, each a lower-case extended
#   regular expression and the status it ends with;
# - prompt, limit (the longest line taken, in bytes), depth (the stack's),
#   statuses (every status a run ends with) and unwritten (the status of
#   a verdict that cannot be written), a file each.
set -u
program=$1
core=$2
out=$3
for file in "$program" "$core"; do
  [ -x "$file" ] || {
    echo "cannot run $file"
    exit 1
  }
done
rm -rf "$out" && mkdir -p "$out/runs" || exit 1
tmp=$out/runs

# The outcomes that prose names, each with the run whose status it is.
outcomes='end(s|ed)? (of )?the input|end of input|input has ended	none
fail|cannot read|read failed	closed
could not be written|write|sigpipe	unwritten
refus|too long	long
check was made	balanced'

# ask NAME INPUT: the program's output for INPUT in $tmp/NAME, and its
# status in $tmp/NAME.status.
ask() {
  printf '%s' "$2" | "$program" >"$tmp/$1" 2>&1
  echo $? >"$tmp/$1.status"
}
# first NAME [NAME]: the first line of NAME's output, or what it shares
# with the first line of the other's.
first() {
  awk 'FNR == 1 { line[++n] = $0 }
    END {
      if (n == 1) { print line[1]; exit }
      for (i = 1; i <= length(line[1]); i++)
        if (substr(line[1], i, 1) != substr(line[2], i, 1)) break
      print substr(line[1], 1, i - 1)
    }' "$tmp/$1" ${2:+"$tmp/$2"}
}
status() { cat "$tmp/$1.status"; }
openers() { printf "%${1}s" | tr ' ' '('; }

# The prompt is what the first lines of any two runs share, when their
# diagnostics differ from their first letter.
ask balanced '(a+b)*[c-d]
'
ask right ')
'
prompt=$(first balanced right)
[ -n "$prompt" ] || {
  echo "the program writes no prompt:"
  cat "$tmp/balanced"
  exit 1
}
# Without the prompt: the diagnostic line, or whatever follows the prompt.
after() { first "$@" | cut -c $((${#prompt} + 1))-; }
ask left '(
'
ask open_round '(]
'
ask open_square '[)
'
ask none ''
"$program" <&- >"$tmp/closed" 2>&1
echo $? >"$tmp/closed.status"
"$program" </ >"$tmp/directory" 2>&1
echo $? >"$tmp/directory.status"
"$core" >"$tmp/underflow" 2>&1
echo $? >"$tmp/underflow.status"
printf '()\n' | "$program" >/dev/full 2>&1
echo $? >"$tmp/unwritten.status"
[ "$(status directory)" = "$(status closed)" ] || {
  echo "the program ends a failed read with status $(status closed) or $(status directory)"
  exit 1
}

# The longest line taken: lines one byte longer, until one is refused.
n=0
while :; do
  n=$((n + 1))
  ask long "$(printf "%${n}s" | tr ' ' x)
"
  [ "$(status long)" = 0 ] || break
  [ $n -lt 100000 ] || {
    echo "the program takes lines of 100000 bytes, and no limit was found"
    exit 1
  }
done
limit=$((n - 1))
# The depth: one opener more each time, checked alone, until the stack
# overflows; then whether a line the program takes is deep enough to show
# it, which it must be where the line has room.
depth=0
while :; do
  "$core" "$(openers $((depth + 1)))" >"$tmp/deep" 2>&1
  [ "$(sed -n 1p "$tmp/deep")" = "$(after left)" ] || break
  depth=$((depth + 1))
  [ $depth -lt 100000 ] || {
    echo "no stack overflow within 100000 openers"
    exit 1
  }
done
overflow=$(sed -n 1p "$tmp/deep")
if [ $depth -lt "$limit" ]; then
  ask deep "$(openers $((depth + 1)))
"
  [ "$(after deep)" = "$overflow" ] && [ "$(status deep)" = 0 ] || {
    echo "the program, given $((depth + 1)) openers, does not say \"$overflow\": $(cat "$tmp/deep")"
    exit 1
  }
fi

reason=$(after closed directory)
{
  printf '%s\t\texact\t\n' "$prompt"
  printf '%s\t\texact\t\n' "$(after balanced)"
  printf '%s\t0\texact\t\n' "$(sed -n 2p "$tmp/balanced")"
  printf '%s\t0\texact\t\n' "$(sed -n 2p "$tmp/right")"
  printf '%s\t\texact\t\n' "$(after right)"
  printf '%s\t\texact\t\n' "$(after left)"
  printf '%s\t\tpair\t%s\n' "$(after open_round open_square)" "$(after open_round)"
  printf '%s\t\texact\t\n' "$overflow"
  printf '%s\t%s\texact\t\n' "$(after none)" "$(status none)"
  printf '%s\t%s\treason\t%s\n' "$reason" "$(status closed)" "$(after closed)"
  printf '%s\t%s\texact\t\n' "$(after long)" "$(status long)"
  printf '%s\t%s\texact\t\n' "$(head -n 1 "$tmp/underflow")" "$(status underflow)"
  # The system's reasons of the failed reads, which the documents give.
  for run in closed directory; do
    printf '%s\t\tsystem\t\n' "$(after $run | cut -c $((${#reason} + 1))-)"
  done
} >"$out/texts"
printf '%s\n' "$outcomes" | while IFS='	' read -r words run; do
  printf '%s\t%s\n' "$words" "$(status "$run")"
done >"$out/outcomes"
printf '%s\n' "$prompt" >"$out/prompt"
echo $limit >"$out/limit"
echo $depth >"$out/depth"
status unwritten >"$out/unwritten"
for run in balanced none closed long underflow unwritten; do status $run; done |
  sort -u | tr '\n' ' ' >"$out/statuses"
echo "the program: prompt '$prompt', lines of at most $limit bytes, stack" \
  "$depth deep, statuses $(cat "$out/statuses")$(cat "$out/unwritten") for an unwritable verdict"
