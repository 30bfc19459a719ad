#!/usr/bin/env bash
# Renders the program icon's PNG sizes from scrivolux.svg (needs rsvg-convert, librsvg2-bin).
# The PNGs are kept in the repository, so building never needs this.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" scrivolux.svg -o "scrivolux-$size.png"
done
