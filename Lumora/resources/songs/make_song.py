#!/usr/bin/env python3
"""Renders one song to MP3: compose MIDI, play it with fluidsynth, encode.

  make_song.py --title "Sunny" --out resources/Sunny.mp3 --work DIR
  make_song.py --silence 620 --out resources/silence.mp3

Tools are run with argument lists (no shell), so titles with spaces or
quotes are safe. The output is written beside the target and renamed over
it only when every step succeeded.
"""
import argparse
import array
import math
import os
import pathlib
import subprocess
import sys
import wave

HERE = pathlib.Path(__file__).resolve().parent
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(HERE))
import compose  # noqa: E402

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
RATE = "44100"
TARGET_RMS = 10 ** (-18 / 20)  # of full scale
PEAK_CEILING = 0.85


def run(command):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        sys.exit(f"make_song: {command[0]} failed ({result.returncode}):\n{result.stderr[-2000:]}")


def gain_for(wav):
    """Gain that brings the mix to the target RMS without clipping its peak."""
    with wave.open(str(wav), "rb") as f:
        if f.getsampwidth() != 2:
            sys.exit(f"make_song: {wav} is not 16-bit")
        samples = array.array("h", f.readframes(f.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    if not samples:
        sys.exit(f"make_song: {wav} is empty")
    peak = max(max(samples), -min(samples)) / 32768
    sparse = samples[::32]
    rms = math.sqrt(sum(x * x for x in sparse) / len(sparse)) / 32768
    if peak == 0 or rms == 0:
        sys.exit(f"make_song: {wav} is silent")
    # Up to 6 dB of peaks go to the limiter, so drum-heavy songs are not
    # left quieter than soft ones.
    return min(TARGET_RMS / rms, 2 * PEAK_CEILING / peak)


def encode(inputs, filters, out, bitrate):
    partial = out.with_name(out.name + ".part.mp3")
    run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", *inputs,
         "-af", filters, "-ar", RATE, "-ac", "2", "-c:a", "libmp3lame", "-b:a", bitrate,
         "-compression_level", "7", "-map_metadata", "-1", str(partial)])
    os.replace(partial, out)


def song(title, out, work):
    if not pathlib.Path(SOUNDFONT).is_file():
        sys.exit(f"make_song: {SOUNDFONT} is missing; install fluid-soundfont-gm (scripts/setup)")
    work.mkdir(parents=True, exist_ok=True)
    stem = work / title.replace("/", "_")
    midi, wav = stem.with_suffix(".mid"), stem.with_suffix(".wav")
    seconds = compose.Song(title, compose.MOODS[title]).write(midi)
    # Loading only the instruments a song uses halves fluidsynth's start-up.
    run(["fluidsynth", "-ni", "-q", "-o", "synth.dynamic-sample-loading=1", "-g", "0.6",
         "-r", RATE, "-F", str(wav), SOUNDFONT, str(midi)])
    # Even loudness across the list, a short fade so the ring-out ends clean.
    fade_start = max(0.0, seconds - 1.5)
    filters = (f"atrim=0:{seconds:.3f},afade=t=out:st={fade_start:.3f}:d=1.5,"
               f"volume={gain_for(wav):.4f},alimiter=limit={PEAK_CEILING}:level=false")
    encode(["-i", str(wav)], filters, out, "128k")
    wav.unlink()


def silence(seconds, out):
    encode(["-f", "lavfi", "-i", f"anullsrc=r={RATE}:cl=stereo", "-t", str(seconds)],
           "anull", out, "64k")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title")
    parser.add_argument("--silence", type=float)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    parser.add_argument("--work", type=pathlib.Path)
    args = parser.parse_args()
    args.out.parent.mkdir(parents=True, exist_ok=True)
    if args.silence is not None:
        silence(args.silence, args.out)
    elif args.title in compose.MOODS and args.work is not None:
        song(args.title, args.out, args.work)
    else:
        sys.exit(f"make_song: no song titled {args.title!r} (or --work missing)")


if __name__ == "__main__":
    main()
