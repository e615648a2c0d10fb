#!/usr/bin/env bash
# Treats a built tree as a user's machine would: installs it with cmake --install into a staging folder and
# validates the desktop files there, packs it as a Debian package, checks that with lintian and its programs with
# hardening-check (where those are installed), installs it with apt, starts the installed program on a private X
# server, then purges the package and makes sure none of its files stayed behind.
#
#   packaging/check-deb.sh <build dir>    (a build with the tests, as ./dev test makes it)
#
# A tolvaner package that is already on the machine is someone's own: the check then says so, touches nothing
# and exits with 77, "skipped" (machines that check every change, such as CI, never have one).
# Installing and removing the package needs root; sudo is used when run as another user.
set -euo pipefail
build=$(realpath "${1:?usage: packaging/check-deb.sh <build dir>}")
cd "$(dirname "$0")"
package=tolvaner
desktop_entries=(*.desktop)
app_id=${desktop_entries[0]%.desktop}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -y -qq -o Dpkg::Use-Pty=0 "$@"; }
installed() { dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -qx installed; }
fail() { echo "check-deb: $*" >&2; exit 1; }

# Any state but unknown or not-installed means a package of the machine's own, installed or half-way.
state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
if [ -n "$state" ] && [ "$state" != not-installed ]; then
    version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
    echo "check-deb: SKIPPED: a $package package ($version, $state) is already on this machine and would be" \
         "replaced and purged; remove it (sudo apt remove $package) to run the package check"
    exit 77
fi

scratch=$(mktemp -d)
chmod 755 "$scratch"  # apt reads the package file as its own unprivileged user
ours=false
cleanup() {
    # A failed check must not leave the package it installed on the machine.
    if $ours && installed; then apt_get purge "$package" >/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# A package built without a maintainer's address carries lintian overrides that say why (see CMakeLists.txt).
maintainer=$(sed -n 's/^TOLVANER_PACKAGE_MAINTAINER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
overrides=
grep -Eq '<[^<>@ ]+@[^<>@ ]+>$' <<<"$maintainer" || overrides=usr/share/lintian/overrides/$package
expected_files=$(sort <<EOF | sed '/^$/d'
usr/bin/tolvaner
usr/bin/tolvaner-thumb
usr/share/applications/$app_id.desktop
usr/share/doc/$package/changelog.gz
usr/share/doc/$package/copyright
usr/share/icons/hicolor/128x128/apps/tolvaner.png
usr/share/icons/hicolor/256x256/apps/tolvaner.png
usr/share/icons/hicolor/48x48/apps/tolvaner.png
usr/share/icons/hicolor/scalable/apps/tolvaner.svg
usr/share/man/man1/tolvaner-thumb.1.gz
usr/share/man/man1/tolvaner.1.gz
usr/share/metainfo/$app_id.metainfo.xml
usr/share/thumbnailers/tolvaner.thumbnailer
$overrides
EOF
)

echo "== cmake --install into a staging folder"
cmake --install "$build" --prefix "$scratch/stage/usr" >/dev/null
staged=$(cd "$scratch/stage" && find . ! -type d | sed 's|^\./||' | sort)
[ "$staged" = "$expected_files" ] || fail "cmake --install put other files than expected:"$'\n'"$staged"
desktop-file-validate "$scratch/stage/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --strict "$scratch/stage/usr/share/metainfo/$app_id.metainfo.xml"
appstreamcli validate-tree --no-net --strict "$scratch/stage"
grep -q '<project_license>MIT</project_license>' "$scratch/stage/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the AppStream file does not name the MIT licence"
# The Debian copyright file carries the licence of LICENSE word for word.
copyright="$scratch/stage/usr/share/doc/$package/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format"
licence_text=$(sed -n '/^Permission is hereby granted/,$p' ../LICENSE)
copyright_text=$(sed -n '/^License: Expat$/,/^$/p' "$copyright" | sed '1d; s/^ \.$//; s/^ //')
[ -n "$licence_text" ] && [ "$licence_text" = "$copyright_text" ] ||
    fail "the copyright file's Expat licence differs from LICENSE"

echo "== cpack: the Debian package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/pack" >/dev/null
debs=("$scratch"/pack/"$package"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "cpack made no single $package .deb"; fi
deb=${debs[0]}
dpkg-deb --field "$deb" Package Version Maintainer Depends
# A placeholder is no address: the reserved example domains never reach a package.
control=$(dpkg-deb --field "$deb")
if grep -Eiq 'example\.(org|com|net)' <<<"$control" ||
    grep -Eiq 'example\.(org|com|net)' "$scratch/stage/usr/share/metainfo/$app_id.metainfo.xml"; then
    fail "the package names a placeholder address"
fi
packed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort)
[ "$packed" = "$expected_files" ] || fail "the package holds other files than expected:"$'\n'"$packed"
# The dependencies come from dpkg-shlibdeps reading the programs: their Qt and libjpeg libraries, the WebP, AVIF
# and PNG encoders of tolvaner-thumb and nettle's MD5, which names the desktop's thumbnails, must be among them.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libjpeg62-turbo libqt6core6 libqt6gui6 libqt6widgets6 libwebp7 libwebpmux3 libavif15 \
    libpng16-16 liblcms2-2 libexiv2-27 libnettle8; do
    grep -Eq "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
done

# The changelog is Debian's, its newest entry this version's.
changelog_heading=$(gunzip -c "$scratch/stage/usr/share/doc/$package/changelog.gz" | sed -n 1p)
version=$(dpkg-deb --field "$deb" Version)
[[ $changelog_heading == "$package ($version) "* ]] ||
    fail "the changelog's newest entry is not for $version: $changelog_heading"

echo "== the packaged programs' protections"
dpkg-deb -x "$deb" "$scratch/unpacked"
status=0
./check-hardening.sh "$scratch/unpacked/usr/bin/tolvaner" "$scratch/unpacked/usr/bin/tolvaner-thumb" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "a packaged program lacks a protection"

echo "== lintian"
if command -v lintian >/dev/null; then
    # Errors and warnings are shown, with their explanations; an error fails the check.
    status=0
    lintian --fail-on error --info "$deb" >"$scratch/lintian" 2>&1 || status=$?
    grep -v '^running with root privileges' "$scratch/lintian" || true
    [ "$status" -eq 0 ] || fail "lintian reports an error on the package (exit status $status)"
else
    echo "check-deb: lintian is not installed (Debian package lintian): the package was not read by it"
fi

echo "== apt-get install"
ours=true
apt_get install "$deb" >/dev/null
installed || fail "$package is not installed after apt-get install"
dpkg-query -S /usr/bin/tolvaner | grep -q "^$package:" || fail "/usr/bin/tolvaner does not come from $package"
dpkg-query -L "$package" >"$scratch/files"

echo "== the installed command line and manual pages"
/usr/bin/tolvaner-thumb --version
for page in tolvaner tolvaner-thumb; do
    [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man does not find the page of $page"
done

echo "== the installed program on a private X server"
TOLVANER_PROGRAM=/usr/bin/tolvaner "$build/tests/packaging/installed_program_tests"

echo "== apt-get purge"
apt_get purge "$package" >/dev/null
! installed || fail "$package is still installed after apt-get purge"
left=()
while read -r path; do
    [ "$path" = "/." ] && continue
    [ -e "$path" ] || [ -L "$path" ] || continue
    # A folder may stay when other packages own it too.
    [ -d "$path" ] && [ ! -L "$path" ] && dpkg-query -S "$path" >/dev/null 2>&1 && continue
    left+=("$path")
done <"$scratch/files"
[ ${#left[@]} -eq 0 ] || fail "left behind after purge: ${left[*]}"
echo "check-deb: installed, started, closed and purged $(basename "$deb") cleanly"
