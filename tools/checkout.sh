# SPDX-License-Identifier: MIT
#
# Sourced by the tools. checkout FOLDER: whether FOLDER is a git checkout
# of its own, whose committed files git alone can tell (an unpacked
# tarball, even one inside a checkout, is not). A folder with .git that
# git cannot read (no git, or git refuses it, as it refuses a checkout
# that another user owns) is refused, with git's reason: its other files
# would be taken for the committed ones.
checkout() {
  [ -e "$1/.git" ] || {
    top=$(git -C "$1" rev-parse --show-toplevel 2>/dev/null) && [ "$top" -ef "$1" ]
    return
  }
  command -v git >/dev/null 2>&1 || {
    echo "$1 is a git checkout, but there is no git to tell its committed" \
      "files: install git (Debian's git)" >&2
    exit 1
  }
  top=$(git -C "$1" rev-parse --show-toplevel 2>&1) || {
    printf '%s\n' "$top" >&2
    echo "$1 is a git checkout that git refuses (above), so its committed" \
      "files cannot be told: where it is another user's, run this as its" \
      "owner, or trust it with: git config --global --add safe.directory '$1'" >&2
    exit 1
  }
  [ "$top" -ef "$1" ]
}

# listed FOLDER: the files of an unpacked source tarball, a line each, as
# its .tarball-source lists them (with itself); a folder with none is
# refused: what is neither a checkout nor a tarball's files has no list of
# its own files to tell them from stray ones.
manifest=.tarball-source
listed() {
  [ -f "$1/$manifest" ] || {
    echo "$1 is neither a git checkout nor an unpacked source tarball" \
      "(it has no $manifest to list its files)" >&2
    exit 1
  }
  sed -n 's/^[0-9a-f]\{64\}  //p' "$1/$manifest"
  echo "$manifest"
}

# write_manifest FOLDER COMMIT EPOCH: FOLDER/.tarball-source, naming the
# commit whose committed files FOLDER holds and SOURCE_DATE_EPOCH, and
# listing every file in FOLDER with its SHA-256.
write_manifest() {
  {
    echo "commit: $2"
    echo "SOURCE_DATE_EPOCH: $3"
    (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort | tr '\n' '\0' |
      xargs -0 sha256sum)
  } >"$1.manifest" && mv "$1.manifest" "$1/$manifest"
}

# copy FROM TO: the files that standard input lists, one per line, copied
# from FROM to TO, and nothing else.
copy() {
  tar -c -f - -C "$1" --no-recursion --verbatim-files-from -T - | tar -x -f - -C "$2"
}

# source_tree FOLDER TO: into TO, the files that FOLDER's source tarball
# holds: in a checkout, the last commit's, with a .tarball-source written
# for them; in an unpacked tarball, exactly the files that its
# .tarball-source lists, unchanged (a changed one stops it). Sets commit,
# and SOURCE_DATE_EPOCH where it is not set.
source_tree() {
  if checkout "$1"; then
    commit=$(git -C "$1" rev-parse HEAD)
    : "${SOURCE_DATE_EPOCH:=$(git -C "$1" log -1 --format=%ct)}"
    [ -z "$(git -C "$1" status --porcelain --untracked-files=no)" ] ||
      echo "$1: the last commit is taken; uncommitted changes are left out" >&2
    mkdir -p "$2" && git -C "$1" archive HEAD | tar -x -f - -C "$2" &&
      write_manifest "$2" "$commit" "$SOURCE_DATE_EPOCH" || {
      echo "cannot copy the last commit of $1 to $2" >&2
      exit 1
    }
    return
  fi
  commit=$(sed -n 's/^commit: //p' "$1/$manifest")
  : "${SOURCE_DATE_EPOCH:=$(sed -n 's/^SOURCE_DATE_EPOCH: //p' "$1/$manifest")}"
  [ -n "$commit" ] && [ -n "$SOURCE_DATE_EPOCH" ] || {
    echo "$1/$manifest names no commit or no SOURCE_DATE_EPOCH" >&2
    exit 1
  }
  (cd "$1" && sed -n '/^[0-9a-f]\{64\}  /p' "$manifest" | sha256sum --quiet --strict -c) || {
    echo "files of the tarball in $1 have changed since it was made (above):" \
      "only its files as they came are taken" >&2
    exit 1
  }
  mkdir -p "$2" && listed "$1" | copy "$1" "$2" || {
    echo "cannot copy the tarball's files from $1 to $2" >&2
    exit 1
  }
}
