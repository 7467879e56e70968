#!/usr/bin/env bash
# Compares lumora-bench's reversal with a plain forward transcode through our
# own reader and writer (lumora-bench transcode) and with ffmpeg's
# reverse/areverse filters, on generated 1080p30 clips (testsrc2 picture,
# stereo sine sound) of 10, 30 and 60 s, at the same x264 preset and video
# bit rate. Ours and the forward transcode run interleaved, `runs` times
# each (default 2), so a loaded machine weighs on both alike: the table
# gives the median wall time and CPU time (user + system) and their ratios,
# and the load average before each clip.
# Usage: bench/compare-reverse.sh [seconds...]   (runs=N to change the count)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${LUMORA_BENCH:-$root/build/bin/lumora-bench}
preset=veryfast # the preset our writer uses
runs=${runs:-2}
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(10 30 60)

[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d -t lumora-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

# "wall-seconds cpu-seconds kilobytes" of a command, its output discarded.
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; return 1; }
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time"
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

pts_list() {
  ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 "$1" | sort -g
}

rows=()
for seconds in "${lengths[@]}"; do
  clip=$work/clip$seconds.mp4
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=30:d=$seconds" -f lavfi -i "sine=f=440:d=$seconds" \
    -ac 2 -c:v libx264 -preset "$preset" -pix_fmt yuv420p -c:a aac -shortest "$clip"
  rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=bit_rate -of csv=p=0 "$clip")
  load=$(cut -d' ' -f1 /proc/loadavg)

  ours_walls=() ours_cpus=() ours_kb=0 fwd_walls=() fwd_cpus=() fwd_kb=0
  for ((run = 0; run < runs; run++)); do
    rm -f "$work/fwd$seconds.mov" "$work/ours$seconds.mp4"
    read -r wall cpu kb < <(measure "$bench" transcode "$clip" "$work/fwd$seconds.mov")
    fwd_walls+=("$wall") fwd_cpus+=("$cpu") fwd_kb=$((kb > fwd_kb ? kb : fwd_kb))
    read -r wall cpu kb < <(measure "$bench" reverse "$clip" "$work/ours$seconds.mp4")
    ours_walls+=("$wall") ours_cpus+=("$cpu") ours_kb=$((kb > ours_kb ? kb : ours_kb))
  done
  ours_wall=$(median "${ours_walls[@]}") ours_cpu=$(median "${ours_cpus[@]}")
  fwd_wall=$(median "${fwd_walls[@]}") fwd_cpu=$(median "${fwd_cpus[@]}")
  read -r peer_wall peer_cpu peer_kb < <(measure ffmpeg -v error -y -i "$clip" -vf reverse -af areverse \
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
    exact="yes (min PSNR ${min_psnr} dB)"
    [ "$min_psnr" = inf ] || awk -v p="$min_psnr" 'BEGIN {exit !(p >= 35)}' || exact="no (min PSNR ${min_psnr} dB)"
  fi
  rows+=("$(printf '| %3s s | %5s | %6.2f s %6.1f cpu %5d MB | %6.2f s %6.1f cpu %5d MB | %5s | %5s | %6.2f s %6.1f cpu %5d MB | %s |' \
    "$seconds" "$load" "$ours_wall" "$ours_cpu" "$((ours_kb / 1024))" "$fwd_wall" "$fwd_cpu" "$((fwd_kb / 1024))" \
    "$(ratio "$ours_wall" "$fwd_wall")" "$(ratio "$ours_cpu" "$fwd_cpu")" \
    "$peer_wall" "$peer_cpu" "$((peer_kb / 1024))" "$exact")")
done

echo "x264 preset $preset, video bit rate = the source's; $(nproc) cores; medians of $runs interleaved runs"
echo "| clip  | load  | ours: reverse                 | forward transcode             | wall ratio | cpu ratio | ffmpeg reverse filters        | frame-exact vs ffmpeg |"
echo "|-------|-------|-------------------------------|-------------------------------|------------|-----------|-------------------------------|-----------------------|"
printf '%s\n' "${rows[@]}"
