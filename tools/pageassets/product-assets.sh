#!/usr/bin/env bash
# Makes the product's page images and font under editor/web/img and editor/web/font, and the opening's
# title (editor/opening-title.png), from Debian tools and Debian fonts (DejaVu Sans Mono and Bold,
# Bitstream Vera / DejaVu licence). The outputs are committed; run this again only to change them. Needs
# the Debian packages imagemagick and woff2.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
img="$here/editor/web/img"
font="$here/editor/web/font"
# Debian's ImageMagick by its full path: a stand-in of the same name may come first on PATH.
convert=/usr/bin/convert-im6.q16
[ -x "$convert" ] || convert=/usr/bin/convert
command -v woff2_compress >/dev/null || { echo "needs woff2_compress (Debian package woff2)" >&2; exit 1; }

mkdir -p "$img" "$font"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Grain: dark noise (mean about 11 % grey) for colour-dodge blending, which multiplies what lies
# beneath by 1/(1 - grain); seeded so that a run gives the same file.
"$convert" -seed 27 -size 350x225 xc:gray50 +noise Gaussian -colorspace Gray \
  +level 0%,22% -strip -quality 85 "$img/noise.jpg"

# Brushed steel: noise smeared horizontally over a light-to-dark sheen.
"$convert" -seed 28 -size 512x128 xc:gray60 +noise Random -colorspace Gray -virtual-pixel Mirror -motion-blur 0x40+0 \
  \( -size 512x128 gradient:gray92-gray45 \) -compose Multiply -composite \
  -level 0%,75% -strip -quality 88 "$img/stainless_steel.jpg"

# The product's name on the cover an opening shows while the page loads, on the page's background (opaque,
# so that the editor and the web view, which both draw it, copy the same pixels).
"$convert" -density 72 -background "#1e1f20" -fill "rgb(217,217,217)" \
  -font /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf -pointsize 22 label:"Tarnwell Reverb" \
  -strip "PNG24:$here/editor/opening-title.png"

# The screen's pixel face: a monospaced font, as woff2.
cp /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf "$work/EXEPixelPerfectEdited.ttf"
woff2_compress "$work/EXEPixelPerfectEdited.ttf" >/dev/null
cp "$work/EXEPixelPerfectEdited.woff2" "$font/"
ls -l "$here/editor/opening-title.png" "$img/noise.jpg" "$img/stainless_steel.jpg" "$font/EXEPixelPerfectEdited.woff2"
