#!/bin/sh
# SPDX-License-Identifier: MIT
#
# docs.sh FACTS README MANPAGE README.txt: README.md, the manual page, for
# Unix and for Windows, and the zip's README.txt say what the program
# writes, and with which exit status, as learn.sh found it by running the
# program (FACTS is its folder). In each (the manual page as groff renders
# it, each paragraph on one line):
# - every text the program writes is there, whole: as a code span of
#   README.md, a bold or italic run of the manual page or a quoted one of
#   README.txt, or as a whole line of an example (the prompt, then what
#   follows it);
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
#   before it in its sentence;
# - in the manual page as a terminal shows it, at any width, each text
#   stands whole on one line, for a search to find; at 80 columns, no line
#   is wider and no word is hyphenated, so that a search finds any;
# - troff warns of nothing at any width from 40 columns, for Unix or for
#   Windows; and the page for Windows speaks of nothing that only Unix has
#   (a Unix shell's prompt, tee(2), sockets, signals, /dev).
# The examples and loops are examples.sh's to run.
set -u
facts=$1
readme=$2
manpage=$3
windows_readme=$4
for fact in texts outcomes prompt limit depth statuses unwritten; do
  [ -s "$facts/$fact" ] || {
    echo "cannot read $facts/$fact: learn.sh has not learnt what the program writes"
    exit 1
  }
done
texts=$facts/texts
prompt=$(cat "$facts/prompt")
limit=$(cat "$facts/limit")
depth=$(cat "$facts/depth")
statuses=$(cat "$facts/statuses")
unwritten=$(cat "$facts/unwritten")
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}

# The words of other tools that README.md quotes.
foreign='Good signature|Get-FileHash FILE'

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
# man_spans WINDOWS: the spans of the manual page as it reads for Unix (0)
# or for Windows (1).
man_spans() {
  render -P-c -rwindows="$1" "$manpage" 2>/dev/null |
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
  }'
}
man_spans 0 >"$tmp/man.spans"
man_spans 1 >"$tmp/windows.spans"
sed '/^\.EX/,/^\.EE/d' "$manpage" | render -P-cbou -rwindows=1 | grep -v '^[A-Z][A-Z ]*$' |
  tr '\n' ' ' | tr -s ' ' >"$tmp/windows.prose"
render -P-cbou -rwindows=1 "$manpage" | tr '\n' ' ' | tr -s ' ' >"$tmp/windows.text"


# The zip's README.txt: its texts are in double quotes, its examples and
# lists indented, the rows of its exit status table "  N  MEANING", each
# with the lines indented under it; a title is underlined.
tr -d '\r' <"$windows_readme" | awk -v prose="$tmp/txt.prose" '
  function spans(s, row, at, end) {
    while ((at = index(s, "\"")) > 0) {
      s = substr(s, at + 1)
      if ((end = index(s, "\"")) == 0) break
      print "inline\t" row "\t" substr(s, 1, end - 1)
      s = substr(s, end + 1)
    }
  }
  function flush() {
    if (para != "") { spans(para, "-"); printf "%s ", para >prose }
    if (entry != "") { print "row\t" number "\t" entry; spans(entry, number) }
    para = entry = ""
  }
  /^[=-]+$/ { table = last ~ /^Exit status/; next }
  { last = $0 }
  /^[ \t]*$/ { flush(); next }
  table && /^  [0-9]+  / { flush(); number = $1; entry = $0; next }
  entry != "" && /^     / { entry = entry " " substr($0, 6); next }
  /^  / { flush(); line = $0; sub(/^ +/, "", line); print "line\t-\t" line; next }
  { if (entry != "") flush(); para = para == "" ? $0 : para " " $0 }
  END { flush() }' >"$tmp/txt.spans"
tr -d '\r' <"$windows_readme" | tr '\n' ' ' | tr -s ' ' >"$tmp/txt.text"

# judge SPANS: a line for each finding of the rules above.
judge() {
  awk -F '\t' -v prompt="$prompt" -v unwritten="$unwritten" -v foreign="^($foreign)$" '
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
  awk -v outcomes="$facts/outcomes" '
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

for doc in README.md manual windows README.txt; do
  case $doc in
  README.md) spans=$tmp/readme.spans prose=$tmp/readme.prose text=$tmp/readme.text ;;
  manual) spans=$tmp/man.spans prose=$tmp/man.prose text=$tmp/man.text doc=$manpage ;;
  windows) spans=$tmp/windows.spans prose=$tmp/windows.prose text=$tmp/windows.text doc="$manpage, for Windows" ;;
  *) spans=$tmp/txt.spans prose=$tmp/txt.prose text=$tmp/txt.text doc=$windows_readme ;;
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
# Each text stands whole on one line of the manual page as a terminal
# shows it, hyphenated and filled at its width, however narrow or wide, so
# that a search in the pager for a text just seen finds it: each is there as
# often as on the page unbroken.
cut -f 1,3 "$texts" | while IFS='	' read -r text kind; do
  [ "$kind" != system ] || continue
  text=$(printf '%s' "$text" | sed -e 's/^ *//' -e 's/ *$//')
  whole=$(render -P-cbou "$manpage" | grep -o -F -e "$text" | wc -l)
  for width in 40 60 72 80 100 132; do
    shown=$(groff -man -Tascii -P-cbou -rLL="${width}n" "$manpage" 2>/dev/null | grep -o -F -e "$text" | wc -l)
    [ "$shown" = "$whole" ] ||
      echo "manual: \"$text\" is there $whole times, but whole on a line $shown times at $width columns"
  done
done >"$tmp/findings"
# At every width, as a terminal shows it, troff has nothing to warn of, for
# Unix and for Windows.
for windows in 0 1; do
  for width in 40 50 60 72 80 100 132; do
    groff -man -Tascii -P-cbou -rLL="${width}n" -rwindows=$windows "$manpage" 2>&1 >/dev/null |
      sed "s/^/manual, at $width columns$([ $windows = 0 ] || echo ', for Windows'): /"
  done
done >>"$tmp/findings"
# At 80 columns, as man shows the page on most terminals, no line is wider
# and no word is hyphenated (each word is there as on a page too wide to
# break a line), for Unix and for Windows.
words() { tr -s ' \n' '\n\n' | sed '/^$/d' | sort -u; }
for windows in 0 1; do
  at=$(if [ $windows = 1 ]; then echo 'at 80 columns, for Windows'; else echo 'at 80 columns'; fi)
  groff -man -Tascii -P-cbou -rLL=80n -rwindows=$windows "$manpage" 2>/dev/null >"$tmp/80"
  awk -v at="$at" 'length > 80 { print "manual, " at ": a line " length " columns wide: " $0 }' "$tmp/80"
  groff -man -Tascii -P-cbou -rLL=2000n -rwindows=$windows "$manpage" 2>/dev/null | words >"$tmp/whole"
  words <"$tmp/80" | comm -13 "$tmp/whole" - | sed "s/^/manual, $at: a word hyphenated or broken: /"
done >>"$tmp/findings"
# The manual for Windows speaks of nothing that only Unix has.
groff -man -Tascii -P-cbou -rLL=2000n -rwindows=1 "$manpage" 2>/dev/null |
  grep -o -w -E 'tee\(2\)|sh\(1\)|SIGPIPE|SA_RESTART|O_DIRECT|socket|/dev/[a-z]*|checkall\.sh|Ctrl-D|dpkg|macOS|terminal|\$ [a-z]+' |
  sort -u | sed 's/^/manual, for Windows: speaks of /' >>"$tmp/findings"
while IFS= read -r finding; do
  fail "$finding"
done <"$tmp/findings"
[ $failed = 0 ] && echo "README.md, the manual page and README.txt say what the program writes"
exit $failed
