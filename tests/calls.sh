#!/bin/sh
# calls.sh 'NAME...' PROGRAM OBJECT...: neither the objects that the program
# is linked from nor, where it is linked dynamically, the program itself
# call any function NAME. An object that cannot be read fails the check.
set -u
names=$1
program=$2
shift 2
failed=0
pattern=$(printf '%s\n' $names | sed 's/.*/^&(@.*)?$/' | paste -s -d '|' -)
if [ $# = 0 ]; then
  echo "no objects to look at"
  exit 1
fi
# A static program holds the C library's own calls too: only its objects
# tell what the program calls.
if ! headers=$(readelf -l -W "$program" 2>&1); then
  echo "cannot read $program: $headers"
  exit 1
fi
case $headers in
*'Requesting program interpreter'*) set -- "$@" "$program" ;;
esac
for file; do
  if [ "$file" = "$program" ]; then
    calls=$(nm -D -u "$file" 2>&1)
  else
    calls=$(nm -u "$file" 2>&1)
  fi || {
    echo "cannot read $file: $calls"
    failed=1
    continue
  }
  found=$(echo "$calls" | awk '$1 == "U" || $1 == "w" { print $2 }' |
    grep -E "$pattern" | tr '\n' ' ')
  if [ -n "$found" ]; then
    echo "$(basename "$file") calls $found"
    failed=1
  fi
done
[ $failed = 0 ] && echo "no calls to any of: $names"
exit $failed
