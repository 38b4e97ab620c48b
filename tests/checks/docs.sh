#!/bin/sh
# SPDX-License-Identifier: MIT
#
# docs.sh PROGRAM UNDERFLOW MANPAGE SOURCE CMAKE: README.md and the manual
# page say what the program does, and CONTRIBUTING.md names every build.
#
# What the program does is learnt by running it, never read from its
# sources: its prompt and every line it writes, the longest line it takes,
# the depth of its stack, and the status each outcome ends with (UNDERFLOW
# is a program that takes the stack's own underflow, which the program
# never reaches). Then, in README.md and in the manual page MANPAGE (as
# groff renders it, unhyphenated, each paragraph on one line):
# - every text the program writes is there;
# - every "N bytes" is the longest line, and every "N deep" or "depth of N"
#   the stack's depth;
# - the exit status table has a row for each status the program ends with,
#   and each row names the texts that end with its status, and no other;
# - every example, a line that starts with "$ " and what follows it, gives
#   exactly that output when it is run (in a folder of its own for each
#   block of examples; `$ bracket-check` alone is a terminal, whose first
#   line shows what was typed after the prompt).
# And CONTRIBUTING.md names every configure preset that CMakePresets.json
# declares, as CMAKE lists them, and every target of the Makefile; and no
# preset that is not declared. Each finding names the file it is in.
set -u
program=$1
underflow=$2
manpage=$3
source=$4
cmake=$5
readme=$source/README.md
man_source=docs/bracket-check.1.in
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}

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

# The prompt is what the first lines of any two runs share, when their
# diagnostics differ from their first letter.
ask balanced '(a+b)*[c-d]
'
ask right ')
'
prompt=$(first balanced right)
# Without the prompt: the diagnostic line, or whatever follows the prompt.
after() { first "$@" | cut -c $((${#prompt} + 1))-; }
[ -n "$prompt" ] || {
  echo "the program writes no prompt:"
  cat "$tmp/balanced"
  exit 1
}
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
"$underflow" >"$tmp/underflow" 2>&1
echo $? >"$tmp/underflow.status"
printf '()\n' | "$program" >/dev/full 2>&1
unwritten=$?

# The longest line taken, and the depth: lines one byte longer, or one
# opener more, until the line is refused or the stack overflows.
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
depth=0
while :; do
  ask deep "$(printf "%$((depth + 1))s" | tr ' ' '(')
"
  [ "$(after deep)" = "$(after left)" ] || break
  depth=$((depth + 1))
  [ $depth -le "$limit" ] || break
done
overflow=$(after deep)
[ $depth -lt "$limit" ] && [ "$(status deep)" = 0 ] || {
  echo "no stack overflow within the longest line: $(cat "$tmp/deep")"
  exit 1
}

# Each text the program writes, and the status it ends with (none for the
# lines that come before another).
texts="$tmp/texts"
{
  printf '%s\t\n' "$prompt"
  printf '%s\t\n' "$(after balanced)"
  printf '%s\t0\n' "$(sed -n 2p "$tmp/balanced")"
  printf '%s\t0\n' "$(sed -n 2p "$tmp/right")"
  printf '%s\t\n' "$(after right)"
  printf '%s\t\n' "$(after left)"
  printf '%s\t\n' "$(after open_round open_square)"
  printf '%s\t\n' "$overflow"
  printf '%s\t%s\n' "$(after none)" "$(status none)"
  printf '%s\t%s\n' "$(after closed directory)" "$(status closed)"
  printf '%s\t%s\n' "$(after long)" "$(status long)"
  printf '%s\t%s\n' "$(head -n 1 "$tmp/underflow")" "$(status underflow)"
} >"$texts"
if [ "$(status directory)" != "$(status closed)" ]; then
  fail "the program ends a failed read with status $(status closed) or $(status directory)"
fi
# Every status the program ends with, an unwritable verdict's included.
statuses=$({
  cut -f 2 "$texts"
  echo "$unwritten"
} | grep . | sort -u | tr '\n' ' ')
echo "the program: prompt '$prompt', lines of at most $limit bytes, stack" \
  "$depth deep, statuses $statuses"

# Each document as one line of text, blanks run together, and its exit
# status table, one "STATUS<tab>MEANING" a row.
groff -man -Tascii -P-cbou -rLL=2000n -rHY=0 "$manpage" >"$tmp/man" ||
  fail "$man_source: groff cannot render it"
flat() { tr '\n' ' ' | tr -s ' \t' '  '; }
flat <"$readme" >"$tmp/readme.text"
flat <"$tmp/man" >"$tmp/man.text"
sed -n '/^## Exit status/,/^## /p' "$readme" |
  sed -n 's/^| *\([0-9][0-9]*\) *| *\(.*\) |$/\1\t\2/p' >"$tmp/readme.table"
sed -n '/^EXIT STATUS$/,/^[A-Z]/p' "$tmp/man" |
  sed -n 's/^       \([0-9][0-9]*\)  *\(.*\)$/\1\t\2/p' >"$tmp/man.table"

for doc in README.md "$man_source"; do
  case $doc in
  README.md) text=$tmp/readme.text table=$tmp/readme.table ;;
  *) text=$tmp/man.text table=$tmp/man.table ;;
  esac
  while IFS='	' read -r said ends; do
    grep -q -F -e "$said" "$text" ||
      fail "$doc: never says \"$said\", which the program writes"
    [ -n "$ends" ] || continue
    rows=$(awk -F '\t' -v said="$said" 'index($2, said) { print $1 }' "$table" |
      tr '\n' ' ' | sed 's/ $//')
    [ "$rows" = "$ends" ] ||
      fail "$doc: the exit status table names \"$said\" for status ${rows:-none}, but the program ends with $ends"
  done <"$texts"
  documented=$(cut -f 1 "$table" | sort -u | tr '\n' ' ')
  [ "$documented" = "$statuses" ] ||
    fail "$doc: the exit status table has statuses ${documented:-none}but the program ends with $statuses"
  for said in $(grep -o -E '[0-9]+ bytes' "$text" | sort -u | tr ' ' '_'); do
    [ "$said" = "${limit}_bytes" ] ||
      fail "$doc: says \"$(echo "$said" | tr _ ' ')\", but the longest line the program takes is $limit bytes"
  done
  for said in $(grep -o -E '[0-9]+ deep|depth of [0-9]+' "$text" | sort -u | tr ' ' '_'); do
    case $said in
    "${depth}_deep" | "depth_of_$depth") ;;
    *) fail "$doc: says \"$(echo "$said" | tr _ ' ')\", but the stack holds $depth" ;;
    esac
  done
done

# examples DOC FILE INDENT: each example of FILE, whose example lines are
# indented by INDENT, run and compared with what it shows.
examples() {
  doc=$1
  dir=$tmp/examples/$(echo "$doc" | tr / _)
  mkdir -p "$dir"
  awk -v indent="$3" -v dir="$dir" '
    BEGIN { pad = sprintf("%" indent "s", ""); block = 1 }
    /^[ \t]*$/ { if (example) block++; example = ""; next }
    index($0, pad "$ ") == 1 {
      example = sprintf("%s/%03d-%03d", dir, block, ++n)
      print substr($0, indent + 3) >(example ".command")
      printf "" >(example ".shows")
      next
    }
    example != "" && index($0, pad) == 1 {
      print substr($0, indent + 1) >(example ".shows")
      next
    }
    { if (example) block++; example = "" }' "$2"
  count=0
  for example in "$dir"/*.command; do
    [ -e "$example" ] || break
    count=$((count + 1))
    example=${example%.command}
    command=$(cat "$example.command")
    folder=$dir/$(basename "$example" | cut -d - -f 1).folder
    mkdir -p "$folder"
    if [ "$command" = bracket-check ]; then
      typed=$(head -n 1 "$example.shows")
      typed=${typed#"$prompt"}
      { printf '%s' "$prompt" && sed 1d "$example.shows"; } >"$example.wants"
    else
      typed=
      cp "$example.shows" "$example.wants"
    fi
    printf '%s\n' "$typed" |
      (cd "$folder" && PATH=$(dirname "$program"):$PATH sh -c "$command") \
        >"$example.wrote" 2>&1
    cmp -s "$example.wants" "$example.wrote" || {
      fail "$doc: the example \"\$ $command\" shows, then wrote:"
      cat "$example.shows"
      echo "--"
      cat "$example.wrote"
    }
  done
  [ $count -gt 0 ] || fail "$doc: no example found"
}
examples README.md "$readme" 4
examples "$man_source" "$tmp/man" 7

# Every configure preset and Makefile target in CONTRIBUTING.md; and no
# preset there that is not declared.
contributing=$source/CONTRIBUTING.md
presets=$(cd "$source" && "$cmake" --list-presets) || fail "cannot list the presets"
presets=$(printf '%s\n' "$presets" | sed -n 's/^ *"\([^"]*\)".*/\1/p')
[ -n "$presets" ] || fail "CMakePresets.json: no configure presets listed"
for preset in $presets; do
  grep -q "^| .*\`$preset\`" "$contributing" ||
    fail "CONTRIBUTING.md: no row for the preset $preset"
done
for named in $(sed -n 's/^| \([^|]*\)|.*/\1/p' "$contributing" |
  grep -o '`[a-z0-9_-]*`' | tr -d '`'); do
  printf '%s\n' "$presets" | grep -q -x -F -e "$named" ||
    fail "CONTRIBUTING.md: a row for $named, which is no preset"
done
targets=$(awk '/^\.PHONY:/ { on = 1; sub(/^\.PHONY: */, "") }
  on { line = $0; sub(/\\$/, "", line); print line; on = /\\$/ }' \
  "$source/Makefile")
[ -n "$targets" ] || fail "Makefile: no .PHONY targets"
for target in $targets; do
  case $target in all) target= ;; esac
  grep -q "\`make${target:+ $target}[\` ]" "$contributing" ||
    fail "CONTRIBUTING.md: never names make${target:+ $target}"
done

[ $failed = 0 ] && echo "README.md, $man_source and CONTRIBUTING.md say what" \
  "the program and the build do"
exit $failed
