#!/usr/bin/env bash
# scripts/setup's /etc/hosts step, each case in a private mount namespace
# whose /etc is a copy: a missing file is written with the two localhost
# lines and named; an existing file and a link that points nowhere stay
# byte for byte, and setup says nothing. Everything else setup does is
# already in place where the tests run, so it does nothing else.
set -uo pipefail
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Root makes a namespace of its own; anyone else one inside a user namespace.
if [ "$(id -u)" = 0 ]; then ns=(unshare -m); else ns=(unshare -r -m); fi
"${ns[@]}" true 2>/dev/null || { echo "no private mount namespace here: skipped"; exit 77; }
cp -a /etc "$work/etc" 2>/dev/null
[ -d "$work/etc" ] || fail "/etc could not be copied"

setup_in_copy() {  # runs scripts/setup with the copy as /etc; its output in $out
  out=$("${ns[@]}" bash -c 'mount --make-rprivate / && mount --bind "$1" /etc && exec "$2"' _ \
    "$work/etc" "$root/scripts/setup" 2>&1) || fail "setup failed: $out"
}
hosts=$work/etc/hosts

rm -f "$hosts"
setup_in_copy
[ -f "$hosts" ] && [ ! -L "$hosts" ] || fail "a missing /etc/hosts was not written: $out"
[ "$(od -An -c "$hosts")" = "$(printf '127.0.0.1 localhost\n::1 localhost\n' | od -An -c)" ] ||
  fail "the written /etc/hosts holds: $(cat "$hosts")"
[ "$out" = "setup: wrote /etc/hosts, which this root lacked: 127.0.0.1 localhost, ::1 localhost" ] ||
  fail "setup said: $out"
[ -e /etc/hosts ] || [ -L /etc/hosts ] || fail "the machine's own /etc/hosts went"

# Neither line of localhost, and no line end at the end: setup adds nothing.
printf '10.1.2.3\tgate\n# a comment\n192.0.2.7 printer' >"$hosts"
cp "$hosts" "$work/expected"
setup_in_copy
cmp -s "$hosts" "$work/expected" || fail "an existing /etc/hosts changed: $(cat "$hosts")"
[ -z "$out" ] || fail "setup said with an existing /etc/hosts: $out"

rm -f "$hosts"
ln -s hosts.elsewhere "$hosts"  # inside the copy, were it followed
setup_in_copy
[ -L "$hosts" ] && [ "$(readlink "$hosts")" = hosts.elsewhere ] || fail "a dangling link changed"
[ ! -e "$work/etc/hosts.elsewhere" ] || fail "the link's target was written"
[ -z "$out" ] || fail "setup said with a dangling link: $out"
echo "setup: /etc/hosts written only where it is missing"
