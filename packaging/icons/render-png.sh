#!/bin/sh
# Renders the PNG sizes of the hicolor theme from korvane.svg (needs rsvg-convert, from
# librsvg2-bin). The PNGs are kept in the repository beside the SVG; run this after changing it.
set -e
cd "$(dirname "$0")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" korvane.svg -o "korvane-$size.png"
done
