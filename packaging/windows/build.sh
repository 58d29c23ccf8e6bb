#!/bin/bash
# SPDX-License-Identifier: MIT
# Builds Kivmerge for 64-bit Windows on Debian 12 from a fresh clone, with
# Debian's own packages only: MinGW-w64, Wine, NSIS, and Qt and ICU built
# from Debian's source packages.
#
#   packaging/windows/build.sh BUILD_DIR
#
# What is built for Windows besides Kivmerge (Qt, ICU, xxHash) goes into a
# cache outside the clone, one folder per recipe, named by a hash of the
# recipe, the source package's version and the compiler's: a second run
# reuses it. KIVMERGE_WINDOWS_CACHE names another cache, KIVMERGE_JOBS the
# number of parallel jobs (at most 8 by default).
#
# Before Kivmerge itself, the script proves the tool chain with a small
# Qt Widgets and Qt Test program (packaging/windows/smoke/) standing in for
# both programs: built, run under Wine, deployed, packed into the installer
# and the zip, installed silently into a fresh Wine prefix, started from
# where it was put, and uninstalled. Then the engine's units that call no
# system function are built as a library of their own, with the system's
# text services, and run under Wine with those services' Qt Test.
#
# It leaves in BUILD_DIR the installer, the zip and deploy/ (both programs
# with what they need to run), and logs/. The exit status is 0 when all of
# it is built and checked, 2 when Kivmerge's own sources do not build for
# Windows (each unit that fails is listed with its first error), 1 for any
# other failure. Installing packages needs root.
set -euo pipefail

Here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Top=$(cd "$Here/../.." && pwd)
Triplet=x86_64-w64-mingw32
Toolchain=$Here/mingw-w64-x86_64.cmake

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 64
fi
mkdir -p "$1"
BuildDir=$(cd "$1" && pwd)
Logs=$BuildDir/logs
mkdir -p "$Logs"

Cores=$(nproc)
Jobs=${KIVMERGE_JOBS:-$((Cores < 8 ? Cores : 8))}
Cache=${KIVMERGE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kivmerge}
mkdir -p "$Cache"
Cache=$(cd "$Cache" && pwd)
case "$Cache/" in
"$Top"/*)
    echo "The cache $Cache lies inside the clone; name one outside it (KIVMERGE_WINDOWS_CACHE)." >&2
    exit 64
    ;;
esac

Started=$SECONDS
say() { printf '[%4ds] %s\n' $((SECONDS - Started)) "$*"; }
fail() {
    printf '%s\n' "$@" >&2
    exit 1
}
# Runs a long step with its output in a log, of which the end is shown when it fails.
logged() {
    local Log=$Logs/$1.log
    shift
    if ! "$@" >"$Log" 2>&1; then
        tail -n 40 "$Log" >&2
        fail "failed: $* (the whole output is in $Log)"
    fi
}

# --- What Debian gives -------------------------------------------------------

Packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev wine wine64 nsis zip dpkg-dev cmake ninja-build pkg-config
    python3 xvfb xauth qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools)

has_source_entries() {
    apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -qx Sources
}

# deb-src entries for the machine's own Debian entries (those of this
# release's suites), so that apt-get source finds what apt-get install does.
add_source_entries() {
    local Codename
    Codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?}")
    local Made=/etc/apt/sources.list.d/kivmerge-deb-src
    local File
    for File in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$File" ] || continue
        awk -v cn="$Codename" '$1 == "deb" {
            for (i = 2; i <= NF; i++) if ($i == cn || index($i, cn "-") == 1) {
                sub(/^deb/, "deb-src"); print; next } }' "$File"
    done >"$Made.list"
    for File in /etc/apt/sources.list.d/*.sources; do
        [ -f "$File" ] || continue
        awk -v cn="$Codename" '
            function flush() {
                if (deb && ours && !off) printf "Types: deb-src\n%s\n", body
                body = ""; deb = ours = off = 0
            }
            /^[[:space:]]*$/ { flush(); next }
            /^#/ { next }
            /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) deb = 1; next }
            /^Enabled:[[:space:]]*no/ { off = 1 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == cn || index($i, cn "-") == 1) ours = 1 }
            { body = body $0 "\n" }
            END { flush() }' "$File"
    done >"$Made.sources"
    [ -s "$Made.list" ] || rm -f "$Made.list"
    [ -s "$Made.sources" ] || rm -f "$Made.sources"
    if [ ! -e "$Made.list" ] && [ ! -e "$Made.sources" ]; then
        fail "No Debian $Codename entry in the apt sources to make a deb-src entry from."
    fi
    say "added deb-src entries in $Made.*"
}

install_packages() {
    local Missing=() Package
    for Package in "${Packages[@]}"; do
        dpkg-query -W -f '${Status}\n' "$Package" 2>/dev/null | grep -q '^install ok installed$' ||
            Missing+=("$Package")
    done
    local Update=no
    # Source entries whose lists were never fetched find nothing either.
    [ -n "$(apt-cache showsrc qt6-base 2>/dev/null)" ] || Update=yes
    if ! has_source_entries; then
        [ "$(id -u)" -eq 0 ] || fail "apt has no deb-src entry, and adding one needs root."
        add_source_entries
        Update=yes
    fi
    if [ ${#Missing[@]} -gt 0 ] || [ $Update = yes ]; then
        [ "$(id -u)" -eq 0 ] || fail "Missing packages (install them as root): ${Missing[*]}"
        say "apt-get update${Missing[*]:+; installing ${Missing[*]}}"
        logged apt-update apt-get update
        has_source_entries || fail "apt still finds no source package lists after apt-get update."
        if [ ${#Missing[@]} -gt 0 ]; then
            logged apt-install env DEBIAN_FRONTEND=noninteractive \
                apt-get install -y --no-install-recommends "${Missing[@]}"
        fi
    fi
}

# The unpacked source of a Debian source package of the candidate version,
# fetched once into the cache; sets SourceDir and SourceVersion.
fetch_source() {
    local Package=$1 Dsc
    Dsc=$(cd /tmp && apt-get source --print-uris "$Package" | awk '$2 ~ /\.dsc$/ { print $2; exit }')
    [ -n "$Dsc" ] || fail "apt-get source finds no source package $Package."
    SourceVersion=${Dsc#"${Package}_"}
    SourceVersion=${SourceVersion%.dsc}
    local Folder=$Cache/src/${Package}_$SourceVersion
    if [ ! -e "$Folder/.unpacked" ]; then
        rm -rf "$Folder"
        mkdir -p "$Folder"
        say "apt-get source $Package ($SourceVersion)"
        # apt's download user must be able to write here; root's home may be closed to it.
        chmod 0777 "$Folder"
        (cd "$Folder" && logged "source-$Package" apt-get source "$Package")
        touch "$Folder/.unpacked"
    fi
    SourceDir=$(find "$Folder" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    [ -d "$SourceDir" ] || fail "apt-get source $Package unpacked nothing in $Folder."
}

compiler_identity() {
    "$Triplet-g++-posix" --version | head -n 1
    dpkg-query -W g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
}

# Builds once what RECIPE (a function of this script) makes from a source
# package: the recipe's own text, the package's version, the compiler's and
# the tool chain file name the folder. Sets Prefix.
cached_build() {
    local Name=$1 Package=$2 Recipe=$3
    fetch_source "$Package"
    local Hash
    Hash=$( {
        declare -f "$Recipe"
        echo "$Package $SourceVersion"
        compiler_identity
        cat "$Toolchain"
    } | sha256sum | cut -c 1-16)
    Prefix=$Cache/$Name-mingw-$Hash
    if [ -e "$Prefix/.complete" ]; then
        say "$Name for Windows: reusing $Prefix"
        return
    fi
    local Work=$Cache/work/$Name-$Hash
    rm -rf "$Prefix" "$Work"
    mkdir -p "$Work"
    say "$Name for Windows: building $Package $SourceVersion into $Prefix (-j$Jobs)"
    local Begin=$SECONDS
    logged "$Name" "$Recipe" "$SourceDir" "$Work" "$Prefix"
    rm -rf "$Work"
    touch "$Prefix/.complete"
    say "$Name for Windows: built in $((SECONDS - Begin)) s"
}

# --- The recipes: each one's text is part of its cache key -------------------

# Only what the programs and their tests use: Core, Gui, Widgets, Test, the
# windows and offscreen platforms and the windowsvista style. Without ICU:
# Qt for Windows compares text with the system's own functions, and the
# engine converts code pages itself.
build_qt() {
    local Source=$1 Work=$2 Prefix=$3
    cmake -S "$Source" -B "$Work" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$Toolchain" \
        -DCMAKE_INSTALL_PREFIX="$Prefix" \
        -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=ON \
        -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF \
        -DFEATURE_icu=OFF -DFEATURE_pkg_config=OFF -DFEATURE_zstd=OFF \
        -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
        -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
        -DFEATURE_tabletevent=OFF -DFEATURE_jpeg=OFF
    cmake --build "$Work" --parallel "$Jobs"
    cmake --install "$Work"
}

# kivmerge-cli tells the width of characters in a terminal with ICU's
# character properties, which its common library holds in itself; the engine
# uses the system's text services on Windows. So ICU's data (converters,
# collation, locales: 31 MB) is not built, and the data library is ICU's
# stub. A cross build of ICU runs the tools of a native build of the same
# source.
build_icu() {
    local Source=$1/source Work=$2 Prefix=$3
    local Options=(--disable-tests --disable-samples --disable-extras --disable-layoutex
        --disable-icuio)
    local Libraries=(stubdata common i18n)
    mkdir -p "$Work/native" "$Work/cross"
    (cd "$Work/native" && "$Source/runConfigureICU" Linux "${Options[@]}" && make -j"$Jobs")
    (cd "$Work/cross" && "$Source/configure" --host=$Triplet --with-cross-build="$Work/native" \
        --prefix="$Prefix" --enable-shared --disable-static --disable-tools "${Options[@]}" \
        CC=$Triplet-gcc-posix CXX=$Triplet-g++-posix CFLAGS=-O2 CXXFLAGS=-O2 &&
        make -j"$Jobs" LOCAL_SUBDIRS="${Libraries[*]}" && make install LOCAL_SUBDIRS="${Libraries[*]}")
}

# The items' checksums: xxHash as a static library with its x86 dispatch,
# as Debian's libxxhash-dev has it, found through pkg-config.
build_xxhash() {
    local Source=$1 Work=$2 Prefix=$3
    mkdir -p "$Prefix/include" "$Prefix/lib/pkgconfig"
    local Unit
    for Unit in xxhash xxh_x86dispatch; do
        $Triplet-gcc-posix -O2 -c "$Source/$Unit.c" -I"$Source" -o "$Work/$Unit.o"
    done
    $Triplet-ar rcs "$Prefix/lib/libxxhash.a" "$Work"/*.o
    cp "$Source"/xxhash.h "$Source"/xxh3.h "$Source"/xxh_x86dispatch.h "$Prefix/include/"
    local Version
    Version=$(awk '/define XXH_VERSION_(MAJOR|MINOR|RELEASE)/ { printf "%s%s", Sep, $3; Sep = "." }' \
        "$Source/xxhash.h")
    printf '%s\n' "prefix=$Prefix" 'libdir=${prefix}/lib' 'includedir=${prefix}/include' '' \
        'Name: libxxhash' 'Description: extremely fast hash algorithm' "Version: $Version" \
        'Libs: -L${libdir} -lxxhash' 'Cflags: -I${includedir}' >"$Prefix/lib/pkgconfig/libxxhash.pc"
}

# --- Wine ---------------------------------------------------------------------

# A Wine prefix of our own: no Mono or Gecko to offer, no menu entries or file
# types on the host's desktop. Qt Test's output reaches the terminal only with
# QT_FORCE_STDERR_LOGGING set in the prefix: Wine passes no QT_ variable of
# the Unix environment on (WINEQT_X arrives as QT_X).
new_wine_prefix() {
    export WINEPREFIX=$1
    rm -rf "$WINEPREFIX"
    logged wineboot wineboot --init
    wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /t REG_SZ /d 1 /f >/dev/null 2>&1
    wineserver --wait
}
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export WINEARCH=win64

# A host path as a Windows program names it (Wine's Z: drive is /).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# --- Deploying: what Qt 6.4 has no windeployqt for ----------------------------

mingw_runtime_dirs() {
    dirname "$($Triplet-g++-posix -print-file-name=libstdc++-6.dll)"
    dirname "$($Triplet-g++-posix -print-file-name=libwinpthread-1.dll)"
}

# Copies the programs (stripped), the plugins Qt needs on Windows, and every
# DLL they import that is not the system's, found by reading their imports.
deploy() {
    local Into=$1
    shift
    rm -rf "$Into"
    mkdir -p "$Into/platforms" "$Into/styles"
    local Program
    for Program in "$@"; do
        $Triplet-strip --strip-unneeded -o "$Into/$(basename "$Program")" "$Program"
    done
    cp "$QtPrefix/plugins/platforms/qwindows.dll" "$Into/platforms/"
    cp "$QtPrefix/plugins/styles/qwindowsvistastyle.dll" "$Into/styles/"
    local Search=("$QtPrefix/bin" "$IcuPrefix/bin" "$IcuPrefix/lib")
    mapfile -t -O ${#Search[@]} Search < <(mingw_runtime_dirs)
    local Queue=("$Into"/*.exe "$Into"/*/*.dll) Seen=" " Dll Dir Found
    while [ ${#Queue[@]} -gt 0 ]; do
        local File=${Queue[0]}
        Queue=("${Queue[@]:1}")
        while read -r Dll; do
            case "$Seen" in *" ${Dll,,} "*) continue ;; esac
            Seen="$Seen${Dll,,} "
            Found=
            for Dir in "${Search[@]}"; do
                Found=$(find "$Dir" -maxdepth 1 -iname "$Dll" -print -quit 2>/dev/null)
                [ -n "$Found" ] && break
            done
            # Not ours to ship: a DLL of Windows itself.
            [ -n "$Found" ] || continue
            $Triplet-strip --strip-unneeded -o "$Into/$(basename "$Found")" "$Found"
            Queue+=("$Into/$(basename "$Found")")
        done < <($Triplet-objdump -p "$File" | sed -n 's/^[[:space:]]*DLL Name: //p')
    done
}

# --- The installer and the zip ------------------------------------------------

# NAME.exe and NAME.zip from the deploy folder.
package() {
    local Deploy=$1 Installer=$2 Zip=$3 Version=$4
    local Lists
    Lists=$(dirname "$Installer")/nsis
    rm -rf "$Lists"
    mkdir -p "$Lists"
    # The uninstaller removes exactly what was installed, so a folder the
    # user chose that held other files keeps them.
    (cd "$Deploy" && find . -mindepth 1 -type d | sed 's|^\./||' | sort) >"$Lists/dirs"
    (cd "$Deploy" && find . -type f | sed 's|^\./||' | sort) >"$Lists/files"
    {
        while read -r Dir; do printf 'CreateDirectory "$INSTDIR\\%s"\n' "${Dir//\//\\}"; done <"$Lists/dirs"
        while read -r File; do
            printf 'File "/oname=%s" "%s"\n' "${File//\//\\}" "$Deploy/$File"
        done <"$Lists/files"
    } >"$Lists/install.nsh"
    {
        while read -r File; do printf 'Delete "$INSTDIR\\%s"\n' "${File//\//\\}"; done <"$Lists/files"
        sort -r "$Lists/dirs" | while read -r Dir; do printf 'RMDir "$INSTDIR\\%s"\n' "${Dir//\//\\}"; done
    } >"$Lists/uninstall.nsh"
    logged makensis makensis -V2 -DVERSION="$Version" -DOUTFILE="$Installer" \
        -DINSTALL_LIST="$Lists/install.nsh" -DUNINSTALL_LIST="$Lists/uninstall.nsh" \
        -DICON="$Top/platform/windows/kivmerge.ico" -DLICENSE="$Top/LICENSE" \
        "$Here/kivmerge.nsi"
    local Stage=$Lists/zip/Kivmerge-$Version
    mkdir -p "$Stage"
    cp -r "$Deploy"/. "$Stage/"
    rm -f "$Zip"
    (cd "$Lists/zip" && zip -q -r -9 -X "$Zip" "Kivmerge-$Version")
    rm -rf "$Lists/zip"
}

# Installs silently into a fresh Wine prefix, starts both programs from
# where the installer put them (the window on Xvfb), uninstalls, and looks
# for anything left. The programs' output must hold the two texts given.
check_installer() {
    local Installer=$1 CliExpect=$2 WindowExpect=$3
    new_wine_prefix "$BuildDir/wine-install"
    local Drive=$WINEPREFIX/drive_c
    (cd "$Drive" && find . | sort) >"$Logs/files-before"
    wine "$Installer" /S
    wineserver --wait
    local Installed
    Installed=$(find "$Drive/users" -path '*/AppData/Local/Programs/Kivmerge' -type d | head -n 1)
    [ -n "$Installed" ] || fail "The installer put no Kivmerge folder under AppData\\Local\\Programs."
    say "installed into ${Installed#"$WINEPREFIX/"}: $(du -sh "$Installed" | cut -f1)"
    find "$Drive/users" -path '*Start Menu/Programs/Kivmerge.lnk' | grep -q . ||
        fail "The installer made no Start-menu entry."
    local Key
    for Key in 'HKCU\Software\Classes\.kvl' 'HKCU\Software\Classes\Kivmerge.Library\shell\open\command' \
        'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kivmerge'; do
        wine reg query "$Key" >>"$Logs/installed-keys" 2>&1 || fail "The installer wrote no $Key."
    done
    grep -q 'kivmerge.exe' "$Logs/installed-keys" || fail ".kvl files do not open with kivmerge.exe."
    local Out
    Out=$(env -u WINEPATH wine "$Installed/kivmerge-cli.exe" --version 2>&1) || fail "kivmerge-cli.exe as installed: $Out"
    say "installed kivmerge-cli.exe --version: $Out"
    grep -q -- "$CliExpect" <<<"$Out" || fail "kivmerge-cli.exe as installed did not say \"$CliExpect\"."
    Out=$(env -u WINEPATH xvfb-run -a wine "$Installed/kivmerge.exe" --version 2>&1) || fail "kivmerge.exe as installed: $Out"
    grep -q -- "$WindowExpect" <<<"$Out" || fail "kivmerge.exe as installed did not say \"$WindowExpect\": $Out"
    say "installed kivmerge.exe --version on Xvfb: $(grep -- "$WindowExpect" <<<"$Out")"
    wine "$Installed/Uninstall.exe" /S
    wineserver --wait
    # NSIS runs the uninstaller from a copy in the temporary folder (~nsuN.tmp),
    # which cannot delete itself while it runs.
    (cd "$Drive" && find . | sort | grep -v '/Temp/~nsu[^/]*\.tmp') >"$Logs/files-after"
    diff "$Logs/files-before" "$Logs/files-after" >"$Logs/files-left" ||
        fail "The uninstaller left files behind: $(cat "$Logs/files-left")"
    wineserver --kill || true
    sleep 1
    if grep -i -E 'kivmerge|\.kvl' "$WINEPREFIX"/*.reg >"$Logs/registry-left"; then
        fail "The uninstaller left registry entries: $(cat "$Logs/registry-left")"
    fi
    say "uninstalled: no file and no registry entry left"
}

# --- The steps ----------------------------------------------------------------

Version=$(sed -n 's/^project(Kivmerge VERSION \([0-9.]*\).*/\1/p' "$Top/CMakeLists.txt")
[ -n "$Version" ] || fail "No version in $Top/CMakeLists.txt."
say "Kivmerge $Version for Windows into $BuildDir; cache $Cache; $Cores cores, -j$Jobs"
df -h "$Cache" "$BuildDir" | sed 's/^/    /'

install_packages
HostQt=$(dpkg-query -W -f '${Version}' qt6-base-dev)
cached_build qt qt6-base build_qt
QtPrefix=$Prefix
[ "${SourceVersion%%+*}" = "${HostQt%%+*}" ] ||
    fail "Qt's source ($SourceVersion) and the host's Qt tools ($HostQt) differ; they must be one version."
cached_build icu icu build_icu
IcuPrefix=$Prefix
cached_build xxhash xxhash build_xxhash
XxhashPrefix=$Prefix
PrefixPath="$QtPrefix;$IcuPrefix;$XxhashPrefix"
# Where Wine finds the DLLs of programs run from their build folders.
WINEPATH=
for Dir in "$QtPrefix/bin" "$IcuPrefix/bin" "$IcuPrefix/lib" $(mingw_runtime_dirs); do
    WINEPATH="$WINEPATH${WINEPATH:+;}$(windows_path "$Dir")"
done
export WINEPATH

# The tool chain, proven on a program of its own.
Smoke=$BuildDir/smoke
say "smoke program: configure and build"
logged smoke-configure cmake -S "$Here/smoke" -B "$Smoke/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$Toolchain" -DCMAKE_PREFIX_PATH="$PrefixPath" \
    -DCMAKE_BUILD_TYPE=Release -DKIVMERGE_SOURCE_DIR="$Top" -DKIVMERGE_VERSION="$Version"
logged smoke-build cmake --build "$Smoke/build" --parallel "$Jobs"
new_wine_prefix "$BuildDir/wine"
say "smoke program: ctest under Wine, offscreen"
WINEQT_QPA_PLATFORM=offscreen logged smoke-ctest ctest --test-dir "$Smoke/build" -V
sed -n -e '/^[0-9]*: \(PASS\|FAIL\|SKIP\|QDEBUG\|QINFO\|Totals\)/p' -e '/tests passed/p' \
    "$Logs/smoke-ctest.log" | sed 's/^/    /'
deploy "$Smoke/deploy" "$Smoke/build/kivmerge.exe" "$Smoke/build/kivmerge-cli.exe"
say "smoke deploy: $(du -sh "$Smoke/deploy" | cut -f1) in $(find "$Smoke/deploy" -type f | wc -l) files"
(cd "$Smoke/deploy" && find . -type f -printf '%P\t%s\n' | sort) | sed 's/^/    /'
# As a user would start it: with no folder of the build on Wine's search path.
Out=$(env -u WINEPATH wine "$Smoke/deploy/kivmerge-cli.exe" 2>&1) || fail "deployed kivmerge-cli.exe: $Out"
say "deployed kivmerge-cli.exe: $Out"
package "$Smoke/deploy" "$Smoke/Kivmerge-$Version-smoke-setup.exe" \
    "$Smoke/Kivmerge-$Version-smoke-windows-x86_64.zip" "$Version"
say "smoke installer $(stat -c %s "$Smoke/Kivmerge-$Version-smoke-setup.exe") bytes," \
    "zip $(stat -c %s "$Smoke/Kivmerge-$Version-smoke-windows-x86_64.zip") bytes"
check_installer "$Smoke/Kivmerge-$Version-smoke-setup.exe" "version resource $Version.0" \
    'platform windows, style windowsvista'

# The engine's units that need no system call and the system's text
# services, as a library of their own, run under Wine.
say "engine's portable units: build and run under Wine"
logged probe-configure cmake -S "$Here/smoke/engine" -B "$BuildDir/engine-probe" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$Toolchain" -DCMAKE_PREFIX_PATH="$PrefixPath" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVMERGE_SOURCE_DIR="$Top"
logged probe-build cmake --build "$BuildDir/engine-probe" --parallel "$Jobs"
Out=$(wine "$BuildDir/engine-probe/engine_probe.exe" 2>&1) || fail "engine_probe.exe: $Out"
printf '%s\n' "$Out" | sed 's/^/    /'
# The system's text services that names rest on, and the widths of text on
# a terminal with ICU's stub data, by their Qt Tests.
for Test in tst_windowstext tst_terminaltext; do
    Out=$(wine "$BuildDir/engine-probe/$Test.exe" 2>&1) || fail "$Test.exe: $Out"
    printf '%s\n' "$Out" | grep -E '^(PASS|FAIL|QINFO|Totals)' | sed 's/^/    /'
done

# Kivmerge itself.
say "Kivmerge: configure"
logged configure cmake -S "$Top" -B "$BuildDir/kivmerge" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$Toolchain" -DCMAKE_PREFIX_PATH="$PrefixPath" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DKIVMERGE_BUILD_BENCH=OFF
say "Kivmerge: build"
if ! cmake --build "$BuildDir/kivmerge" --parallel "$Jobs" -- -k 0 >"$Logs/build.log" 2>&1; then
    echo
    echo "Kivmerge does not build for Windows."
    echo "Each unit that fails, with its first error:"
    python3 "$Here/try-units.py" "$BuildDir/kivmerge" "$Top" "$Jobs" || true
    echo "The whole output is in $Logs/build.log."
    exit 2
fi
deploy "$BuildDir/deploy" "$BuildDir/kivmerge/kivmerge.exe" "$BuildDir/kivmerge/kivmerge-cli.exe"
package "$BuildDir/deploy" "$BuildDir/Kivmerge-$Version-setup.exe" \
    "$BuildDir/Kivmerge-$Version-windows-x86_64.zip" "$Version"
say "installer $(stat -c %s "$BuildDir/Kivmerge-$Version-setup.exe") bytes," \
    "zip $(stat -c %s "$BuildDir/Kivmerge-$Version-windows-x86_64.zip") bytes"
check_installer "$BuildDir/Kivmerge-$Version-setup.exe" "$Version" "$Version"
say "done"
