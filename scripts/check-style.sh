#!/usr/bin/env bash
# Checks the project's own sources (common/, tuvex/, lobeplot/, tools/; never build/
# or test data) against .clang-format and .clang-tidy, and fails on any difference
# or finding.
#   scripts/check-style.sh [BUILD_DIR...]
# Each BUILD_DIR needs only to be configured: clang-tidy reads its
# compile_commands.json. Default: build/release, and build/fuzz when it is
# configured (the fuzz targets are built only there). A source is checked with the
# first build that compiles it; headers are checked through the sources that
# include them. CLANG_FORMAT, CLANG_TIDY and JOBS override the tools and the
# number of parallel runs.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
FORMAT=${CLANG_FORMAT:-clang-format-14}
TIDY=${CLANG_TIDY:-clang-tidy-14}
JOBS=${JOBS:-$(nproc)}
DIRS=(common tuvex lobeplot tools)

if [ $# -gt 0 ]; then
  BUILDS=("$@")
else
  BUILDS=(build/release)
  [ -f build/fuzz/compile_commands.json ] && BUILDS+=(build/fuzz)
fi
for b in "${BUILDS[@]}"; do
  if [ ! -f "$b/compile_commands.json" ]; then
    echo "check-style: $b/compile_commands.json missing (configure $b first)" >&2
    exit 2
  fi
done
for tool in "$FORMAT" "$TIDY"; do
  command -v "$tool" >/dev/null || { echo "check-style: $tool not found" >&2; exit 2; }
done

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# The sources: what git knows (tracked and new, not ignored) or, outside a
# checkout, what is on disk; seed corpora and test data are not sources.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files --cached --others --exclude-standard -- "${DIRS[@]}"
else
  find "${DIRS[@]}" -type f
fi | grep -E '\.(c|cpp|h)$' | grep -vE '(^|/)(build|corpus|data)/' | sort -u > "$T/sources"
grep -E '\.(c|cpp)$' "$T/sources" > "$T/units" || true

status=0

# Format: clang-format names every line it would change; one run per file, so the
# parallel runs' messages do not mix.
echo "== clang-format ($("$FORMAT" --version | sed 's/.*version //')): $(wc -l < "$T/sources") files in ${DIRS[*]}"
format_one() {
  "$FORMAT" --style=file --dry-run -Werror "$1" > "$T/format/${1//\//_}.log" 2>&1 || echo "$1"
}
export -f format_one
export T FORMAT
mkdir -p "$T/format"
xargs -a "$T/sources" -d '\n' -P "$JOBS" -n 1 bash -c 'format_one "$1"' _ | sort > "$T/unformatted"
if [ -s "$T/unformatted" ]; then
  while read -r f; do cat "$T/format/${f//\//_}.log"; done < "$T/unformatted"
  echo "clang-format: $(wc -l < "$T/unformatted") files differ from .clang-format" \
       "(clang-format -i FILE... rewrites them)"
  status=1
else
  echo "clang-format: all formatted"
fi

# Static checks: each unit with the first build that compiles it.
python3 - "$ROOT" "$T/units" "${BUILDS[@]}" > "$T/plan" <<'EOF'
import json, os, sys
root, units, builds = sys.argv[1], sys.argv[2], sys.argv[3:]
where = {}
for b in builds:
    for entry in json.load(open(os.path.join(b, "compile_commands.json"))):
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        where.setdefault(path, b)
for unit in open(units).read().split("\n"):
    if unit:
        print(where.get(os.path.join(root, unit), "-") + "\t" + unit)
EOF
awk -F'\t' '$1 == "-" {print $2}' "$T/plan" > "$T/unbuilt"
awk -F'\t' '$1 != "-"' "$T/plan" > "$T/checked"

echo "== clang-tidy ($("$TIDY" --version | sed -n 's/.*version //p')): $(wc -l < "$T/checked")" \
     "sources and the headers they include, from ${BUILDS[*]}, $JOBS at a time"
tidy_one() {
  local log="$T/tidy/${2//\//_}.log"
  if ! "$TIDY" -p "$1" --quiet "$2" > "$log" 2>&1; then echo "$2" >> "$T/tidy-failed"; fi
}
export -f tidy_one
export T TIDY
mkdir -p "$T/tidy"
: > "$T/tidy-failed"
tr '\t' '\n' < "$T/checked" | xargs -d '\n' -P "$JOBS" -n 2 bash -c 'tidy_one "$1" "$2"' _
if [ -s "$T/tidy-failed" ]; then
  sort "$T/tidy-failed" | while read -r f; do
    grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing' \
      "$T/tidy/${f//\//_}.log" || true
  done > "$T/tidy.log"
  cat "$T/tidy.log"
  # A header's findings repeat for every source that includes it: count them once.
  findings=$(grep -oE '^[^ ]+:[0-9]+:[0-9]+: (warning|error): .*\[[A-Za-z0-9.,-]+\]$' "$T/tidy.log" \
               | sort -u | wc -l)
  echo "clang-tidy: $findings findings in $(wc -l < "$T/tidy-failed") sources (see above)"
  status=1
else
  echo "clang-tidy: no findings"
fi
if [ -s "$T/unbuilt" ]; then
  echo "clang-tidy: not checked, no build compiles them:"
  sed 's/^/  /' "$T/unbuilt"
fi
exit $status
