#!/bin/sh
# Renders the committed PNG icons from their SVG drawings (needs rsvg-convert
# from librsvg2-bin and ImageMagick's convert). Run after editing a drawing.
set -eu
cd "$(dirname "$0")"
png() { rsvg-convert -w "$2" -h "$2" "$1" -o "$3"; }
png tuvex-16.svg 16 tuvex-16x16.png
png tuvex-22.svg 22 tuvex-22x22.png
# The 22 px drawing, centred on a 24 px canvas, keeps its pixel grid.
convert tuvex-22x22.png -background none -gravity center -extent 24x24 -strip \
  PNG32:tuvex-24x24.png
png tuvex-32.svg 32 tuvex-32x32.png
png tuvex.svg 48 tuvex-48x48.png
for name in connect scan rdsspy pattern scheduler settings top squelch-off squelch-on squelch-st \
    dxlog; do
  png "tuvex-$name.svg" 24 "tuvex-$name-24x24.png"
done
