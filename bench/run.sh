#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks romblk against objcopy, srec_cat, cat and wc on HEX files of
# 200 MB, 20 MB and a 12 KiB ROM, checks romblk's images against stored
# digests, benchmarks romblk-dump (found beside romblk) against cat on the
# images of the 200 MB file and of the ROM, -q against cat on an image of
# one-byte ranges, and each report (the whole report of that image, -b of
# it and of the big one, -x, --compare) against cat of the same text and
# against cat of what it must read and write, its images and its text; and
# prints one table.
#   bench/run.sh [--quick] [path/to/romblk [path/to/dynamic/romblk]]
# The second binary, a dynamically linked build such as the .deb's, has its
# start-up on the ROM measured beside the static one's.
# --quick: inputs of 2 MB and 0.2 MB and one run each, to show it still works.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quick=0
if [ "${1:-}" = --quick ]; then
  quick=1
  shift
fi
romblk=$(realpath "${1:-$here/../build/romblk}")
dump=$(dirname "$romblk")/romblk-dump
dynamic=${2:+$(realpath "$2")}
for tool in hyperfine objcopy srec_cat python3 /usr/bin/time sha256sum; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is needed" >&2; exit 2; }
done

if [ $quick = 1 ]; then
  big_size=711111 runs=1 warmup=0 slow_runs=1 mode=quick
else
  big_size=71111111 runs=10 warmup=2 slow_runs=3 mode=full
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$here/make_inputs.py" . "$big_size"
for name in big medium rom; do
  objcopy -I binary -O ihex "$name.bin" "$name.hex"
done

# The images must be byte for byte those of the stored digests.
for name in big medium rom; do
  "$romblk" "$name.hex" 2>/dev/null
  got=$(sha256sum m1l2rom.3bn | cut -d' ' -f1)
  want=$(awk -v key="$mode-$name" '$2 == key { print $1 }' "$here/digests")
  if [ "$got" != "$want" ]; then
    echo "bench: image of $name.hex differs from the stored digest ($got, want $want)" >&2
    exit 1
  fi
  mv m1l2rom.3bn "$name.3bn"
done
echo "images match the stored digests"

# One hyperfine run a command, which writes the file named first; each run
# starts with that file gone and the disk synced (not timed), so that no
# program pays for freeing or writing back the output of the run before.
measure() {
  local label=$1 runs=$2 output=$3
  shift 3
  # A comparison that finds differences ends 1, as cmp does.
  local failures=()
  [ "${label#dump-compare}" = "$label" ] || failures=(--ignore-failure)
  hyperfine -N --style none --runs "$runs" --warmup "$warmup" --prepare "sh -c 'rm -f -- $output; sync'" \
    "${failures[@]}" --export-json "$label.json" -n "$label" "$*" >/dev/null 2>&1
  # Peak resident size: the least of three runs, as the kernel's count wavers.
  for _ in 1 2 3; do
    rm -f -- $output
    /usr/bin/time -f %M -a -o "$label.rss" "$@" >/dev/null 2>&1 || [ ${#failures[@]} -gt 0 ]
  done
}

for size in big medium; do
  measure "romblk-$size" "$runs" m1l2rom.3bn "$romblk" "$size.hex"
  measure "cat-$size" "$runs" '' cat "$size.hex"
done
measure objcopy-big "$runs" out.bin objcopy -I ihex -O binary big.hex out.bin
measure cp-big "$runs" copy.bin cp big.bin copy.bin
measure srec_cat-big "$slow_runs" out.bin srec_cat big.hex -intel -o out.bin -binary
measure romblk-rom $((runs * 10)) m1l2rom.3bn "$romblk" rom.hex
measure wc-rom $((runs * 10)) '' wc -l rom.hex
for name in big rom; do
  measure "dump-$name" "$runs" '' "$dump" "$name.3bn"
  measure "cat-$name-image" "$runs" '' cat "$name.3bn"
done
# The HEX to standard output, as cat writes its text: both to /dev/null.
"$dump" -q -x back.hex big.3bn
measure dump-hex-big "$slow_runs" '' "$dump" -q -x - big.3bn
# An image whose every block is a range of its own: -q must cost what reading does.
measure dump-quiet-scattered "$runs" '' "$dump" -q scattered.3bn
measure cat-scattered-image "$runs" '' cat scattered.3bn
measure dump-report-scattered "$slow_runs" '' "$dump" scattered.3bn
# A report costs what writing its text costs: each against cat of the same text.
"$dump" scattered.3bn >report-scattered.txt || true
measure cat-report-scattered "$runs" '' cat report-scattered.txt
measure dump-blocks-big "$slow_runs" '' "$dump" -b big.3bn
"$dump" -b big.3bn >blocks-big.txt || true
measure cat-blocks-big "$runs" '' cat blocks-big.txt
measure dump-blocks-scattered "$slow_runs" '' "$dump" -b scattered.3bn
"$dump" -b scattered.3bn >blocks-scattered.txt || true
measure cat-blocks-scattered "$runs" '' cat blocks-scattered.txt
measure cat-hex-big "$runs" '' cat back.hex
measure dump-compare-scattered "$slow_runs" '' "$dump" --compare big.3bn scattered.3bn
"$dump" --compare big.3bn scattered.3bn >compare-scattered.txt || true
measure cat-compare-scattered "$runs" '' cat compare-scattered.txt
# The web page's conversion, where it is built, run by Node on the same
# WebAssembly (its start-up of about 100 ms included).
web_page=$(dirname "$romblk")/../build-web/page
if command -v node >/dev/null && [ -f "$web_page/romblk.js" ]; then
  measure web-big "$runs" m1l2rom.3bn node "$here/web_convert.js" "$web_page" big.hex
fi
if [ -n "$dynamic" ]; then
  measure romblk-dynamic-rom $((runs * 10)) m1l2rom.3bn "$dynamic" rom.hex
fi

python3 "$here/report.py" "$work" "$mode"
# The fast paths the input pass has on this processor, as the unit tests list them.
paths_test=$(dirname "$romblk")/tests/hex_fast_test
if [ -x "$paths_test" ]; then
  "$paths_test" --gtest_filter='*paths_this_host_runs' | grep 'fast paths' || true
fi
