#!/usr/bin/env bash
# Runs packaging/check-deb.sh with stand-ins for dpkg-query and for every tool that could change the machine
# (apt-get, sudo, cmake, cpack, dpkg-deb) first on PATH, so that the machine's own packages are neither read nor
# touched. With a tolvaner package in any state but not-installed, the check must say so, exit 77 and run nothing
# else; without one, it must go on to its work (which the stand-in cmake then fails).
#
#   tests/packaging/CheckDebSkipTest.sh <path of check-deb.sh>
set -euo pipefail
check=$(realpath "${1:?usage: CheckDebSkipTest.sh <path of check-deb.sh>}")
shims=$(mktemp -d)
trap 'rm -rf "$shims"' EXIT
export CALLS="$shims/calls"

for tool in apt-get sudo cmake cpack dpkg-deb; do
    printf '#!/bin/sh\necho "%s $*" >>"$CALLS"\nexit 1\n' "$tool" >"$shims/$tool"
done
# Answers for a package in the state PACKAGE_STATE, or for an unknown package when it is empty.
cat >"$shims/dpkg-query" <<'EOF'
#!/bin/sh
echo "dpkg-query $*" >>"$CALLS"
if [ -z "$PACKAGE_STATE" ]; then
    echo "dpkg-query: no packages found matching tolvaner" >&2
    exit 1
fi
case "$*" in
*'${Version}'*) printf '1.0.0' ;;
*) printf '%s' "$PACKAGE_STATE" ;;
esac
EOF
chmod +x "$shims"/*

failures=0
expect() {  # expect <state> skip|check
    local state=$1 want=$2 status=0 output
    : >"$CALLS"
    output=$(PATH="$shims:$PATH" PACKAGE_STATE=$state "$check" "$shims" 2>&1) || status=$?
    local others
    others=$(grep -v '^dpkg-query ' "$CALLS" || true)
    if [ "$want" = skip ]; then
        local said="^check-deb: SKIPPED: a tolvaner package (1.0.0, $state) is already on this machine"
        if [ "$status" -ne 77 ] || [ -n "$others" ] || ! grep -q "$said" <<<"$output"; then
            echo "FAIL: package '$state': expected a visible skip (77) touching nothing; got $status"
            echo "  output: $output"
            echo "  other tools run: ${others:-none}"
            failures=$((failures + 1))
        fi
    else
        if [ "$status" -eq 77 ] || [ "$status" -eq 0 ] || ! grep -q '^cmake --install' <<<"$others"; then
            echo "FAIL: package '${state:-unknown}': expected the check to go on to cmake --install; got $status"
            echo "  output: $output"
            echo "  other tools run: ${others:-none}"
            failures=$((failures + 1))
        fi
    fi
}

expect installed skip
expect half-configured skip
expect unpacked skip
expect config-files skip
expect not-installed check
expect "" check

[ "$failures" -eq 0 ] && echo "check-deb leaves an installed package alone and checks when there is none"
exit "$failures"
