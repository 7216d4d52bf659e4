#!/usr/bin/env bash
# Renders the PNG sizes of the program icon from its SVG sources. The small sizes come from
# a simplified drawing that stays readable at 16 to 24 pixels.
set -euo pipefail
cd "$(dirname "$0")"
for s in 16 22 24; do rsvg-convert -w $s -h $s lobeplot-small.svg -o lobeplot-$s.png; done
for s in 32 48; do rsvg-convert -w $s -h $s lobeplot.svg -o lobeplot-$s.png; done
