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

# release_keys KEYS: the fingerprints of the primary keys in KEYS that can
# sign now, neither revoked nor expired nor otherwise invalid, a line each,
# as the current gpg home's gpg sees them.
release_keys() {
  gpg --homedir "$h" --batch --with-colons --show-keys "$1" 2>/dev/null |
    awk -F: '$1 == "pub" { usable = $2 !~ /[dienr]/ && $12 ~ /S/; primary = 1; next }
      $1 == "fpr" && primary { if (usable) print $10; primary = 0 }'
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
    fail "$SIGNING_KEY ($fingerprint) is no release key of $1 that can sign now: add its public key there, and commit it, to sign with it"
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
# holds none, there is no signature, which nothing could verify.
verify() {
  gpg_home
  release_keys "$2" >"$h/keys"
  if [ ! -s "$h/keys" ]; then
    [ ! -e "$1/SHA256SUMS.asc" ] || {
      echo "SHA256SUMS.asc is there, but $2 holds no release key to verify it with" >&2
      return 1
    }
    return 0
  fi
  [ -e "$1/SHA256SUMS.asc" ] || {
    echo "SHA256SUMS is not signed, though $2 holds release keys" >&2
    return 1
  }
  gpg --homedir "$h" --batch --quiet --import "$2" 2>/dev/null &&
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
    $2 == "VALIDSIG" { if ($3 == $NF && ($NF in release)) good++; else bad = bad " by " $3 }
    END {
      if (signatures == 0 || good != signatures || bad != "") {
        print "SHA256SUMS.asc: " signatures + 0 " signatures, " good + 0 " good by a release key;" bad
        exit 1
      }
    }' "$h/status" >&2
}
