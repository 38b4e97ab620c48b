#!/bin/sh
# SPDX-License-Identifier: MIT
#
# signing.sh SOURCE: a release's signing and its verification
# (tools/keys.sh), with throwaway keys in a throwaway keyring. A release
# key of KEYS signs a SHA256SUMS, and the signature verifies with KEYS
# alone; and each of these is refused: a changed SHA256SUMS, a signature
# by a key not in KEYS, by a revoked key, by an expired one, by a subkey of
# a release key rather than the key itself, no signature where KEYS holds
# a key; signing with any of those keys; and, in a git
# checkout, a release whose KEYS differs from the commit's, before it
# builds anything.
set -u
source=$1
fail() {
  echo "$*"
  exit 1
}
. "$source/tools/keys.sh"
tmp=$(mktemp -d) || exit 1
trap 'gpg_homes_gone; rm -rf "$tmp"' EXIT
gpg_home
GNUPGHOME=$h
export GNUPGHOME
# test, listed in KEYS; other, not listed; revoked, listed with its
# revocation, which came after it signed; expired, listed, which signed
# while it was valid.
for who in test other revoked; do
  gpg --batch --quiet --passphrase '' --quick-generate-key "$who <$who@bracket-check.invalid>" ed25519 sign 1d
done
gpg --batch --quiet --passphrase '' --faked-system-time 20200101T000000 \
  --quick-generate-key "expired <expired@bracket-check.invalid>" ed25519 sign 1d 2>/dev/null
fingerprint_of() {
  gpg --with-colons --list-keys "$1" | awk -F: '$1 == "fpr" { print $10; exit }'
}
gpg --batch --quiet --passphrase '' --quick-add-key "$(fingerprint_of test@bracket-check.invalid)" ed25519 sign 1d
subkey=$(gpg --with-colons --list-keys test@bracket-check.invalid | awk -F: '$1 == "fpr" { f = $10 } END { print f }')
export_keys() {
  gpg --batch --armor --export test@bracket-check.invalid revoked@bracket-check.invalid \
    expired@bracket-check.invalid >"$tmp/KEYS"
}
export_keys

# Each case: its folder, the key that signs its SHA256SUMS (none), and when.
while read -r case who when; do
  mkdir "$tmp/$case"
  echo "0123456789abcdef  bracket-check-1.0.0.tar.gz" >"$tmp/$case/SHA256SUMS"
  case $who in
  none) continue ;;
  subkey) who="$subkey!" ;;
  *) who="$(fingerprint_of "$who@bracket-check.invalid")!" ;;
  esac
  gpg --batch --quiet --yes --armor --detach-sign --local-user "$who" \
    ${when:+--faked-system-time "$when"} --output "$tmp/$case/SHA256SUMS.asc" \
    "$tmp/$case/SHA256SUMS" 2>/dev/null || fail "$who cannot sign"
done <<'CASES'
changed test
other other
revoked revoked
expired expired 20200101T120000
subkey subkey
unsigned none
CASES
sed -i 'y/0123456789abcdef/123456789abcdef0/' "$tmp/changed/SHA256SUMS"
revoked=$(fingerprint_of revoked@bracket-check.invalid)
sed 's/^:-----BEGIN/-----BEGIN/' "$GNUPGHOME/openpgp-revocs.d/$revoked.rev" | gpg --batch --quiet --import
export_keys

mkdir "$tmp/good" && echo "0123456789abcdef  bracket-check-1.0.0.tar.gz" >"$tmp/good/SHA256SUMS"
(SIGNING_KEY=test@bracket-check.invalid && sign "$tmp/good" "$tmp/KEYS") ||
  fail "a release key does not sign, or its signature does not verify"
for case in changed other revoked expired subkey unsigned; do
  if verify "$tmp/$case" "$tmp/KEYS" 2>"$tmp/said"; then
    fail "a release whose signature is $case verifies"
  fi
  echo "refused, $case: $(tr '\n' ' ' <"$tmp/said")"
done
for who in other revoked expired; do
  if (SIGNING_KEY=$who@bracket-check.invalid && signer "$tmp/KEYS") >"$tmp/said"; then
    fail "the $who key signs a release"
  fi
  echo "refused to sign, $who: $(cat "$tmp/said")"
done
unset GNUPGHOME

if [ -e "$source/.git" ]; then
  # This tree's release.sh, in a checkout of its last commit: where it let
  # the KEYS pass, it would stop at the key, which is in no keyring.
  git clone -q "$source" "$tmp/checkout"
  cp "$source/tools/release.sh" "$tmp/checkout/tools/"
  cat "$tmp/KEYS" >>"$tmp/checkout/KEYS"
  if SIGNING_KEY=nobody@bracket-check.invalid sh "$tmp/checkout/tools/release.sh" >"$tmp/said" 2>&1 ||
    ! grep -q 'KEYS differs from the last commit' "$tmp/said"; then
    fail "a release is made with a KEYS that is not committed: $(cat "$tmp/said")"
  fi
  echo "refused, a KEYS that is not committed: $(cat "$tmp/said")"
else
  echo "no git checkout here, so no uncommitted KEYS to refuse"
fi
echo "a release key signs; all else is refused"
