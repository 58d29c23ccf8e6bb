#!/bin/sh
# SPDX-License-Identifier: MIT
# Holds the engine to its layers: only io/ talks to the system, every include
# resolves inside the engine (never up to a front end), io/ uses nothing of
# model/, format/ nothing but itself, and the leaves every level uses
# nothing but each other.
set -u
engine=${1:?usage: check-layers.sh ENGINE_DIR}/engine
cd "$engine" || exit 2
status=0
fail() { echo "check-layers: $*" >&2; status=1; }
leaves=' EngineErrors ErrnoText strnatcomp_136 TextServices TextServicesIcu '

system='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys/|fcntl\.h|unistd\.h|signal\.h|pthread\.h|malloc\.h|poll\.h|dirent\.h|thread>|future>|windows\.h)'
for f in $(find . -name '*.h' -o -name '*.cpp' | grep -v '^\./io/'); do
    # A Windows header behind its #ifdef is still a system header: only io/ may.
    grep -nE "$system" "$f" | sed "s|^|$f: system header outside io/: |" | grep . && status=1
done

# The front ends get the system through io/ alone: no system header in cli/,
# window/ or the two mains, behind an #ifdef or not.
frontend='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys/|fcntl\.h|unistd\.h|signal\.h|csignal>|pthread\.h|poll\.h|dirent\.h|io\.h|windows\.h|winsock|termios\.h|dlfcn\.h|spawn\.h|pwd\.h|grp\.h)'
for f in $(cd .. && find cli window -name '*.h' -o -name '*.cpp') Kivmerge.cpp; do
    [ -f "../$f" ] || { fail "$f is gone: the check must follow it"; continue; }
    grep -niE "$frontend" "../$f" | sed "s|^|$f: system header in a front end: |" | grep . && status=1
done

# Inside io/ only the code of each system (io/posix/, io/windows/) includes its
# headers, and no other io/ header names a system type: the rest of io/ and
# the engine build for any system on io/'s own types.
os='^[[:space:]]*#[[:space:]]*include[[:space:]]*<(sys/|linux/|fcntl\.h|unistd\.h|signal\.h|pthread\.h|malloc\.h|poll\.h|dirent\.h|dlfcn\.h|io\.h|[Ww]indows\.h)'
for f in $(find ./io -name '*.h' -o -name '*.cpp' | grep -vE '^\./io/(posix|windows)/'); do
    grep -nE "$os" "$f" | sed "s|^|$f: system header outside io/posix/ and io/windows/: |" | grep . && status=1
    case $f in
    *.h) grep -nE '(^|[^[:alnum:]_])(iovec|struct[[:space:]]+stat)([^[:alnum:]_]|$)' "$f" | grep -vE '^[0-9]+:[[:space:]]*//' |
        sed "s|^|$f: system type in an io/ header: |" | grep . && status=1 ;;
    esac
done

for f in $(find . -name '*.h' -o -name '*.cpp'); do
    dir=$(dirname "$f")
    for inc in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$f"); do
        [ -f "$dir/$inc" ] || [ -f "./$inc" ] || fail "$f includes \"$inc\", which is not in the engine"
        case "$f:$inc" in
        ./io/*:model/*) fail "$f includes $inc: io/ uses nothing of model/" ;;
        ./format/*:*/*) case $inc in format/*) ;; *) fail "$f includes $inc: format/ uses nothing but itself" ;; esac ;;
        esac
        leaf=${f#./}
        case $leaves in
        *" ${leaf%.*} "*) case $leaves in *" ${inc%.h} "*) ;; *) fail "$f includes $inc: a leaf uses nothing but the leaves" ;; esac ;;
        esac
    done
done
exit $status
