# SPDX-License-Identifier: MIT
#
# Sourced by release.sh and test-release.sh: the project's release keys,
# and signatures by them. Each gpg home is a folder of one short private
# folder (gpg's agent keeps its sockets there, and a socket's path cannot
# be long), which gpg_homes_gone removes, with the agents, whichever shell
# made them.
parent=${TMPDIR:-/tmp}
[ ${#parent} -le 40 ] || parent=/tmp
gpg_root=$(mktemp -d "$parent/gpg.XXXXXX") || fail "cannot make a gpg home in $parent"
# gpg_home: h, a gpg home of its own.
gpg_home() {
  h=$(mktemp -d "$gpg_root/XXXXXX") || fail "cannot make a gpg home in $gpg_root"
}
gpg_homes_gone() {
  for home in "$gpg_root"/*; do
    gpgconf --homedir "$home" --kill all 2>/dev/null || :
  done
  rm -rf "$gpg_root"
}

# keys KEYS: the current gpg home holds every block of KEYS, revocation
# certificates among them (--show-keys alone would not apply those), and
# h/named the fingerprints that its "Fingerprint:" lines name, a line each.
keys() {
  # Each armored block on its own: in one stream, gpg would take a
  # revocation certificate for the key before it.
  rm -rf "$h/blocks" && mkdir "$h/blocks" &&
    awk -v blocks="$h/blocks" '/^-----BEGIN PGP / { on = 1; n++ }
      on { print >(blocks "/" n) } /^-----END PGP / { on = 0; close(blocks "/" n) }' "$1"
  for block in "$h/blocks"/*; do
    [ ! -e "$block" ] || gpg --homedir "$h" --batch --quiet --import "$block" 2>/dev/null || :
  done
  sed -n 's/^Fingerprint: *//p' "$1" | tr -d ' ' | tr a-f A-F >"$h/named"
}

# release_keys KEYS: the fingerprints of the release keys of KEYS, a line
# each: the primary keys that KEYS names on a "Fingerprint:" line, that can
# sign themselves (not only through a subkey), and that are neither revoked
# nor expired nor otherwise invalid, once every block of KEYS is imported.
release_keys() {
  keys "$1"
  gpg --homedir "$h" --batch --with-colons --list-keys 2>/dev/null |
    awk -F: -v named="$h/named" '
      BEGIN { while ((getline key <named) > 0) listed[key] = 1 }
      $1 == "pub" { usable = $2 !~ /[dienr]/ && $12 ~ /s/; primary = 1; next }
      $1 == "fpr" && primary { if (usable && ($10 in listed)) print $10; primary = 0 }'
}

# refusal KEYS FINGERPRINT: why the key is no release key of KEYS, or
# nothing where it is one (release_keys, in the same gpg home, first).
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

# signer KEYS: the fingerprint of the primary key that SIGNING_KEY names in
# gpg's keyring (GNUPGHOME), which must be a release key of KEYS.
signer() {
  gpg_home
  fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$SIGNING_KEY" 2>/dev/null |
    awk -F: '$1 == "fpr" { print $10; exit }')
  [ -n "$fingerprint" ] || fail "no secret key $SIGNING_KEY in gpg's keyring"
  release_keys "$1" >"$h/keys"
  grep -q -x "$fingerprint" "$h/keys" ||
    fail "$SIGNING_KEY ($fingerprint) is no release key: it $(refusal "$1" "$fingerprint"). A release is signed by a primary key that can sign, neither revoked nor expired, whose public key is in $1 with its \"Fingerprint:\" line, committed"
}

# sign FOLDER KEYS: FOLDER/SHA256SUMS.asc, an armored detached signature of
# FOLDER/SHA256SUMS by the primary key that SIGNING_KEY names, which must
# be a release key of KEYS; and it must verify with KEYS alone.
sign() {
  rm -f "$1/SHA256SUMS.asc"
  signer "$2"
  gpg --batch --yes --armor --detach-sign --local-user "$fingerprint!" \
    --output "$1/SHA256SUMS.asc" "$1/SHA256SUMS" || fail "gpg cannot sign with $SIGNING_KEY"
  verify "$1" "$2" || fail "the signature does not verify with the keys of $2"
}

# verify FOLDER KEYS: where KEYS holds release keys, FOLDER/SHA256SUMS.asc
# is there, and gpg, with those keys alone, reports each signature in it
# good and made by one of them, by the primary key itself, as its status
# lines say (gpgv's exit would pass a revoked or expired key); where KEYS
# holds none, there is no signature, which nothing could verify. It says
# which of the two it found.
verify() {
  gpg_home
  release_keys "$2" >"$h/keys"
  if [ ! -s "$h/keys" ]; then
    [ ! -e "$1/SHA256SUMS.asc" ] || {
      echo "SHA256SUMS.asc is there, but $2 holds no release key to verify it with" >&2
      return 1
    }
    echo "$2 holds no release key, and SHA256SUMS is not signed"
    return 0
  fi
  [ -e "$1/SHA256SUMS.asc" ] || {
    echo "SHA256SUMS is not signed, though $2 holds release keys" >&2
    return 1
  }
  gpg --homedir "$h" --batch --status-fd 1 --verify "$1/SHA256SUMS.asc" \
      "$1/SHA256SUMS" >"$h/status" 2>"$h/said" || {
    cat "$h/said" >&2
    return 1
  }
  awk -v keys="$h/keys" '
    BEGIN { while ((getline key <keys) > 0) release[key] = 1 }
    $1 != "[GNUPG:]" { next }
    $2 == "NEWSIG" { signatures++ }
    $2 ~ /^(BADSIG|ERRSIG|EXPSIG|EXPKEYSIG|REVKEYSIG|NO_PUBKEY)$/ { bad = bad " " $2 }
    # VALIDSIG names the key that signed, and last, its primary key.
    $2 == "VALIDSIG" { if ($3 == $NF && ($NF in release)) { good++; by = by " " $3 } else bad = bad " by " $3 }
    END {
      if (signatures == 0 || good != signatures || bad != "") {
        print "SHA256SUMS.asc: " signatures + 0 " signatures, " good + 0 " good by a release key;" bad >"/dev/stderr"
        exit 1
      }
      print "SHA256SUMS.asc: " good " good signature" (good > 1 ? "s" : "") " by a release key of KEYS:" by
    }' "$h/status"
}
