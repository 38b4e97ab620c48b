#!/bin/sh
# SPDX-License-Identifier: MIT
#
# docs.sh PROGRAM CORE MANPAGE SOURCE CMAKE: README.md and the manual page
# say what the program does, and CONTRIBUTING.md names every build.
#
# What the program does is learnt by running it, never read from its
# sources: its prompt and every line it writes, the longest line it takes,
# and the status each outcome ends with, an unwritable verdict's included.
# CORE is the stack and the checker alone: without an argument it takes
# the stack's underflow, which the program never reaches; with one it
# checks it, however long, which finds the stack's depth even where no
# line the program takes can overflow it. Then, in README.md and in the
# manual page MANPAGE (as groff renders it, unhyphenated, each paragraph
# on one line):
# - every text the program writes is there, whole: as a code span of
#   README.md or a bold or italic run of the manual page, or as a whole
#   line of an example (the prompt, then what follows it);
# - every code span or run that reads like one of those texts (the same
#   first two words, or last two) is one of them, so that a text the
#   program no longer writes cannot stay beside its new one;
# - every "N bytes" is the longest line, and every "N deep" or "depth of N"
#   the stack's depth;
# - the exit status table has a row for each status the program ends with;
#   each text that ends a run is named in the row of its status and in no
#   other, and so is an unwritable verdict ("could not be written");
# - every example, a line that starts with "$ " and what follows it, gives
#   exactly that output when it is run (in a folder of its own for each
#   block of examples; `$ bracket-check` alone is a terminal, whose first
#   line shows what was typed after the prompt);
# - its loops over a file, as written there, run: the first checks every
#   line, through a refused one, to the end of the input, and the second
#   stops at the first refused line.
# And CONTRIBUTING.md names every configure preset that CMakePresets.json
# declares, as CMAKE lists them, and every target of the Makefile; and no
# preset that is not declared. Each finding names the file it is in.
set -u
absolute() {
  case $1 in
  /*) printf '%s\n' "$1" ;;
  *) printf '%s/%s\n' "$(pwd)" "$1" ;;
  esac
}
program=$(absolute "$1")
core=$(absolute "$2")
manpage=$(absolute "$3")
source=$(absolute "$4")
cmake=$5
for file in "$program" "$core"; do
  [ -x "$file" ] || {
    echo "cannot run $file"
    exit 1
  }
done
readme=$source/README.md
man_source=docs/bracket-check.1.in
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
# The examples and loops find the program by its name, and this one alone,
# whatever its file is called; each may run 20 seconds at most.
bin=$tmp/bin
mkdir "$bin" && ln -s "$program" "$bin/bracket-check" || exit 1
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
# openers N: N round openers.
openers() { printf "%${1}s" | tr ' ' '('; }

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
"$core" >"$tmp/underflow" 2>&1
echo $? >"$tmp/underflow.status"
printf '()\n' | "$program" >/dev/full 2>&1
unwritten=$?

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
  [ "$(after deep)" = "$overflow" ] && [ "$(status deep)" = 0 ] ||
    fail "the program, given $((depth + 1)) openers, does not say \"$overflow\": $(cat "$tmp/deep")"
else
  echo "no line of $limit bytes can overflow the stack of $depth: the" \
    "program never writes \"$overflow\", which check alone does"
fi

# Each text the program writes, the status it ends with (none for the
# lines that come before another), how it varies (exact; reason, a prefix
# and then anything; pair, a prefix and then two brackets around a fixed
# middle), and one instance of it.
texts="$tmp/texts"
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
  printf '%s\t%s\treason\t%s\n' "$(after closed directory)" "$(status closed)" \
    "$(after closed)"
  printf '%s\t%s\texact\t\n' "$(after long)" "$(status long)"
  printf '%s\t%s\texact\t\n' "$(head -n 1 "$tmp/underflow")" "$(status underflow)"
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
  "$depth deep, statuses $statuses, $unwritten for an unwritable verdict"

# Each document as one line of text, blanks run together; and its spans,
# one "KIND<tab>ROW<tab>SPAN" a line: KIND is inline (a code span, or a bold
# or italic run) or line (a line of an example), ROW the status whose row
# of the exit status table it is in, or -; and each row of that table as
# "row<tab>STATUS<tab>ROW".
groff -man -Tascii -P-cbou -rLL=2000n -rHY=0 "$manpage" >"$tmp/man" ||
  fail "$man_source: groff cannot render it"
flat() { tr '\n' ' ' | tr -s ' \t' '  '; }
flat <"$readme" >"$tmp/readme.text"
flat <"$tmp/man" >"$tmp/man.text"
awk -F '\n' '
  function spans(s, row, at, end) {
    while ((at = index(s, "`")) > 0) {
      s = substr(s, at + 1)
      if ((end = index(s, "`")) == 0) break
      print "inline\t" row "\t" substr(s, 1, end - 1)
      s = substr(s, end + 1)
    }
  }
  function flush() { if (para != "") spans(para, "-"); para = "" }
  /^## / { flush(); table = /^## Exit status/ }
  /^    / { flush(); line = $0; sub(/^ +/, "", line); print "line\t-\t" line; next }
  /^[ \t]*$/ { flush(); next }
  /^\|/ {
    flush()
    split($0, cell, "|")
    row = cell[2]
    gsub(/ /, "", row)
    if (table && row ~ /^[0-9]+$/) print "row\t" row "\t" $0
    else row = "-"
    spans($0, row)
    next
  }
  { para = para == "" ? $0 : para " " $0 }
  END { flush() }' "$readme" >"$tmp/readme.spans"
# The manual page with its bold and italic letters marked by a ^A before
# each, as groff overstrikes them.
mark=$(printf '\001')
back=$(printf '\b')
groff -man -Tascii -P-c -rLL=2000n -rHY=0 "$manpage" 2>/dev/null |
  sed -e "s/_$back\(.\)/$mark\1/g" -e "s/\(.\)$back\1/$mark\1/g" |
  awk -v mark="$mark" '
  function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
  {
    plain = $0
    gsub(mark, "", plain)
    if (plain ~ /^[A-Z][A-Z ]*$/) section = plain
    row = "-"
    if (section == "EXIT STATUS" && plain ~ /^       [0-9]+  /) {
      row = trim(substr(plain, 1, 10))
      print "row\t" row "\t" plain
    }
    if (trim(plain) != "") print "line\t" row "\t" trim(plain)
    # A run: marked letters, and single blanks between them.
    run = ""
    blank = 0
    for (i = 1; i <= length($0); i++) {
      c = substr($0, i, 1)
      if (c == mark) {
        run = run (blank ? " " : "") substr($0, ++i, 1)
        blank = 0
      } else if (c == " " && run != "" && !blank) {
        blank = 1
      } else {
        if (run != "") print "inline\t" row "\t" run
        run = ""
        blank = 0
      }
    }
    if (run != "") print "inline\t" row "\t" run
  }' >"$tmp/man.spans"

# judge TEXTS SPANS UNWRITTEN: a line for each finding of the rules above.
judge() {
  awk -F '\t' -v prompt="$prompt" -v unwritten="$3" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function matches(s, i, p, r, ri) {
      s = trim(s)
      p = trim(text[i])
      if (kind[i] == "exact") return s == p
      if (index(s, p) != 1) return 0
      if (kind[i] == "reason") return 1
      r = trim(substr(s, length(p) + 1))
      ri = trim(substr(instance[i], length(text[i]) + 1))
      return length(r) == length(ri) &&
        substr(r, 2, length(r) - 2) == substr(ri, 2, length(ri) - 2)
    }
    function two(s, last, n, w) {
      n = split(tolower(trim(s)), w, /[ \t]+/)
      if (n < 2) return ""
      return last ? w[n - 1] " " w[n] : w[1] " " w[2]
    }
    # Each text the span s is, noted with its row.
    function found(s, row, i, any) {
      any = 0
      for (i = 1; i <= n; i++)
        if (matches(s, i)) {
          seen[i] = 1
          if (row != "-") rows[i] = rows[i] " " row
          any = 1
        }
      return any
    }
    FNR == NR { text[++n] = $1; ends[n] = $2; kind[n] = $3; instance[n] = $4; next }
    $1 == "row" {
      if (index($3, "could not be written")) written = written " " $2
      next
    }
    {
      s = $3
      if ($1 == "line" && index(s, trim(prompt)) == 1) {
        found(prompt, $2)
        s = substr(s, length(prompt) + 1)
      }
      if (found(s, $2) || $1 != "inline") next
      for (i = 1; i <= n; i++)
        if (two(s, 0) != "" && (two(s, 0) == two(text[i], 0) ||
            (kind[i] == "exact" && two(s, 1) == two(text[i], 1)))) {
          print "\"" s "\" reads like \"" trim(text[i]) "\", which the program writes, but is none of its texts"
          break
        }
    }
    END {
      for (i = 1; i <= n; i++) {
        if (!seen[i]) print "never says \"" trim(text[i]) "\", which the program writes, as a whole"
        if (ends[i] == "") continue
        named = trim(rows[i])
        if (named != ends[i])
          print "the exit status table names \"" trim(text[i]) "\" for status " (named == "" ? "none" : named) ", but the program ends with " ends[i]
      }
      written = trim(written)
      if (written != unwritten)
        print "the exit status table says \"could not be written\" for status " (written == "" ? "none" : written) ", but an unwritable verdict ends with " unwritten
    }' "$1" "$2"
}

for doc in README.md "$man_source"; do
  case $doc in
  README.md) text=$tmp/readme.text spans=$tmp/readme.spans ;;
  *) text=$tmp/man.text spans=$tmp/man.spans ;;
  esac
  judge "$texts" "$spans" "$unwritten" >"$tmp/findings"
  while IFS= read -r finding; do
    fail "$doc: $finding"
  done <"$tmp/findings"
  documented=$(awk -F '\t' '$1 == "row" { print $2 }' "$spans" | sort -u | tr '\n' ' ')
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

# loops DOC SPANS: the loops over a file that DOC shows, as it shows them,
# run over a file of a valid line, a refused one and an invalid one: the
# first must check every line, one run each, to the end of the input; the
# second must stop after the refused line. What each run gives is learnt
# from the program, one line at a time.
loops() {
  dir=$tmp/loops/$(echo "$1" | tr / _)
  mkdir -p "$dir"
  cp "$tmp/expressions.txt" "$tmp/every.wants" "$tmp/stop.wants" "$dir/"
  awk -F '\t' '$1 != "row" && $3 ~ /^while bracket-check/ { print $3 }' "$2" >"$dir/found"
  [ "$(wc -l <"$dir/found")" = 2 ] || {
    fail "$1: shows $(wc -l <"$dir/found") loops over a file, not the two, every line and stop at a refused one"
    return
  }
  for want in every stop; do
    IFS= read -r loop
    (cd "$dir" && PATH=$bin:$PATH timeout 20 sh -c "$loop") \
      >"$dir/$want.wrote" 2>&1
    ran=$?
    if [ $ran = 124 ]; then
      fail "$1: the loop \"$loop\" never ends"
    elif ! cmp -s "$dir/$want.wants" "$dir/$want.wrote"; then
      fail "$1: the loop \"$loop\" ended with status $ran, and wrote:"
      cat "$dir/$want.wrote"
      echo "-- where one run for each line, $([ $want = every ] && echo "to the end of the input" || echo "through the refused one"), writes:"
      cat "$dir/$want.wants"
    fi
  done <"$dir/found"
}
# The file the loops run over, and what one run for each of its lines
# writes, asked of the program once for both documents.
refused=$(printf "%$((limit + 1))s" | tr ' ' x)
printf '(a)\n%s\n[)\n' "$refused" >"$tmp/expressions.txt"
ask line1 '(a)
'
ask line2 "$refused
"
ask line3 '[)
'
cat "$tmp/line1" "$tmp/line2" "$tmp/line3" "$tmp/none" >"$tmp/every.wants"
cat "$tmp/line1" "$tmp/line2" >"$tmp/stop.wants"
loops README.md "$tmp/readme.spans"
loops "$man_source" "$tmp/man.spans"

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
      (cd "$folder" && PATH=$bin:$PATH timeout 20 sh -c "$command") \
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

# The release's files, as tools/release.sh names them, are those that
# README.md's table of release files lists; and each Linux architecture of
# a release (tools/architectures) has its preset.
made=$(sh "$source/tools/release.sh" files | sort) ||
  fail "tools/release.sh cannot name the release's files"
sed -n '/^## Install a release/,/^## /p' "$readme" |
  sed -n 's/^| `\([^`]*\)` |.*/\1/p' | sort >"$tmp/listed"
printf '%s\n' "$made" >"$tmp/made"
for missing in $(comm -23 "$tmp/made" "$tmp/listed"); do
  fail "README.md: its table of release files leaves out $missing, which make release makes"
done
for extra in $(comm -13 "$tmp/made" "$tmp/listed"); do
  fail "README.md: its table of release files lists $extra, which make release does not make"
done
for arch in $(sed -e 's/#.*//' "$source/tools/architectures" | awk 'NF { print $1 }'); do
  printf '%s\n' "$presets" | grep -q -x -F -e "release-linux-$arch" ||
    fail "CMakePresets.json: no preset release-linux-$arch, for the release's architecture $arch (tools/architectures)"
done

# The oldest CMake, as CMakeLists.txt requires it, is the one that README.md
# and CMakePresets.json name; and the base preset sets every option of the
# build, so that none that a cache holds outlives a preset.
minimum=$(sed -n 's/^cmake_minimum_required(VERSION \([0-9.]*\)).*/\1/p' \
  "$source/CMakeLists.txt")
[ -n "$minimum" ] || fail "CMakeLists.txt: no cmake_minimum_required"
said=$(grep -o -E 'CMake [0-9.]+ or later' "$tmp/readme.text" | sort -u)
[ "$said" = "CMake $minimum or later" ] ||
  fail "README.md: says ${said:-nothing} of CMake's version, where CMakeLists.txt requires CMake $minimum or later"
presets_minimum=$(sed -n 's/.*"cmakeMinimumRequired": *{"major": *\([0-9]*\), *"minor": *\([0-9]*\).*/\1.\2/p' \
  "$source/CMakePresets.json")
[ "$presets_minimum" = "$minimum" ] ||
  fail "CMakePresets.json: requires CMake ${presets_minimum:-of any version}, where CMakeLists.txt requires $minimum"
base=$(sed -n '/"name": "base"/,/^    }/p' "$source/CMakePresets.json" | sed -n '1,/^    }/p')
for option in BUILD_TESTING $(sed -n -E 's/^ *option\(([A-Z_]+).*/\1/p
  s/^ *set\(([A-Z_]+) .* CACHE .*/\1/p' "$source/CMakeLists.txt" "$source"/*/CMakeLists.txt |
  grep -v '^CMAKE_' | sort -u); do
  printf '%s\n' "$base" | grep -q "\"$option\":" ||
    fail "CMakePresets.json: the base preset leaves $option at whatever a build's cache holds"
done

[ $failed = 0 ] && echo "README.md, $man_source and CONTRIBUTING.md say what" \
  "the program and the build do"
exit $failed
