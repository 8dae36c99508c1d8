#!/usr/bin/env bash
# Makes editor/web/lib/font/GraduationIndicator.woff2, the font of the knobs' graduation indicators: the one
# character U+FE32 (a short vertical bar) cut from Debian's WenQuanYi Zen Hei (fonts-wqy-zenhei, GPL 2
# with the font embedding exception), since no other font the page loads, nor the usual fallbacks, has it.
# The output is committed; run this again only to change it. Needs the Debian packages fonts-wqy-zenhei,
# python3-fonttools and woff2.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source_font=/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc
[ -f "$source_font" ] || { echo "needs $source_font (Debian package fonts-wqy-zenhei)" >&2; exit 1; }
command -v woff2_compress >/dev/null || { echo "needs woff2_compress (Debian package woff2)" >&2; exit 1; }
# Debian's Python by its full path: fonttools is a Debian package, and another python3 may come first on PATH.
/usr/bin/python3 -c "import fontTools.subset" 2>/dev/null || { echo "needs Debian's python3-fonttools" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Face 0 of the collection is the proportional one; every name record stays, the licence among them.
/usr/bin/python3 -m fontTools.subset "$source_font" --font-number=0 --unicodes=U+FE32 --name-IDs='*' \
  --drop-tables+=BDF,FFTM --output-file="$work/GraduationIndicator.ttf"
woff2_compress "$work/GraduationIndicator.ttf" >/dev/null
cp "$work/GraduationIndicator.woff2" "$here/editor/web/lib/font/"
ls -l "$here/editor/web/lib/font/GraduationIndicator.woff2"
