#!/usr/bin/env bash
# Fails when clang-format (Debian's, with the project's .clang-format) would change a C++ file
# of the project, and names the files; `clang-format -i FILE` mends one.
#   scripts/check-format.sh
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed (scripts/setup.sh check)" >&2; exit 1; }
bad=()
while IFS= read -r -d '' file; do
    clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done < <(git ls-files -z '*.cpp' '*.h')
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: $(clang-format --version | head -n 1) would change these files:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    echo "check-format: run clang-format -i on them" >&2
    exit 1
fi
echo "check-format: every C++ file is formatted ($(clang-format --version | head -n 1))"
