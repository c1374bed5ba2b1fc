#!/usr/bin/env bash
# Installs dependencies, builds, and runs the product's main job: a TWAIN application
# (kv-acquire) acquires every document of a scanner mailbox through the data source and writes
# each page as a PNG file into out/.
#
# The scanner is simulated: a real FTP server (pyftpdlib) on a loopback port, with mailbox 001
# holding three sample documents made by libtiff's and ImageMagick's tools: a Group 3 fax page,
# a JPEG colour page and a three-page uncompressed grey document. The source's system, user and
# runtime folders point into build/demo, so nothing outside the build tree and out/ is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

demo="$PWD/build/demo"
rm -rf "$demo"
mkdir -p "$demo/system" "$demo/user" "$demo/run" "$demo/staging" "$demo/samples" "$demo/scanner/001"
export KV_SYSTEM_DIR="$demo/system" KV_USER_DIR="$demo/user" KV_RUNTIME_DIR="$demo/run"
export TMP="$demo/staging"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

echo
echo "== sample documents =="
samples="$demo/samples" box="$demo/scanner/001"
# A Group 3 fax page, 1728 pixels wide at 200 dpi.
convert -size 1728x1100 xc:white -fill black -pointsize 72 -annotate +120+240 'Korvel 7020K' \
  -draw 'rectangle 120,400 1600,430' -draw 'circle 860,760 860,960' \
  -type bilevel -depth 1 -density 200 -units PixelsPerInch -compress none "$samples/fax.tif"
tiffcp -c g3 "$samples/fax.tif" "$box/fax-page.tif"
# A JPEG colour page at 150 dpi.
convert -size 800x600 gradient:orange-navy -fill white -pointsize 60 -annotate +80+320 'colour page' \
  -alpha off -type TrueColor -density 150 -units PixelsPerInch -compress jpeg -quality 85 "$box/colour-page.tif"
# Three uncompressed grey pages in one document, 300 dpi.
for i in 1 2 3; do
  convert -size 600x400 gradient:white-gray20 -fill black -pointsize 120 -annotate +240+250 "$i" \
    -colorspace Gray -depth 8 -density 300 -units PixelsPerInch -compress none "$samples/grey-$i.tif"
done
tiffcp -c none "$samples/grey-1.tif" "$samples/grey-2.tif" "$samples/grey-3.tif" "$box/three-pages.tif"
for f in "$box"/*.tif; do
  echo "$(basename "$f"): $(tiffinfo "$f" 2>/dev/null | grep -c 'TIFF Directory') page(s)," \
       "$(tiffinfo "$f" 2>/dev/null | sed -n 's/.*Compression Scheme: //p' | sort -u | tr '\n' ' ')"
done

echo
echo "== simulated scanner =="
/usr/bin/python3 support/scanner/simulated_scanner.py --root "$demo/scanner" \
  --mailbox 001:1001 >"$demo/scanner.out" 2>"$demo/scanner.log" &
scanner_pid=$!
trap 'kill "$scanner_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 100); do
  port="$(sed -n 's/^PORT //p' "$demo/scanner.out")"
  [[ -n "$port" ]] && break
  kill -0 "$scanner_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$port" ]] || { echo "the simulated scanner did not start:" >&2; cat "$demo/scanner.log" >&2; exit 1; }
echo "mailbox 001 on 127.0.0.1:$port"

echo
echo "== kv-acquire: every page of mailbox 001 into out/ =="
rm -rf out
KV_PASSWORD=1001 ./build/tools/kv-acquire/kv-acquire --server 127.0.0.1 --port "$port" --mailbox 1 \
  --xfer native -o out
echo
ls -l out
echo "left in the mailbox: $(ls "$box" | wc -l) document(s)"
