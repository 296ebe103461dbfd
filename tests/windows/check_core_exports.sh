#!/bin/sh
# Reads libcore.dll's export and import tables with mingw-w64's objdump:
# check_core_exports.sh MISSING_REASON OBJDUMP DLL
# The DLL exports exactly the core's five functions and imports only from DLLs that
# every Windows has (no C++ runtime, libgcc or winpthreads beside it). Fails with the
# reason when the tools or the DLL are missing.
set -u
missing_reason=$1 objdump=$2 dll=$3
# A missing tool or piece fails the check: scripts/install-deps installs every tool and
# fetches the header, and the build makes the pieces.
missing() {
    echo "FAILED: $*"
    exit 1
}
[ -z "$missing_reason" ] || missing "$missing_reason"
[ -n "$objdump" ] && [ -x "$objdump" ] || missing "no x86_64-w64-mingw32-objdump"
[ -f "$dll" ] || missing "libcore.dll was not built (no single-header httplib.h: run scripts/fetch-cpp-httplib)"

headers=$("$objdump" -p "$dll") || { echo "objdump cannot read $dll"; exit 1; }
failed=0

# The names under "[Ordinal/Name Pointer] Table", one per line, sorted.
exports=$(printf '%s\n' "$headers" |
    awk '/\[Ordinal\/Name Pointer\] Table/ {on = 1; next} on && NF == 0 {on = 0} on {print $NF}' | sort)
expected=$(printf '%s\n' changeConfigOptions setup setupOnce startWithContent stop | sort)
if [ "$exports" != "$expected" ]; then
    echo "exports differ from the core's five:"
    printf '%s\n' "$exports" | sed 's/^/  /'
    failed=1
else
    echo "exports: $(printf '%s ' $exports)"
fi

# Imports: system DLLs only.
imports=$(printf '%s\n' "$headers" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
[ -n "$imports" ] || { echo "no import table found"; failed=1; }
for name in $imports; do
    case "$name" in
    kernel32.dll | msvcrt.dll | ws2_32.dll | advapi32.dll | user32.dll | ntdll.dll | bcrypt.dll | api-ms-win-*.dll)
        echo "imports $name" ;;
    *)
        echo "imports $name, which Windows does not ship"
        failed=1 ;;
    esac
done
exit $failed
