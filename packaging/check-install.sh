#!/usr/bin/env bash
# Checks what an installation brings to a desktop: the launchers, the AppStream
# metadata and the file types validate; an install into a fresh prefix starts
# both programs from there and closes them cleanly; the Debian package names
# its dependencies. Run by CTest from the build tree, with a display.
#   check-install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

echo "-- desktop entries"
for f in "$src"/packaging/*.desktop; do
  out=$(desktop-file-validate "$f" 2>&1 | grep -v ': hint: ' || true)
  [ -z "$out" ] || fail "$out"
done

echo "-- AppStream metadata"
appstreamcli validate --no-net "$build"/packaging/*.metainfo.xml

echo "-- install into $T/prefix"
cmake --install "$build" --prefix "$T/prefix" >/dev/null
share=$T/prefix/share
for app in tuvex lobeplot; do
  for size in 16x16 22x22 24x24 32x32 48x48; do
    [ -f "$share/icons/hicolor/$size/apps/$app.png" ] || fail "no $size icon of $app"
  done
  [ -f "$share/icons/hicolor/scalable/apps/$app.svg" ] || fail "no scalable icon of $app"
  [ -f "$share/man/man1/$app.1.gz" ] || fail "no compressed manual page of $app"
done
[ -f "$share/man/man1/tuner-sim.1.gz" ] || fail "no compressed manual page of tuner-sim"
version=$(sed -n 's/^set(TUVEX_VERSION_TEXT "\(.*\)")$/\1/p' "$src/CMakeLists.txt")
for page in "$share"/man/man1/*.1.gz; do
  zcat "$page" | head -1 | grep -qF " $version\"" || fail "$page does not name version $version"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
for f in README.md copyright changelog.gz; do
  [ -f "$share/doc/tuvex/$f" ] || fail "no $f in share/doc/tuvex"
done
[ ! -e "$share/fonts" ] || fail "a font is installed; the distribution's DejaVu Sans Mono serves"

echo "-- file types"
xmllint --noout "$share"/mime/packages/*.xml
update-mime-database "$share/mime" 2>/dev/null
cp "$src/lobeplot/fuzz/corpus/fuzz_pattern_json/project.lobp" "$T/project.lobp"
cp "$T/project.lobp" "$T/saved-without-extension"
gzip -c "$T/project.lobp" > "$T/project.lobp.gz"
cp "$src/lobeplot/tests/data/patterns/anonymous_crlf.msi" "$T/pattern.msi"
cp "$src/lobeplot/fuzz/corpus/fuzz_pattern_import_ant/generic_antenna.ant" "$T/pattern.ant"
cp "$src/lobeplot/fuzz/corpus/fuzz_pattern_import_tuvexp/basic.tuvexp" "$T/pattern.tuvexp"
printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1installer' > "$T/installer.msi"
while read -r file type; do
  got=$(XDG_DATA_DIRS="$share:/usr/share" gio info -a standard::content-type "$T/$file" 2>/dev/null |
        sed -n 's/.*content-type: //p')
  [ "$got" = "$type" ] || fail "$file is $got, expected $type"
done <<'TYPES'
project.lobp application/x-lobeplot-project
saved-without-extension application/x-lobeplot-project
project.lobp.gz application/x-lobeplot-compressed-project
pattern.msi text/x-msi-planet-pattern
installer.msi application/x-msi
pattern.ant application/x-radio-mobile-antenna
pattern.tuvexp application/x-tuvex-pattern
TYPES

# Starts an installed program, waits for its window, asks it to end as a
# session does and expects a clean exit.
run_and_close() {
  local name=$1; shift
  "$@" >"$T/$name.out" 2>&1 &
  local pid=$! i shown=0
  # A search can fail while other programs' windows come and go on the same
  # display: it is only tried again, for as long as a loaded machine may need.
  for i in $(seq 1 300); do
    if xdotool search --pid "$pid" --onlyvisible >/dev/null 2>&1; then shown=1; break; fi
    kill -0 "$pid" 2>/dev/null || fail "$name ended before showing a window: $(cat "$T/$name.out")"
    sleep 0.1
  done
  [ $shown -eq 1 ] || fail "$name showed no window"
  # Every button and drawing area has a name a screen reader can say.
  if ! /usr/bin/python3 "$src/packaging/a11y-walk.py" "$name" 20 ${EXPECT:+--expect "$EXPECT"} \
       >"$T/$name.a11y" 2>&1; then
    cat "$T/$name.a11y" >&2
    kill -TERM "$pid"
    fail "$name failed the accessibility walk"
  fi
  kill -TERM "$pid"
  local status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "$name exited with $status: $(cat "$T/$name.out")"
  if grep -E 'CRITICAL|WARNING' "$T/$name.out"; then fail "$name complained"; fi
  echo "$name: window shown, closed cleanly"
}

echo "-- the installed programs"
[ -n "${DISPLAY:-}" ] || fail "no display"
# The programs join the accessibility bus, which the walk below reads.
unset NO_AT_BRIDGE
mkdir -p "$T/home"
# An existing (empty) file: a missing one is reported in a dialog first.
: > "$T/tuvex.conf"
run_and_close tuvex env HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" \
  "$T/prefix/bin/tuvex" -c "$T/tuvex.conf"
grep -q "^\[connection\]" "$T/tuvex.conf" || fail "tuvex saved no settings on the way out"
run_and_close lobeplot env HOME="$T/home" "$T/prefix/bin/lobeplot" "$T/project.lobp"
# As the file manager opens files: the project loaded, the pattern file imported into it.
EXPECT="2 patterns shown; selected: pattern.ant" run_and_close lobeplot env HOME="$T/home" \
  "$T/prefix/bin/lobeplot" --open "$T/pattern.ant" "$T/project.lobp"
"$T/prefix/bin/tuner-sim" --help >/dev/null

echo "-- Debian package"
(cd "$T" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null 2>&1)
deb=$(ls "$T"/tuvex_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in fonts-dejavu-core libgtk-3-0 libglib2.0-0 libjson-c5 libgsl27 libsecret-1-0 zlib1g; do
  [[ "$depends" == *"$lib"* ]] || fail "package does not depend on $lib: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in usr/bin/tuvex usr/bin/lobeplot usr/share/applications/org.tuvex.Tuvex.desktop \
         usr/share/mime/packages/org.tuvex.Lobeplot.xml; do
  grep -q "\./$f\$" <<<"$contents" || fail "package lacks $f"
done
for f in usr/share/doc/tuvex/copyright usr/share/doc/tuvex/README.md; do
  grep -q "\./$f\$" <<<"$contents" || fail "package lacks $f"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$(tr " " "~" <<<"$version")" ] || fail "package version is not $version"
# Debian's own checks of a package: no errors.
lint_status=0
lint=$(lintian --fail-on error --no-tag-display-limit "$deb" 2>&1) || lint_status=$?
grep -v 'root privileges' <<<"$lint" || true
[ $lint_status -eq 0 ] || fail "lintian reports errors"
echo "install check passed"
