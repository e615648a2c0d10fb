#!/usr/bin/env bash
# Fails when a program lacks one of the protections a thumbnailer's programs are built with, as Debian's
# hardening-check (package devscripts) reads them from the executable: PIE, stack protector, fortified functions,
# read-only relocations and immediate binding, and control-flow protection where the system allows it.
#
#   packaging/check-hardening.sh <executable>...      (exits 77, "skipped", without hardening-check)
#
# The linker marks a program as protected against control-flow hijacking only when every object in it is, the C
# library's start files included, and Debian 12's are not. So the mark is required only when a trivial program
# built here with -fcf-protection gets it; otherwise the program's own code is checked for it instead, where its
# symbols tell where main begins (the packaged, stripped programs are the built ones). CXX names the compiler to ask
# (c++ when unset).
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: packaging/check-hardening.sh <executable>..." >&2; exit 2; }
if ! command -v hardening-check >/dev/null; then
    echo "check-hardening: SKIPPED: hardening-check is not installed (Debian package devscripts)"
    exit 77
fi

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
options=()
status=0
if printf 'int main() { return 0; }\n' | "${CXX:-c++}" -x c++ -fcf-protection -o "$probe/probe" - 2>/dev/null &&
    ! readelf -n "$probe/probe" | grep 'x86 feature: IBT, SHSTK' >/dev/null; then
    echo "check-hardening: no program built here is marked as having control-flow protection (this system's C" \
         "start files lack it): main's first instruction is checked instead"
    options+=(--nocfprotection)
    for program in "$@"; do
        # Whole outputs read, no early exit: a writer cut off by SIGPIPE would fail the pipeline.
        nm "$program" 2>/dev/null | grep -E ' T main$' >/dev/null || continue
        first=$(objdump -d --no-show-raw-insn --disassemble=main "$program" |
            awk '/^ +[0-9a-f]+:/ && !first { first = $2 } END { print first }')
        if [ "$first" != endbr64 ]; then
            echo "check-hardening: $program is built without control-flow protection: main begins with $first"
            status=1
        fi
    done
fi
hardening-check "${options[@]}" "$@" || status=1
exit "$status"
