#!/usr/bin/env bash
# Draws the programs' icon, resources/smsdesk.ico (16, 24, 32, 48 pixels): a white speech
# bubble with three dots on a blue rounded square. The .ico is committed, so that building
# needs no ImageMagick; run this again after changing the drawing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/../resources/smsdesk.ico}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Drawn once at 256 pixels, then scaled down to each size.
convert -size 256x256 xc:none \
    -fill '#1f5fbf' -draw 'roundrectangle 8,8 247,247 44,44' \
    -fill white -draw 'roundrectangle 40,56 215,170 36,36' \
    -draw 'polygon 70,160 60,215 120,165' \
    -fill '#1f5fbf' -draw 'circle 84,113 84,129' -draw 'circle 128,113 128,129' \
    -draw 'circle 172,113 172,129' \
    "$tmp/big.png"
sizes=()
for size in 16 24 32 48; do
    convert "$tmp/big.png" -filter Lanczos -resize ${size}x${size} "$tmp/$size.png"
    sizes+=("$tmp/$size.png")
done
convert "${sizes[@]}" "$out"
echo "$out"
