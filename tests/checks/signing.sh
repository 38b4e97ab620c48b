#!/bin/sh
# SPDX-License-Identifier: MIT
#
# signing.sh SOURCE: a release's signing and its verification
# (tools/keys.sh), with throwaway keys in a throwaway keyring. A release
# key of KEYS signs a SHA256SUMS, and the signature verifies with KEYS
# alone, saying whose it is; an unsigned release where KEYS holds no key
# is taken as such; and each of these is refused: a changed SHA256SUMS, a
# signature by a key not in KEYS, by a revoked key (its revocation in its
# block, or a block of its own), by an expired one, by a subkey of a
# release key rather than the key itself, by a key that KEYS holds but no
# "Fingerprint:" line names, by the subkey of a primary key that cannot
# sign, no signature where KEYS holds a key; signing with any of those
# keys, with the reason; and, in a git checkout, a release whose KEYS
# differs from the commit's, before it builds anything.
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
# Throwaway keys, each with its line in KEYS, as a maintainer adds one
# ("Fingerprint:", then the armored key), but where said: test, a release
# key; other, not in KEYS; revoked, listed with its revocation, which came
# after it signed; expired, listed, which signed while it was valid;
# unnamed, whose block is in KEYS with no "Fingerprint:" line (a keyring
# exported whole); certonly, a primary key that can only certify, with a
# subkey that signs; apart, whose revocation certificate is a block of its
# own after its key.
for who in test other revoked unnamed apart; do
  gpg --batch --quiet --passphrase '' --quick-generate-key "$who <$who@bracket-check.invalid>" ed25519 sign 1d
done
gpg --batch --quiet --passphrase '' --faked-system-time 20200101T000000 \
  --quick-generate-key "expired <expired@bracket-check.invalid>" ed25519 sign 1d 2>/dev/null
gpg --batch --quiet --passphrase '' --quick-generate-key "certonly <certonly@bracket-check.invalid>" ed25519 cert 1d
fingerprint_of() {
  gpg --with-colons --list-keys "$1@bracket-check.invalid" | awk -F: '$1 == "fpr" { print $10; exit }'
}
subkey_of() {
  gpg --with-colons --list-keys "$1@bracket-check.invalid" | awk -F: '$1 == "fpr" { f = $10 } END { print f }'
}
for who in test certonly; do
  gpg --batch --quiet --passphrase '' --quick-add-key "$(fingerprint_of $who)" ed25519 sign 1d
done
revocation_of() {
  sed 's/^:-----BEGIN/-----BEGIN/' "$GNUPGHOME/openpgp-revocs.d/$(fingerprint_of "$1").rev"
}
export_keys() {
  for who in test revoked expired certonly apart; do
    printf '%s\nFingerprint: %s\n' "$who" "$(fingerprint_of $who)"
    gpg --batch --armor --export "$who@bracket-check.invalid"
  done
  gpg --batch --armor --export unnamed@bracket-check.invalid
  revocation_of apart
} >"$tmp/KEYS"

# Each case: its folder, the key that signs its SHA256SUMS (none; a key's
# subkey, after a slash), and when.
while read -r case who when; do
  mkdir "$tmp/$case"
  echo "0123456789abcdef  bracket-check-1.0.0.tar.gz" >"$tmp/$case/SHA256SUMS"
  case $who in
  none) continue ;;
  */subkey) who="$(subkey_of "${who%/subkey}")!" ;;
  *) who="$(fingerprint_of "$who")!" ;;
  esac
  gpg --batch --quiet --yes --armor --detach-sign --local-user "$who" \
    ${when:+--faked-system-time "$when"} --output "$tmp/$case/SHA256SUMS.asc" \
    "$tmp/$case/SHA256SUMS" 2>/dev/null || fail "$who cannot sign"
done <<'CASES'
changed test
other other
revoked revoked
expired expired 20200101T120000
subkey test/subkey
unsigned none
unnamed unnamed
certonly certonly/subkey
apart apart
CASES
sed -i 'y/0123456789abcdef/123456789abcdef0/' "$tmp/changed/SHA256SUMS"
revocation_of revoked | gpg --batch --quiet --import
export_keys

mkdir "$tmp/good" && echo "0123456789abcdef  bracket-check-1.0.0.tar.gz" >"$tmp/good/SHA256SUMS"
(SIGNING_KEY=test@bracket-check.invalid && sign "$tmp/good" "$tmp/KEYS") >"$tmp/said" ||
  fail "a release key does not sign, or its signature does not verify"
grep -q "good signature by a release key of KEYS: $(fingerprint_of test)\$" "$tmp/said" ||
  fail "verification of a good signature does not say whose it is: $(cat "$tmp/said")"
for case in changed other revoked expired subkey unsigned unnamed certonly apart; do
  if verify "$tmp/$case" "$tmp/KEYS" >/dev/null 2>"$tmp/said"; then
    fail "a release whose signature is $case verifies"
  fi
  echo "refused, $case: $(tr '\n' ' ' <"$tmp/said")"
done
# Signing with a key that is no release key is refused before anything is
# built, with the reason.
while read -r who reason; do
  if (SIGNING_KEY=$who@bracket-check.invalid && signer "$tmp/KEYS") >"$tmp/said"; then
    fail "the $who key signs a release"
  fi
  grep -q -F "$reason" "$tmp/said" || fail "signing with the $who key is refused, but not because it $reason: $(cat "$tmp/said")"
  echo "refused to sign, $who: $(cat "$tmp/said")"
done <<'REASONS'
other is not in
revoked is revoked in
expired has expired
unnamed but no "Fingerprint:" line there names it
certonly cannot sign itself
apart is revoked in
REASONS
mkdir "$tmp/none" && echo "0123456789abcdef  bracket-check-1.0.0.tar.gz" >"$tmp/none/SHA256SUMS"
echo "No key is here yet." >"$tmp/no-keys"
verify "$tmp/none" "$tmp/no-keys" >"$tmp/said" && grep -q 'holds no release key, and SHA256SUMS is not signed' "$tmp/said" ||
  fail "an unsigned release, where KEYS holds no key, is not taken as such: $(cat "$tmp/said")"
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
