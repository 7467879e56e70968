#!/usr/bin/env bash
# What an HDR clip costs the reversal against SDR clips of the same length.
# Generates 1080p30 clips (testsrc2 picture, stereo sine sound) of each
# length given (default 10 s): SDR H.264 8-bit, SDR HEVC 10-bit BT.709, and
# HEVC 10-bit in BT.2020 with the HLG and the PQ transfer, the HDR ones
# made from the same SDR picture with zscale (SDR white at 203 cd/m²).
# Runs `lumora-bench reverse` on them interleaved, `runs` times each
# (default 3), and prints the median wall and CPU time of each and their
# ratios against both SDR clips, then each output's mean saturation and
# brightness (signalstats' SATAVG and YAVG of its middle picture) against
# the SDR source's.
# Usage: bench/compare-hdr.sh [seconds...]   (runs=N to change the count)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${LUMORA_BENCH:-$root/build/bin/lumora-bench}
runs=${runs:-3}
lengths=("$@")
[ ${#lengths[@]} -gt 0 ] || lengths=(10)

[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d -t lumora-hdr.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_CACHE_HOME=$work/cache XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config

kinds=(sdr-h264 sdr-hevc10 hlg-hevc10 pq-hevc10)

# "wall-seconds cpu-seconds" of a command, its output discarded.
measure() {
  /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2; return 1; }
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$work/time"
}

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

# The clip of one kind: its picture through zscale, coded and tagged.
make_clip() {
  local kind=$1 seconds=$2 out=$3 picture codec
  local sdr="format=gbrp,zscale=tin=709:pin=709:rin=full:t=709:p=709:m=709:r=tv"
  case $kind in
    sdr-h264) picture="format=yuv420p" codec=(-c:v libx264 -preset veryfast) ;;
    sdr-hevc10) picture="$sdr,format=yuv420p10le"
      codec=(-c:v libx265 -preset fast -x265-params log-level=error:colorprim=bt709:transfer=bt709:colormatrix=bt709) ;;
    hlg-hevc10) picture="format=gbrp,zscale=tin=709:pin=709:rin=full:t=arib-std-b67:p=2020:m=2020_ncl:r=tv:npl=203,format=yuv420p10le"
      codec=(-c:v libx265 -preset fast -x265-params log-level=error:colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc) ;;
    pq-hevc10) picture="format=gbrp,zscale=tin=709:pin=709:rin=full:t=smpte2084:p=2020:m=2020_ncl:r=tv:npl=203,format=yuv420p10le"
      codec=(-c:v libx265 -preset fast -x265-params log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc) ;;
  esac
  # Declared on the codec too, as phones write it.
  local tags=()
  case $kind in
    sdr-hevc10) tags=(-color_primaries bt709 -color_trc bt709 -colorspace bt709) ;;
    hlg-hevc10) tags=(-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc) ;;
    pq-hevc10) tags=(-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc) ;;
  esac
  ffmpeg -v error -y -f lavfi -i "testsrc2=s=1920x1080:r=30:d=$seconds" -f lavfi -i "sine=f=440:d=$seconds" \
    -vf "$picture" -ac 2 "${codec[@]}" "${tags[@]}" -c:a aac -shortest "$out"
}

# "saturation brightness" of the middle picture, as signalstats measures them.
stats() {
  local file=$1 at=$2
  ffmpeg -v error -ss "$at" -i "$file" -frames:v 1 \
    -vf "format=yuv420p,signalstats,metadata=print:file=$work/stats" -f null -
  awk -F= '/SATAVG/ {s = $2} /YAVG/ {y = $2} END {print s, y}' "$work/stats"
}

echo "lumora-bench reverse, 1080p30; $(nproc) cores; medians of $runs interleaved runs"
for seconds in "${lengths[@]}"; do
  for kind in "${kinds[@]}"; do make_clip "$kind" "$seconds" "$work/$kind.mp4"; done
  load=$(cut -d' ' -f1 /proc/loadavg)
  declare -A walls=() cpus=()
  for ((run = 0; run < runs; run++)); do
    for kind in "${kinds[@]}"; do
      rm -f "$work/out-$kind.mp4"
      read -r wall cpu < <(measure "$bench" reverse "$work/$kind.mp4" "$work/out-$kind.mp4")
      walls[$kind]+="$wall " cpus[$kind]+="$cpu "
    done
  done
  read -r source_sat source_y < <(stats "$work/sdr-h264.mp4" "$(awk -v s="$seconds" 'BEGIN {print s / 2}')")
  echo
  echo "$seconds s clips, load average $load before"
  echo "| clip       | wall s | cpu s | wall / SDR H.264 | wall / SDR HEVC | cpu / SDR HEVC | saturation | brightness |"
  echo "|------------|--------|-------|------------------|-----------------|----------------|------------|------------|"
  # shellcheck disable=SC2086
  base_h264=$(median ${walls[sdr-h264]}) base_hevc=$(median ${walls[sdr-hevc10]}) base_cpu=$(median ${cpus[sdr-hevc10]})
  for kind in "${kinds[@]}"; do
    # shellcheck disable=SC2086
    wall=$(median ${walls[$kind]}) cpu=$(median ${cpus[$kind]})
    read -r sat y < <(stats "$work/out-$kind.mp4" "$(awk -v s="$seconds" 'BEGIN {print s / 2}')")
    printf '| %-10s | %6.2f | %5.1f | %16s | %15s | %14s | %10s | %10s |\n' "$kind" "$wall" "$cpu" \
      "$(ratio "$wall" "$base_h264")" "$(ratio "$wall" "$base_hevc")" "$(ratio "$cpu" "$base_cpu")" \
      "$(ratio "$sat" "$source_sat")x" "$(ratio "$y" "$source_y")x"
  done
  unset walls cpus
done
