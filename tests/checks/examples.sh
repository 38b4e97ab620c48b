#!/bin/sh
# SPDX-License-Identifier: MIT
#
# examples.sh PROGRAM DOC...: every example of each DOC, README.md or a
# manual page (rendered by groff), gives exactly what it shows, PROGRAM
# standing in for bracket-check; a DOC that is a script (NAME.sh) is the
# recipe that checks every line of its standard input, checkall.sh, which
# the documents' examples run from their own folder. An example is a line
# "$ COMMAND", its continuation lines "> MORE", in a block of examples,
# then the lines it shows; a document's examples run in order, in a folder
# of its own. `$ bracket-check` alone is a terminal: its first line shows
# the prompt, then what was typed. Each document must show a loop over a
# file (a command that reads expressions.txt), and every such loop, and
# every script, must also end, within 10 seconds, where bracket-check is
# not found, where it is killed, and where the reader of its output goes
# after one line: a recipe handed to a person must not spin. A script, run
# on a file of a valid line, a refused one and an invalid one, writes the
# number of each line and then what one run for that line writes, through
# the end of the input; and its status says how it went, in every shell
# here (sh, bash, busybox sh, zsh): 0 where every line is valid, 1 where one
# is not or was refused, 2 where the input cannot be read (a directory, or
# closed) or its output written (a full device, or closed), that of the
# run that stopped it where bracket-check is not found (127) or is killed
# (137), and a failed write or SIGPIPE where its reader has gone. Each
# command may run 20 seconds.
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
shell=$(command -v sh)
timeout=$(command -v timeout)
# bin: the program as bracket-check; killed: a bracket-check that is killed
# at once; nothing: no bracket-check at all (and nothing else).
mkdir "$tmp/bin" "$tmp/killed" "$tmp/nothing" && ln -s "$program" "$tmp/bin/bracket-check" &&
  printf '#!%s\nkill -KILL $$\n' "$shell" >"$tmp/killed/bracket-check" &&
  chmod +x "$tmp/killed/bracket-check" || exit 1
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

# The file a script runs over, and what it must write: each line's
# number, then what one run for that line writes, to the end of the input.
long=$(printf '%0100000d' 0)
printf '(a)\n%s\n[)\n' "$long" >"$tmp/expressions.txt"
ask() { printf '%s\n' "$1" | "$program" 2>&1; }
{
  printf 'line 1: ' && ask '(a)'
  printf 'line 2: ' && ask "$long"
  printf 'line 3: ' && ask '[)'
  printf 'line 4: ' && "$program" </dev/null 2>&1
} >"$tmp/every.wants"

# ends DOC COMMAND FOLDER: COMMAND, run in FOLDER, ends where bracket-check
# is not found, where it is killed, and where the reader of its output
# goes after one line.
ends() {
  for how in nothing killed gone; do
    case $how in
    gone) (cd "$3" && PATH=$tmp/bin:$PATH "$timeout" 10 "$shell" -c "$2 | head -n 1") >/dev/null 2>&1 ;;
    *) (cd "$3" && PATH=$tmp/$how "$timeout" 10 "$shell" -c "$2") >/dev/null 2>&1 ;;
    esac
    [ $? != 124 ] || case $how in
    nothing) fail "$1: \"$2\" never ends where bracket-check is not found" ;;
    killed) fail "$1: \"$2\" never ends where bracket-check is killed" ;;
    gone) fail "$1: \"$2\" never ends where the reader of its output has gone" ;;
    esac
  done
}

# The script that the documents' examples run as checkall.sh, if any.
script=
for doc; do
  case $doc in
  /*.sh) script=$doc ;;
  *.sh) script=$(pwd)/$doc ;;
  esac
done
printf '(a)\n[b]\n' >"$tmp/valid.txt"
# Lines enough that the script is still writing when its reader goes.
awk 'BEGIN { for (i = 0; i < 5000; i++) print "()" }' >"$tmp/long.txt"
# The shells a script is run by: each of these that is here.
shells=$shell
for other in bash zsh busybox; do
  command -v $other >/dev/null || continue
  case $other in
  busybox) shells="$shells|$(command -v busybox) sh" ;;
  *) shells="$shells|$(command -v $other)" ;;
  esac
done

for doc; do
  dir=$tmp/$(echo "$doc" | tr / _)
  mkdir "$dir"
  case $doc in
  *.sh)
    # A script: every line of its standard input, numbered, and a status
    # that says how it went, however it is called, in each shell.
    case $doc in /*) ;; *) doc=$(pwd)/$doc ;; esac
    [ -r "$doc" ] || {
      fail "$doc: cannot be read"
      continue
    }
    cp "$tmp/expressions.txt" "$tmp/valid.txt" "$tmp/long.txt" "$dir/"
    saved=$IFS
    IFS='|'
    for by in $shells; do
      IFS=$saved
      (cd "$dir" && PATH=$tmp/bin:$PATH "$timeout" 20 $by "$doc" <expressions.txt) >"$dir/wrote" 2>&1
      ran=$?
      if ! cmp -s "$tmp/every.wants" "$dir/wrote" || [ $ran != 1 ]; then
        fail "$doc, by $by: ended with status $ran (not 1: a line is invalid), and wrote:"
        head -c 2000 "$dir/wrote"
        echo "-- where it should number each line, then write what one run for it writes, to the end of the input:"
        head -c 2000 "$tmp/every.wants"
      fi
      while read -r want path how; do
        case $path in
        bin) path=$tmp/bin:$PATH ;;
        *) path=$tmp/$path ;;
        esac
        case $how in
        '') how="<expressions.txt" ;;
        esac
        run="$by '$doc' ${how%|head}; echo \$? >status"
        case $how in
        *'|head') (cd "$dir" && PATH=$path "$timeout" 20 $by -c "$run" | head -n 1) >/dev/null 2>&1 ;;
        *) (cd "$dir" && PATH=$path "$timeout" 20 $by -c "$run") >/dev/null 2>&1 ;;
        esac
        ran=$(cat "$dir/status" 2>/dev/null)
        rm -f "$dir/status"
        case ,$want, in
        *,"$ran",*) ;;
        *) fail "$doc, by $by, \"$how\": ended with status ${ran:-none}, where it should with $want" ;;
        esac
      done <<'SCRIPT_CASES'
0 bin <valid.txt
0 bin </dev/null
2 bin <expressions.txt >/dev/full
2 bin <expressions.txt >&-
2 bin </
2 bin <&-
127 nothing
137 killed
141,2 bin <long.txt|head
SCRIPT_CASES
      IFS='|'
    done
    IFS=$saved
    ends "$doc" "\"$shell\" '$doc' <expressions.txt" "$dir"
    continue
    ;;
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
      more = 1
      next
    }
    more && index($0, pad "> ") == 1 { print substr($0, indent + 3) >(example ".command"); next }
    example != "" && index($0, pad) == 1 { more = 0; print substr($0, indent + 1) >(example ".shows"); next }
    { if (example) block++; example = "" }' "$dir/text"
  count=0
  loops=0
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
    folder=$dir/run
    mkdir -p "$folder"
    [ -z "$script" ] || [ -e "$folder/checkall.sh" ] || cp "$script" "$folder/checkall.sh"
    printf '%s\n' "$typed" |
      (cd "$folder" && PATH=$tmp/bin:$PATH timeout 20 "$shell" -c "$command") >"$example.wrote" 2>&1
    cmp -s "$example.wants" "$example.wrote" || {
      fail "$doc: the example \"\$ $command\" shows, then wrote:"
      cat "$example.shows"
      echo "--"
      cat "$example.wrote"
    }
    case $command in
    *"< expressions.txt"*)
      loops=$((loops + 1))
      ends "$doc" "$command" "$folder"
      ;;
    esac
  done
  [ $count -gt 0 ] || fail "$doc: no example found"
  [ $loops -gt 0 ] || fail "$doc: no example of a loop over a file (< expressions.txt)"
done
[ $failed = 0 ] && echo "the examples and loops of $* give what they show, and end"
exit $failed
