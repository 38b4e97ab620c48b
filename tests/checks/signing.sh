#!/bin/sh
# SPDX-License-Identifier: MIT
#
# signing.sh SOURCE: a release's signing and its verification
# (tools/keys.sh), with throwaway keys in a throwaway keyring. A release
# key of KEYS signs a SHA256SUMS, and the signature verifies with KEYS
# alone, saying whose it is; an unsigned release where KEYS holds no key
# is taken as such; and each of these is refused, saying why: a changed
# SHA256SUMS, a signature by a key not in KEYS, by a key revoked since
# (its revocation in its block, as one `gpg --import KEYS` applies it,
# wherever the block is among a dozen), by one expired since, by a
# subkey of a release key rather than the key itself, by a key that KEYS
# holds but no "Fingerprint:" line names, by the subkey of a primary key
# that cannot sign, no signature where KEYS holds a key; signing with any
# of those keys; a KEYS that one import reads otherwise than its blocks
# one by one (a revocation certificate on its own: first, as the tenth
# block, or after another key), whichever key signs; and, in a git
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
# Throwaway keys, each with its line in KEYS, as a maintainer adds one
# ("Fingerprint:", then the armored key), but where said: test, a release
# key; other, not in KEYS; revoked, listed with its revocation in its
# block, which came after it signed; expired, listed, which signed while
# it was valid; unnamed, whose block is in KEYS with no "Fingerprint:"
# line (a keyring exported whole); certonly, a primary key that can only
# certify, with a subkey that signs; apart, whose revocation certificate
# is put in a block of its own; and six more, to fill KEYS past nine
# blocks.
for who in test other revoked unnamed apart more1 more2 more3 more4 more5 more6; do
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
# block WHO...: each key's lines in KEYS, as a maintainer adds it.
block() {
  for who; do
    printf '%s\nFingerprint: %s\n' "$who" "$(fingerprint_of "$who")"
    gpg --batch --armor --export "$who@bracket-check.invalid"
  done
}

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

# The revocations: revoked's in its own block, imported and exported again
# as KEYS asks; apart's first as a certificate on its own, in three
# places; then, in its block too, as the twelfth block.
revocation_of revoked | gpg --batch --quiet --import
{
  block test revoked expired certonly
  gpg --batch --armor --export unnamed@bracket-check.invalid
} >"$tmp/KEYS"
{ revocation_of apart && cat "$tmp/KEYS" && block apart; } >"$tmp/KEYS.first"
{ cat "$tmp/KEYS" && block apart more1 more2 more3 && revocation_of apart; } >"$tmp/KEYS.tenth"
{ cat "$tmp/KEYS" && block apart more1 && revocation_of apart; } >"$tmp/KEYS.after"
revocation_of apart | gpg --batch --quiet --import
{ cat "$tmp/KEYS" && block more1 more2 more3 more4 more5 more6 apart; } >"$tmp/KEYS.twelfth"
[ "$(grep -c '^-----BEGIN PGP' "$tmp/KEYS.tenth")" = 10 ] &&
  [ "$(grep -c '^-----BEGIN PGP' "$tmp/KEYS.twelfth")" = 12 ] || fail "the KEYS of many blocks have another number"

mkdir "$tmp/good" && echo "0123456789abcdef  bracket-check-1.0.0.tar.gz" >"$tmp/good/SHA256SUMS"
for keys in KEYS KEYS.twelfth; do
  (SIGNING_KEY=test@bracket-check.invalid && sign "$tmp/good" "$tmp/$keys") >"$tmp/said" ||
    fail "a release key does not sign with $keys, or its signature does not verify"
  grep -q "good signature by a release key of KEYS: $(fingerprint_of test)\$" "$tmp/said" ||
    fail "verification of a good signature does not say whose it is: $(cat "$tmp/said")"
done
# Each refused, with the reason, and with the keys that name it.
while read -r case keys reason; do
  if verify "$tmp/$case" "$tmp/$keys" >/dev/null 2>"$tmp/said"; then
    fail "a release whose signature is $case verifies with $keys"
  fi
  grep -q -F -e "$reason" "$tmp/said" ||
    fail "a release whose signature is $case is refused with $keys, but not because $reason: $(cat "$tmp/said")"
  echo "refused, $case with $keys: $(tr '\n' ' ' <"$tmp/said")"
done <<'REFUSED'
changed KEYS does not match SHA256SUMS, which has changed since it was signed
other KEYS which is not in
revoked KEYS is revoked in
expired KEYS has expired
subkey KEYS a subkey of
unsigned KEYS SHA256SUMS is not signed, though
unnamed KEYS but no "Fingerprint:" line there names it
certonly KEYS a subkey of
apart KEYS.twelfth is revoked in
revoked KEYS.twelfth is revoked in
good KEYS.first its block 1 is a revocation certificate on its own
apart KEYS.first its block 1 is a revocation certificate on its own
good KEYS.tenth its block 10 is a revocation certificate on its own
apart KEYS.tenth its block 10 is a revocation certificate on its own
good KEYS.after its block 8 is a revocation certificate on its own
apart KEYS.after its block 8 is a revocation certificate on its own
REFUSED
# The user's recipe of docs/packaging.md, from its words: KEYS imported
# once into a keyring of its own, then gpg --verify must say "Good
# signature", name after "using" a fingerprint of a "Fingerprint:" line,
# and say nothing of a key revoked or expired. Where the tools take KEYS,
# the user and the tools judge every signature alike.
user_takes() {
  gpg_home
  gpg --homedir "$h" --batch --quiet --import "$2" 2>/dev/null
  LC_ALL=C gpg --homedir "$h" --batch --verify "$1/SHA256SUMS.asc" "$1/SHA256SUMS" >"$tmp/user" 2>&1
  used=$(sed -n 's/.* using [A-Za-z0-9]* key \([0-9A-F]*\)$/\1/p' "$tmp/user")
  grep -q 'Good signature' "$tmp/user" && [ -n "$used" ] &&
    sed -n 's/^Fingerprint: *//p' "$2" | tr -d ' ' | grep -q -x -F -e "$used" &&
    ! grep -q -e 'has been revoked' -e 'has expired' "$tmp/user"
}
for keys in KEYS KEYS.twelfth; do
  for case in good changed other revoked expired subkey unnamed certonly apart; do
    user=refuses
    tools=refuse
    user_takes "$tmp/$case" "$tmp/$keys" && user=takes
    verify "$tmp/$case" "$tmp/$keys" >/dev/null 2>&1 && tools=take
    [ "${user%s}" = "$tools" ] || fail "the user's recipe $user a signature that is $case, with $keys, where the tools $tools it"
  done
done
echo "the user's recipe and the tools judge each signature alike"
# Signing with a key that is no release key, or with any key where KEYS
# would be read otherwise, is refused before anything is built, with the
# reason.
while read -r who keys reason; do
  if (SIGNING_KEY=$who@bracket-check.invalid && signer "$tmp/$keys") >"$tmp/said"; then
    fail "the $who key signs a release with $keys"
  fi
  grep -q -F -e "$reason" "$tmp/said" ||
    fail "signing with the $who key and $keys is refused, but not because it $reason: $(cat "$tmp/said")"
  echo "refused to sign, $who with $keys: $(cat "$tmp/said")"
done <<'REASONS'
other KEYS is not in
revoked KEYS is revoked in
expired KEYS has expired
unnamed KEYS but no "Fingerprint:" line there names it
certonly KEYS cannot sign itself
apart KEYS.twelfth is revoked in
test KEYS.first its block 1 is a revocation certificate on its own
test KEYS.tenth its block 10 is a revocation certificate on its own
test KEYS.after its block 8 is a revocation certificate on its own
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
