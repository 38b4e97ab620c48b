#!/bin/sh
# SPDX-License-Identifier: MIT
#
# examples.sh PROGRAM DOC...: every example of each DOC, README.md or a
# manual page (rendered by groff), gives exactly what it shows, PROGRAM
# standing in for bracket-check; a DOC that is a script (NAME.sh) is the
# recipe that checks every line of the files it is given, checkall.sh,
# which the documents' examples run from their own folder (uses:SCRIPT
# gives them that script without checking it once more).
#
# An example is a line "$ COMMAND", its continuation lines "> MORE", in a
# block of examples, then the lines it shows; a document's examples run in
# order, in a folder of its own. `$ bracket-check` alone is a terminal: its
# first line shows the prompt, then what was typed. Each document must show
# a loop over a file (a command that names expressions.txt), and every such
# loop must end, within 10 seconds, where bracket-check is not found, is
# killed, or is another program that exits 0 or 3 without reading, and
# where the reader of its output goes after one line: a recipe handed to a
# person must not spin. README.md's git hook (its block that starts
# #!/bin/sh) refuses a commit whose staged expressions.txt is not valid,
# or not there, whatever the working copy holds, and takes one whose
# staged copy is valid.
#
# The script, in each of sh, dash, bash, zsh, busybox sh and sh -e (a shell
# that is not here fails the check: install it), writes each line of each
# run's output after FILE:LINE:, one run a line, through the end of each
# file, and its status says how it went: 0 where every line is valid, 1
# where one is not or was refused, 2 where a file cannot be read (missing,
# a folder, a closed standard input), its output cannot be written (a full
# device, closed) or a run is no bracket-check's (it exits 0 or 3 without a
# verdict), that of the run that stopped it where bracket-check is not
# found (127) or is killed (137), and a failed write or SIGPIPE where its
# reader has gone; beside a bracket-check of its own, it runs that one,
# with nothing on PATH. Each command may run 20 seconds.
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
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}
# The PATHs a command is run with, each a folder of sh and the tools the
# documents' commands use, and: bin, the program as bracket-check; killed,
# a bracket-check that is killed at once; zero and three, another program
# of that name, which exits 0 or 3 without reading; nothing, none at all.
for folder in bin killed zero three nothing; do
  mkdir "$tmp/$folder" || exit 1
  for tool in sh grep head cut; do
    ln -s "$(command -v $tool)" "$tmp/$folder/$tool" || exit 1
  done
done
ln -s "$program" "$tmp/bin/bracket-check" &&
  printf '#!%s\nkill -KILL $$\n' "$shell" >"$tmp/killed/bracket-check" &&
  printf '#!%s\nexit 0\n' "$shell" >"$tmp/zero/bracket-check" &&
  printf '#!%s\nexit 3\n' "$shell" >"$tmp/three/bracket-check" &&
  chmod +x "$tmp/killed/bracket-check" "$tmp/zero/bracket-check" "$tmp/three/bracket-check" ||
  exit 1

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

# The files a script runs over: expressions.txt with a valid, a refused
# and an invalid line, its last line without a line end; valid.txt, every
# line valid; empty.txt; long.txt, lines enough that the script is still
# writing when its reader goes.
long=$(printf '%0100000d' 0)
printf '(a)\n%s\n[)\n{b}' "$long" >"$tmp/expressions.txt"
printf '(a)\n[b]\n' >"$tmp/valid.txt"
: >"$tmp/empty.txt"
awk 'BEGIN { for (i = 0; i < 5000; i++) print "()" }' >"$tmp/long.txt"
# wants LABEL FILE: what the script writes for FILE, named LABEL: one run
# for each line of it, alone, each line of its output after LABEL:LINE:.
wants() {
  n=0
  while IFS= read -r line || [ -n "$line" ]; do
    n=$((n + 1))
    printf '%s\n' "$line" | "$program" 2>&1 | awk -v label="$1:$n: " '{ print label $0 }'
  done <"$2"
}

# ends DOC COMMAND FOLDER: COMMAND, run in FOLDER, ends where bracket-check
# is not found, is killed or is another program, and where the reader of
# its output goes after one line.
ends() {
  for how in nothing killed zero three gone; do
    case $how in
    gone) (cd "$3" && PATH=$tmp/bin "$timeout" 10 "$shell" -c "$2 | head -n 1") ;;
    *) (cd "$3" && PATH=$tmp/$how "$timeout" 10 "$shell" -c "$2") ;;
    esac >/dev/null 2>&1 </dev/null
    [ $? != 124 ] || case $how in
    nothing) fail "$1: \"$2\" never ends where bracket-check is not found" ;;
    killed) fail "$1: \"$2\" never ends where bracket-check is killed" ;;
    gone) fail "$1: \"$2\" never ends where the reader of its output has gone" ;;
    *) fail "$1: \"$2\" never ends where bracket-check is another program, which exits without reading" ;;
    esac
  done
}

# The script that the documents' examples run as checkall.sh, if any.
script=
for doc; do
  case $doc in
  uses:*) script=${doc#uses:} ;;
  /*.sh) script=$doc ;;
  *.sh) script=$(pwd)/$doc ;;
  esac
done

# The shells a script is run by, each of them needed.
shells="$shell|$shell -e"
for other in dash bash zsh busybox; do
  found=$(command -v $other) || {
    fail "$other is not installed, so the script cannot be run by it: install it (Debian's $other)"
    continue
  }
  case $other in
  busybox) shells="$shells|$found sh" ;;
  *) shells="$shells|$found" ;;
  esac
done

# script_cases DOC FOLDER: the script DOC, copied into FOLDER, in each
# shell: its output, and its status however it is called.
script_cases() {
  cp "$tmp/expressions.txt" "$tmp/valid.txt" "$tmp/empty.txt" "$tmp/long.txt" "$2/" &&
    cp "$1" "$2/checkall.sh" && mkdir "$2/folder" "$2/beside" &&
    cp "$1" "$2/beside/checkall.sh" && ln -s "$program" "$2/beside/bracket-check" || exit 1
  { wants expressions.txt "$tmp/expressions.txt" && wants - "$tmp/valid.txt"; } >"$2/both.wants"
  saved=$IFS
  IFS='|'
  for by in $shells; do
    IFS=$saved
    (cd "$2" && PATH=$tmp/bin "$timeout" 20 $by checkall.sh expressions.txt - <valid.txt) >"$2/wrote" 2>&1
    ran=$?
    if ! cmp -s "$2/both.wants" "$2/wrote" || [ $ran != 1 ]; then
      fail "$1, by $by, over expressions.txt and -: ended with status $ran (not 1: a line is invalid), and wrote:"
      head -c 2000 "$2/wrote"
      echo "-- where it should write each line of each run's output after its file and line:"
      head -c 2000 "$2/both.wants"
    fi
    while read -r want path how; do
      run="$by ${how%|head}; echo \$? >status"
      case $how in
      *'|head') (cd "$2" && PATH=$tmp/$path "$timeout" 20 "$shell" -c "$run" | head -n 1) ;;
      *) (cd "$2" && PATH=$tmp/$path "$timeout" 20 "$shell" -c "$run") ;;
      esac >/dev/null 2>&1
      ran=$(cat "$2/status" 2>/dev/null)
      rm -f "$2/status"
      case ,$want, in
      *,"$ran",*) ;;
      *) fail "$1, by $by, \"$how\": ended with status ${ran:-none}, where it should with $want" ;;
      esac
    done <<'SCRIPT_CASES'
0 bin checkall.sh valid.txt
0 bin checkall.sh valid.txt empty.txt
0 bin checkall.sh <valid.txt
0 bin checkall.sh - <empty.txt
1 bin checkall.sh valid.txt expressions.txt
1 bin checkall.sh <expressions.txt
1 nothing beside/checkall.sh expressions.txt
2 bin checkall.sh nosuchfile.txt
2 bin checkall.sh valid.txt nosuchfile.txt expressions.txt
2 bin checkall.sh folder
2 bin checkall.sh <&-
2 bin checkall.sh - <folder
2 bin checkall.sh expressions.txt >/dev/full
2 bin checkall.sh expressions.txt >&-
2 zero checkall.sh expressions.txt
2 three checkall.sh expressions.txt
127 nothing checkall.sh expressions.txt
137 killed checkall.sh expressions.txt
141,2 bin checkall.sh long.txt|head
SCRIPT_CASES
    IFS='|'
  done
  IFS=$saved
  ends "$1" "\"$shell\" checkall.sh expressions.txt" "$2"
}

# hook DOC FOLDER: DOC's git hook, in a repository of its own in FOLDER,
# with the script beside it as checkall.sh: a commit whose staged
# expressions.txt is valid goes through, whatever the working copy holds,
# and one whose staged copy is invalid, or not there, is refused.
hook() {
  awk '/^    #!\/bin\/sh$/ { on = 1 } on && !/^    / { exit } on { print substr($0, 5) }' "$1" >"$2/pre-commit"
  [ -s "$2/pre-commit" ] || {
    fail "$1: no git hook (a block that starts #!/bin/sh)"
    return
  }
  command -v git >/dev/null || {
    fail "$1: its git hook cannot be tried: git is not installed (Debian's git)"
    return
  }
  repo=$2/repo
  git init -q "$repo" && cp "$script" "$repo/checkall.sh" &&
    cp "$2/pre-commit" "$repo/.git/hooks/pre-commit" && chmod +x "$repo/.git/hooks/pre-commit" || exit 1
  # commit WANT STAGED WORKING: a commit, with STAGED in the index and
  # WORKING in the working copy (none: not there), ends WANT (refused:
  # other than 0).
  commit() {
    if [ "$2" = none ]; then
      (cd "$repo" && git rm -q -f --cached --ignore-unmatch expressions.txt)
    else
      (cd "$repo" && printf "$2" >expressions.txt && git add expressions.txt checkall.sh)
    fi
    (cd "$repo" && printf "$3" >expressions.txt &&
      PATH=$tmp/bin:$PATH git -c user.name=tester -c user.email=tester@bracket-check.invalid \
        commit -q --allow-empty -m "staged $2" >/dev/null 2>&1)
    ended=$?
    case $ended:$1 in
    0:0 | [1-9]*:refused) ;;
    *) fail "README.md: its git hook, with '$2' staged and '$3' in the working copy, ended the commit with $ended where it should with $1" ;;
    esac
  }
  commit 0 '(a)\n' '(a)\n'
  commit refused '[b)\n' '(a)\n'
  commit 0 '(a)\n{c}\n' '[b)\n'
  commit refused none '(a)\n'
}

for doc; do
  case $doc in uses:*) continue ;; esac
  dir=$tmp/$(echo "$doc" | tr / _)
  mkdir "$dir"
  case $doc in
  *.sh)
    case $doc in /*) ;; *) doc=$(pwd)/$doc ;; esac
    if [ -r "$doc" ]; then script_cases "$doc" "$dir"; else fail "$doc: cannot be read"; fi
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
      (cd "$folder" && PATH=$tmp/bin:$PATH "$timeout" 20 "$shell" -c "$command") >"$example.wrote" 2>&1
    cmp -s "$example.wants" "$example.wrote" || {
      fail "$doc: the example \"\$ $command\" shows, then wrote:"
      cat "$example.shows"
      echo "--"
      cat "$example.wrote"
    }
    case $command in
    *expressions.txt*)
      case $command in *'>'*expressions.txt*) ;; *)
        loops=$((loops + 1))
        ends "$doc" "$command" "$folder"
        ;;
      esac
      ;;
    esac
  done
  [ $count -gt 0 ] || fail "$doc: no example found"
  [ $loops -gt 0 ] || fail "$doc: no example of a loop over a file (expressions.txt)"
  case $doc in
  *README.md) [ -n "$script" ] && hook "$doc" "$dir" ;;
  esac
done
[ $failed = 0 ] && echo "the examples, loops and hook of $* give what they show, and end"
exit $failed
