# SPDX-License-Identifier: MIT
#
# Sourced by release.sh and test-release.sh: the release keys, and
# signatures by them. Each gpg home is in one short private folder (a
# socket's path cannot be long), which gpg_homes_gone removes, agents too.
parent=${TMPDIR:-/tmp}
[ ${#parent} -le 40 ] || parent=/tmp
gpg_root=$(mktemp -d "$parent/gpg.XXXXXX") || fail "cannot make a gpg home in $parent"
# gpg_home: h, a gpg home of its own.
gpg_home() {
  h=$(mktemp -d "$gpg_root/XXXXXX") || fail "cannot make a gpg home in $gpg_root"
}
gpg_homes_gone() {
  for home in "$gpg_root"/*; do gpgconf --homedir "$home" --kill all 2>/dev/null || :; done
  rm -rf "$gpg_root"
}
# listing HOME: the keys of the gpg home HOME, their validity and uses.
listing() {
  gpg --homedir "$1" --batch --with-colons --list-keys 2>/dev/null |
    awk -F: '$1 == "pub" || $1 == "sub" { print $1, $2, $5, $12 } $1 == "fpr" { print $1, $10 }'
}
# keys KEYS: the gpg home h holds KEYS as its users take it, in one `gpg
# --import KEYS`, and h/named the fingerprints of its "Fingerprint:" lines.
# A KEYS with a block that is no key (a lone revocation certificate, which
# one import may not apply), or that one import reads otherwise than its
# blocks one by one (twice, that their order cannot matter), is refused,
# saying why in $unread.
keys() {
  unread=
  keys_file=$1
  gpg --homedir "$h" --batch --quiet --import "$1" 2>/dev/null
  sed -n 's/^Fingerprint: *//p' "$1" | tr -d ' ' | tr a-f A-F >"$h/named" || return 1
  rm -rf "$h/blocks" && mkdir "$h/blocks" "$h/blocks/home" &&
    awk -v blocks="$h/blocks" '/^-----BEGIN PGP / { on = 1; n++ }
      on { print >(blocks "/" n) } /^-----END PGP / { on = 0; close(blocks "/" n) }' "$1" ||
    return 1
  set --
  while [ -e "$h/blocks/$(($# + 1))" ]; do
    n=$(($# + 1))
    set -- "$@" "$h/blocks/$n"
    first=$(gpg --homedir "$h/blocks/home" --batch --list-packets "$h/blocks/$n" 2>/dev/null |
      sed -n 's/^:\(.*\) packet:\( .*keyid \([0-9A-F]*\)\)\{0,1\}.*/\1 \3/p' | head -n 1)
    case $first in
    "public key"*) continue ;;
    "signature "*)
      unread="its block $n is a revocation certificate on its own, of key ${first#signature }, which one \`gpg --import $keys_file\` may not apply (gpg 2.2 does not), so that users would take that key as valid: import the certificate with its key, then put \`gpg --armor --export\` of the key in place of the key's block and of the certificate"
      ;;
    *) unread="its block $n holds no public key (${first:-nothing gpg can read}): export each key whole, with \`gpg --armor --export\`, in a block of its own" ;;
    esac
    return 1
  done
  [ $# = 0 ] || gpg --homedir "$h/blocks/home" --batch --quiet --import "$@" "$@" 2>/dev/null
  listing "$h" >"$h/blocks/at-once"
  listing "$h/blocks/home" >"$h/blocks/apart"
  gpgconf --homedir "$h/blocks/home" --kill all 2>/dev/null
  cmp -s "$h/blocks/at-once" "$h/blocks/apart" && return 0
  unread="one \`gpg --import $keys_file\` reads other keys than its blocks imported one by one: export each key whole, with \`gpg --armor --export\`, in a block of its own"
  return 1
}
# release_keys KEYS: the release keys of KEYS, a line each: primary keys
# that a "Fingerprint:" line names, that can sign themselves, and that one
# import reads as neither revoked nor expired nor otherwise invalid.
release_keys() {
  keys "$1" || return 1
  gpg --homedir "$h" --batch --with-colons --list-keys 2>/dev/null |
    awk -F: -v named="$h/named" '
      BEGIN { while ((getline key <named) > 0) listed[key] = 1 }
      $1 == "pub" { usable = $2 !~ /[dienr]/ && $12 ~ /s/; primary = 1; next }
      $1 == "fpr" && primary { if (usable && ($10 in listed)) print $10; primary = 0 }'
}
# refusal KEYS FINGERPRINT: why the key is no release key (after
# release_keys, in its gpg home).
refusal() {
  gpg --homedir "$h" --batch --with-colons --list-keys -- "$2" 2>/dev/null |
    awk -F: -v key="$2" -v named="$h/named" -v keys="$1" '
      BEGIN { while ((getline k <named) > 0) listed[k] = 1 }
      $1 == "pub" && !seen { seen = 1; validity = $2; usage = $12 }
      END {
        if (!seen) print "is not in " keys
        else if (validity ~ /r/) print "is revoked in " keys
        else if (validity ~ /e/) print "has expired"
        else if (validity ~ /[din]/) print "is not valid in " keys
        else if (usage !~ /s/) print "cannot sign itself, only through a subkey, and a release is signed by the primary key"
        else if (!(key in listed)) print "is in " keys " but no \"Fingerprint:\" line there names it"
      }'
}
# signer KEYS: the primary key that SIGNING_KEY names in gpg's keyring,
# which must be a release key of KEYS.
signer() {
  gpg_home
  fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$SIGNING_KEY" 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }')
  [ -n "$fingerprint" ] || fail "no secret key $SIGNING_KEY in gpg's keyring"
  release_keys "$1" >"$h/keys" || fail "$1: $unread"
  grep -q -x "$fingerprint" "$h/keys" ||
    fail "$SIGNING_KEY ($fingerprint) is no release key: it $(refusal "$1" "$fingerprint"). A release is signed by a primary key that can sign, neither revoked nor expired, whose public key is in $1 with its \"Fingerprint:\" line, committed"
}
# sign FOLDER KEYS: FOLDER/SHA256SUMS.asc, by the signer, which must
# verify with KEYS alone.
sign() {
  rm -f "$1/SHA256SUMS.asc"
  signer "$2"
  gpg --batch --yes --armor --detach-sign --local-user "$fingerprint!" \
    --output "$1/SHA256SUMS.asc" "$1/SHA256SUMS" || fail "gpg cannot sign with $SIGNING_KEY"
  verify "$1" "$2" || fail "the signature does not verify with the keys of $2"
}
# verify FOLDER KEYS: where KEYS holds release keys, FOLDER/SHA256SUMS.asc
# is there, and gpg's status lines, with KEYS alone, say each signature is
# good, by a release key itself (gpgv's exit would pass a revoked or
# expired key); where it holds none, there is no signature. It says which,
# or why a signature is none of a release's.
verify() {
  gpg_home
  release_keys "$2" >"$h/keys" || { echo "$2: $unread" >&2; return 1; }
  if [ ! -e "$1/SHA256SUMS.asc" ]; then
    [ ! -s "$h/keys" ] || { echo "SHA256SUMS is not signed, though $2 holds release keys" >&2; return 1; }
    echo "$2 holds no release key, and SHA256SUMS is not signed"
    return 0
  fi
  gpg --homedir "$h" --batch --status-fd 1 --verify "$1/SHA256SUMS.asc" \
    "$1/SHA256SUMS" >"$h/status" 2>"$h/said"
  # Each signature, a line: good and its key, or what is wrong with it
  # (where it is the key, refusal says why).
  awk -v keys="$h/keys" -v file="$2" '
    BEGIN { while ((getline key <keys) > 0) release[key] = 1 }
    function judged() {
      if (!n) return
      if (changed) print "a signature does not match SHA256SUMS, which has changed since it was signed"
      else if (unknown != "") print "a signature is by the key " unknown ", which is not in " file
      else if (primary == "") print "unreadable"
      else if (signer != primary) print "a signature is by " signer ", a subkey of " primary ": a release is signed by a release key itself"
      else if (outdated) print "the signature by " primary " has expired"
      else if (flawed || !(primary in release)) print "key " primary
      else print "good " primary
    }
    $1 != "[GNUPG:]" { next }
    $2 == "NEWSIG" { judged(); n++; changed = outdated = flawed = 0; unknown = primary = signer = "" }
    $2 == "BADSIG" { changed = 1 }
    $2 == "ERRSIG" || $2 == "NO_PUBKEY" { unknown = $3 }
    $2 == "EXPSIG" { outdated = 1 }
    $2 == "EXPKEYSIG" || $2 == "REVKEYSIG" { flawed = 1 }
    # VALIDSIG names the key that signed, and last, its primary key.
    $2 == "VALIDSIG" { signer = $3; primary = $NF }
    END { judged() }' "$h/status" >"$h/signatures"
  by=$(sed -n 's/^good //p' "$h/signatures" | tr '\n' ' ')
  while read -r what key; do
    case $what in
    good) ;;
    key) echo "a signature is by $key, which $(refusal "$2" "$key")" ;;
    unreadable) echo "a signature that gpg cannot judge: $(cat "$h/said")" ;;
    *) echo "$what $key" ;;
    esac
  done <"$h/signatures" >"$h/wrong"
  if [ ! -s "$h/signatures" ]; then
    echo "SHA256SUMS.asc holds no signature: $(cat "$h/said")" >&2
    return 1
  elif [ -s "$h/wrong" ]; then
    sed 's/^/SHA256SUMS.asc: /' "$h/wrong" >&2
    return 1
  fi
  good=$(grep -c '^good ' "$h/signatures")
  echo "SHA256SUMS.asc: $good good signature$([ "$good" = 1 ] || echo s) by a release key of KEYS: ${by% }"
}
