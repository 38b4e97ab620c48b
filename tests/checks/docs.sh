#!/bin/sh
# SPDX-License-Identifier: MIT
#
# docs.sh PROGRAM CORE README MANPAGE: README.md and the manual page say
# what the program writes, and with which exit status.
#
# What the program does is learnt by running it, never read from its
# sources: its prompt and every line it writes, the longest line it takes,
# and the status each outcome ends with, an unwritable verdict's included.
# CORE is the stack and the checker alone: without an argument it takes
# the stack's underflow, which the program never reaches; with one it
# checks it, however long, which finds the stack's depth even where no
# line the program takes can overflow it. Then, in README.md and in the
# manual page (as groff renders it, unhyphenated, each paragraph on one
# line):
# - every text the program writes is there, whole: as a code span of
#   README.md or a bold or italic run of the manual page, or as a whole
#   line of an example (the prompt, then what follows it);
# - every code span or run that reads like a text of the program's (it
#   starts with a capital letter and holds a blank) is one of them, or a
#   reason that the system gave for a failed read, or the words of another
#   tool that the document quotes (below): a text reworded cannot stay in
#   the old words;
# - every "N bytes" is the longest line, and every "N deep" or "depth of N"
#   the stack's depth;
# - the exit status table has a row for each status the program ends with;
#   each text that ends a run is named in the row of its status and in no
#   other, and so is an unwritable verdict ("could not be written");
# - every "status N" in the prose is the status of the outcome named last
#   before it in its sentence (the table below).
# The examples and loops are examples.sh's to run.
set -u
program=$1
core=$2
readme=$3
manpage=$4
for file in "$program" "$core"; do
  [ -x "$file" ] || {
    echo "cannot run $file"
    exit 1
  }
done
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}

# The words of other tools that README.md quotes.
foreign='Good signature|Get-FileHash FILE'
# The outcomes that prose names, each a lower-case extended regular
# expression and the run whose status it is.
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
fi

# Each text the program writes, the status it ends with (none for the
# lines that come before another), how it varies (exact; reason, a prefix
# and then anything; pair, a prefix and then two brackets around a fixed
# middle), and one instance of it. The reasons of the failed reads are
# the system's texts, which the documents give as instances.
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
  # The system's reasons of the failed reads, which the documents give.
  reason=$(after closed directory)
  for run in closed directory; do
    printf '%s\t\tsystem\t\n' "$(after $run | cut -c $((${#reason} + 1))-)"
  done
} >"$texts"
if [ "$(status directory)" != "$(status closed)" ]; then
  fail "the program ends a failed read with status $(status closed) or $(status directory)"
fi
# Every status the program ends with, an unwritable verdict's included.
statuses=$(for run in balanced none closed long underflow unwritten; do status $run; done |
  sort -u | tr '\n' ' ')
printf '%s\n' "$outcomes" | while IFS='	' read -r words run; do
  printf '%s\t%s\n' "$words" "$(status "$run")"
done >"$tmp/outcomes"
echo "the program: prompt '$prompt', lines of at most $limit bytes, stack" \
  "$depth deep, statuses $statuses, $(status unwritten) for an unwritable verdict"

# Each document's spans, one "KIND<tab>ROW<tab>SPAN" a line: KIND is inline
# (a code span, or a bold or italic run) or line (a line of an example),
# ROW the status whose row of the exit status table it is in, or -; each
# row of that table as "row<tab>STATUS<tab>ROW"; and its prose, as one
# line, without the examples and the table.
awk -F '\n' -v prose="$tmp/readme.prose" '
  function spans(s, row, at, end) {
    while ((at = index(s, "`")) > 0) {
      s = substr(s, at + 1)
      if ((end = index(s, "`")) == 0) break
      print "inline\t" row "\t" substr(s, 1, end - 1)
      s = substr(s, end + 1)
    }
  }
  function flush() { if (para != "") { spans(para, "-"); printf "%s ", para >prose } para = "" }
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
# each, as groff overstrikes them; its prose rendered without the examples.
mark=$(printf '\001')
back=$(printf '\b')
render() { groff -man -Tascii -rLL=2000n -rHY=0 "$@"; }
render -P-cbou "$manpage" >/dev/null 2>&1 || fail "$manpage: groff cannot render it"
render -P-cbou "$manpage" | tr '\n' ' ' | tr -s ' ' >"$tmp/man.text"
sed '/^\.EX/,/^\.EE/d' "$manpage" | render -P-cbou | grep -v '^[A-Z][A-Z ]*$' | tr '\n' ' ' |
  tr -s ' ' >"$tmp/man.prose"
tr '\n' ' ' <"$readme" | tr -s ' ' >"$tmp/readme.text"
render -P-c "$manpage" 2>/dev/null |
  sed -e "s/_$back\(.\)/$mark\1/g" -e "s/\(.\)$back\1/$mark\1/g" |
  awk -v mark="$mark" '
  function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
  {
    plain = $0
    gsub(mark, "", plain)
    if (plain ~ /^[A-Z][A-Z ]*$/) { section = plain; next }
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

# judge SPANS: a line for each finding of the rules above.
judge() {
  awk -F '\t' -v prompt="$prompt" -v unwritten="$(status unwritten)" -v foreign="^($foreign)$" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function matches(s, i, p, r, ri) {
      s = trim(s)
      p = trim(text[i])
      if (kind[i] == "exact" || kind[i] == "system") return s == p
      if (index(s, p) != 1) return 0
      if (kind[i] == "reason") return 1
      r = trim(substr(s, length(p) + 1))
      ri = trim(substr(instance[i], length(text[i]) + 1))
      return length(r) == length(ri) &&
        substr(r, 2, length(r) - 2) == substr(ri, 2, length(ri) - 2)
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
      if (trim(s) ~ /^[A-Z][^ ]* / && trim(s) !~ foreign)
        print "\"" s "\" reads like a text of the program, but it writes no such text"
    }
    END {
      for (i = 1; i <= n; i++) {
        if (!seen[i] && kind[i] != "system")
          print "never says \"" trim(text[i]) "\", which the program writes, as a whole"
        if (ends[i] == "") continue
        named = trim(rows[i])
        if (named != ends[i])
          print "the exit status table names \"" trim(text[i]) "\" for status " (named == "" ? "none" : named) ", but the program ends with " ends[i]
      }
      written = trim(written)
      if (written != unwritten)
        print "the exit status table says \"could not be written\" for status " (written == "" ? "none" : written) ", but an unwritable verdict ends with " unwritten
    }' "$texts" "$1"
}

# said PROSE: for each "status N" of PROSE, the outcome named last before
# it in its sentence, and the status that outcome ends with.
said() {
  awk -v outcomes="$tmp/outcomes" '
    BEGIN { while ((getline line <outcomes) > 0) { split(line, f, "\t"); words[++n] = f[1]; ends[n] = f[2] } }
    {
      s = tolower($0)
      while (match(s, /status [0-9]+/)) {
        number = substr(s, RSTART + 7, RLENGTH - 7)
        before = substr(s, 1, RSTART - 1)
        s = substr(s, RSTART + RLENGTH)
        sentence = before
        while (match(sentence, /\. /)) sentence = substr(sentence, RSTART + 2)
        best = 0; at = 0
        for (i = 1; i <= n; i++) {
          rest = sentence; offset = 0
          while (match(rest, words[i])) {
            offset += RSTART + RLENGTH - 1
            if (offset > at) { at = offset; best = i }
            rest = substr(rest, RSTART + RLENGTH)
          }
        }
        if (!best) print "says \"status " number "\" with no outcome before it: \"" sentence "\""
        else if (ends[best] != number)
          print "says \"status " number "\" after \"" substr(sentence, at - 40 > 0 ? at - 40 : 1, 41) "\", but that ends with status " ends[best]
      }
    }' "$1"
}

for doc in README.md manual; do
  case $doc in
  README.md) spans=$tmp/readme.spans prose=$tmp/readme.prose text=$tmp/readme.text ;;
  *) spans=$tmp/man.spans prose=$tmp/man.prose text=$tmp/man.text doc=$manpage ;;
  esac
  { judge "$spans" && said "$prose"; } >"$tmp/findings"
  while IFS= read -r finding; do
    fail "$doc: $finding"
  done <"$tmp/findings"
  documented=$(awk -F '\t' '$1 == "row" { print $2 }' "$spans" | sort -u | tr '\n' ' ')
  [ "$documented" = "$statuses" ] ||
    fail "$doc: the exit status table has statuses ${documented:-none}but the program ends with $statuses"
  for number in $(grep -o -E '[0-9]+ bytes' "$text" | sort -u | cut -d ' ' -f 1); do
    [ "$number" = "$limit" ] ||
      fail "$doc: says \"$number bytes\", but the longest line the program takes is $limit bytes"
  done
  for said in $(grep -o -E '[0-9]+ deep|depth of [0-9]+' "$text" | sort -u | tr ' ' '_'); do
    case $said in
    "${depth}_deep" | "depth_of_$depth") ;;
    *) fail "$doc: says \"$(echo "$said" | tr _ ' ')\", but the stack holds $depth" ;;
    esac
  done
done
[ $failed = 0 ] && echo "README.md and the manual page say what the program writes"
exit $failed
