#!/usr/bin/env bash
# Compares lumora-bench's reversal with ffmpeg's reverse/areverse filters on
# generated 1080p30 clips (testsrc2 picture, sine sound) of 10, 30 and 60 s,
# at the same x264 preset and video bit rate, and prints a table of wall time
# and peak memory. Usage: bench/compare-reverse.sh [seconds...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${LUMORA_BENCH:-$root/build/bin/lumora-bench}
preset=veryfast # the preset our writer uses
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(10 30 60)

[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d -t lumora-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

# "seconds kilobytes" of a command, its output discarded.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; return 1; }
  cat "$work/time"
}

pts_list() {
  ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$1" | sort -g
}

rows=()
for seconds in "${lengths[@]}"; do
  clip=$work/clip$seconds.mp4
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=30:d=$seconds" -f lavfi -i "sine=f=440:d=$seconds" \
    -c:v libx264 -preset "$preset" -pix_fmt yuv420p -c:a aac -shortest "$clip"
  rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$clip")

  read -r ours_wall ours_kb < <(measure "$bench" reverse "$clip" "$work/ours$seconds.mp4")
  read -r peer_wall peer_kb < <(measure ffmpeg -v error -y -i "$clip" -vf reverse -af areverse \
    -c:v libx264 -preset "$preset" -b:v "$rate" -c:a aac "$work/peer$seconds.mp4")

  # Frame-exact: the same presentation times as the source, and every
  # picture matching the peer's reversed picture at that place (pictures one
  # frame apart score about 22 dB on this clip; the same picture about 45).
  exact=no
  if [ "$(pts_list "$clip")" = "$(pts_list "$work/ours$seconds.mp4")" ]; then
    ffmpeg -v error -i "$work/ours$seconds.mp4" -i "$work/peer$seconds.mp4" \
      -lavfi "[0:v]scale=out_range=tv,format=yuv420p[a];[1:v]scale=out_range=tv,format=yuv420p[b];[a][b]psnr=stats_file=$work/psnr$seconds.log" \
      -f null -
    min_psnr=$(awk '{for (i = 1; i <= NF; i++) if ($i ~ /^psnr_avg:/) {v = substr($i, 10); if (v != "inf" && (min == "" || v + 0 < min)) min = v + 0}}
      END {print (min == "" ? "inf" : min)}' "$work/psnr$seconds.log")
    exact="yes (min PSNR vs peer ${min_psnr} dB)"
    [ "$min_psnr" = inf ] || awk -v p="$min_psnr" 'BEGIN {exit !(p >= 35)}' || exact="no (min PSNR vs peer ${min_psnr} dB)"
  fi
  rows+=("$(printf '| %4s s | %8.2f s | %7.0f MB | %8.2f s | %7.0f MB | %5.2f | %5.2f | %s |' \
    "$seconds" "$ours_wall" "$((ours_kb / 1024))" "$peer_wall" "$((peer_kb / 1024))" \
    "$(awk -v a="$ours_wall" -v b="$peer_wall" 'BEGIN {print a / b}')" \
    "$(awk -v a="$ours_kb" -v b="$peer_kb" 'BEGIN {print a / b}')" "$exact")")
done

echo "x264 preset $preset, video bit rate = the source's; $(nproc) cores"
echo "| clip   | ours wall  | ours peak  | peer wall  | peer peak  | wall ratio | peak ratio | frame-exact |"
echo "|--------|------------|------------|------------|------------|------------|------------|-------------|"
printf '%s\n' "${rows[@]}"
