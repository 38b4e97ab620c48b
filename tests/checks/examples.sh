#!/bin/sh
# SPDX-License-Identifier: MIT
#
# examples.sh PROGRAM DOC...: every example of each DOC, README.md or a
# manual page (rendered by groff), gives exactly what it shows, and its
# loops over a file run as they stand, PROGRAM standing in for
# bracket-check. An example is a line "$ COMMAND" in a block of examples,
# then the lines it shows; each block runs in a folder of its own.
# `$ bracket-check` alone is a terminal: its first line shows the prompt,
# then what was typed. The loops, `while bracket-check ... done <
# expressions.txt`, run over a file of a valid line, a refused one and an
# invalid one: the first checks every line to the end of the input, the
# second stops after the refused line; what each run gives is asked of the
# program one line at a time. Each command may run 20 seconds.
set -u
case $1 in
/*) program=$1 ;;
*) program=$(pwd)/$1 ;;
esac
shift
[ -x "$program" ] || {
  echo "cannot run $program"
  exit 1
}
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin" && ln -s "$program" "$tmp/bin/bracket-check" || exit 1
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}

# The prompt: what two runs whose diagnostics differ from their first
# letter write before them.
printf '()\n' | "$program" >"$tmp/one" 2>&1
printf ')\n' | "$program" >"$tmp/two" 2>&1
prompt=$(awk 'FNR == 1 { line[++n] = $0 }
  END {
    for (i = 1; i <= length(line[1]); i++)
      if (substr(line[1], i, 1) != substr(line[2], i, 1)) break
    print substr(line[1], 1, i - 1)
  }' "$tmp/one" "$tmp/two")
[ -n "$prompt" ] || {
  echo "the program writes no prompt"
  exit 1
}

# The file the loops run over, and what one run for each line writes: to
# the end of the input, or through the refused line.
long=$(printf '%0100000d' 0)
printf '(a)\n%s\n[)\n' "$long" >"$tmp/expressions.txt"
ask() { printf '%s\n' "$1" | "$program" 2>&1; }
{ ask '(a)' && ask "$long"; } >"$tmp/stop.wants"
{ cat "$tmp/stop.wants" && ask '[)' && "$program" </dev/null 2>&1; } >"$tmp/every.wants"

for doc; do
  dir=$tmp/$(echo "$doc" | tr / _)
  mkdir "$dir"
  case $doc in
  *.md) cp "$doc" "$dir/text" && indent=4 ;;
  *) groff -man -Tascii -P-cbou -rLL=2000n -rHY=0 "$doc" >"$dir/text" && indent=7 ;;
  esac || {
    fail "$doc: cannot be read"
    continue
  }

  # Each example as NNN-NNN.command and NNN-NNN.shows, by block.
  awk -v indent="$indent" -v dir="$dir" '
    BEGIN { pad = sprintf("%" indent "s", ""); block = 1 }
    /^[ \t]*$/ { if (example) block++; example = ""; next }
    index($0, pad "$ ") == 1 {
      example = sprintf("%s/%03d-%03d", dir, block, ++n)
      print substr($0, indent + 3) >(example ".command")
      printf "" >(example ".shows")
      next
    }
    example != "" && index($0, pad) == 1 { print substr($0, indent + 1) >(example ".shows"); next }
    { if (example) block++; example = "" }' "$dir/text"
  count=0
  for example in "$dir"/*.command; do
    [ -e "$example" ] || break
    count=$((count + 1))
    example=${example%.command}
    command=$(cat "$example.command")
    typed=
    cp "$example.shows" "$example.wants"
    if [ "$command" = bracket-check ]; then
      typed=$(head -n 1 "$example.shows")
      case $typed in
      "$prompt"*) typed=${typed#"$prompt"} ;;
      *) fail "$doc: the example \"\$ bracket-check\" shows \"$typed\", which does not start with the prompt \"$prompt\"" ;;
      esac
      { printf '%s' "$prompt" && sed 1d "$example.shows"; } >"$example.wants"
    fi
    folder=$dir/$(basename "$example" | cut -d - -f 1)
    mkdir -p "$folder"
    printf '%s\n' "$typed" |
      (cd "$folder" && PATH=$tmp/bin:$PATH timeout 20 sh -c "$command") >"$example.wrote" 2>&1
    cmp -s "$example.wants" "$example.wrote" || {
      fail "$doc: the example \"\$ $command\" shows, then wrote:"
      cat "$example.shows"
      echo "--"
      cat "$example.wrote"
    }
  done
  [ $count -gt 0 ] || fail "$doc: no example found"

  # The loops, as the document gives them, in its order.
  # (Not those of an example, after "$ ", run above.)
  tr '\n' ' ' <"$dir/text" | tr -s ' ' | awk '{
      end = "done < expressions.txt"
      for (s = " " $0; (i = index(s, "while bracket-check")) > 0; s = substr(s, j + length(end))) {
        example = substr(s, i - 2, 2) == "$ "
        s = substr(s, i)
        if ((j = index(s, end)) == 0) break
        if (!example) print substr(s, 1, j + length(end) - 1)
      }
    }' >"$dir/loops"
  [ "$(wc -l <"$dir/loops")" = 2 ] || {
    fail "$doc: shows $(wc -l <"$dir/loops") loops over a file, not two: every line, and stop at a refused one"
    continue
  }
  for want in every stop; do
    IFS= read -r loop
    cp "$tmp/expressions.txt" "$dir/"
    (cd "$dir" && PATH=$tmp/bin:$PATH timeout 20 sh -c "$loop") >"$dir/$want.wrote" 2>&1
    ran=$?
    if [ $ran = 124 ]; then
      fail "$doc: the loop \"$loop\" never ends"
    elif ! cmp -s "$tmp/$want.wants" "$dir/$want.wrote"; then
      fail "$doc: the loop \"$loop\" ended with status $ran, and wrote:"
      head -c 2000 "$dir/$want.wrote"
      echo "-- where one run for each line, $([ $want = every ] && echo "to the end of the input" || echo "through the refused one"), writes:"
      head -c 2000 "$tmp/$want.wants"
    fi
  done <"$dir/loops"
done
[ $failed = 0 ] && echo "the examples and loops of $* give what they show"
exit $failed
