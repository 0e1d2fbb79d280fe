#!/usr/bin/python3
"""Generates the bench songs into a folder and prints the manifest (path, BPM, key).

  make_songs.py FOLDER [SECONDS]   (40 s when not given)

Tempi from 70 to 180 BPM, whole and fractional, two songs each, the keys walking the
circle of fifths through all 24 major and minor keys, both drum styles, 44100 and
48000 Hz, fixed seeds: the same songs every run, at any length. The analysis bench and
the batch bench both use these songs. A few are made at a time so that long songs fit
in memory (a 40 s song takes about 250 MB while it is made).
"""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
SYNTH = os.path.join(HERE, "..", "..", "resources", "demo", "song_synth.py")
TEMPI = [70, 72.5, 76, 81, 85.5, 90, 94, 97.5, 100, 103, 108, 111.5, 116, 120, 122.5,
         126, 130, 134, 138.5, 142, 147, 152.5, 160, 166, 171.5, 175, 180, 88.25]
TONICS = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
MINOR_TONICS = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"]


def songs(folder, seconds):
    """(path, BPM, key, synth command) of each song, `seconds` long."""
    result = []
    for i, bpm in enumerate(TEMPI * 2):
        minor = (i + i // len(TEMPI)) % 2 == 1
        tonic = (i * 7 + 5 * (i // len(TEMPI))) % 12
        key = f"{(MINOR_TONICS if minor else TONICS)[tonic]} {'minor' if minor else 'major'}"
        rate = "48000" if i % 4 == 3 else "44100"
        style = "four" if i % 3 == 2 else "rock"
        path = os.path.join(folder, f"song{i:02d}-{bpm}bpm-{key.replace(' ', '-')}.wav")
        result.append((path, bpm, key, ["/usr/bin/python3", SYNTH, "--bpm", str(bpm), "--key", key,
                                        "--seconds", str(seconds), "--rate", rate, "--style", style,
                                        "--seed", str(100 + i), "--out", path]))
    return result


def main():
    folder = sys.argv[1]
    seconds = sys.argv[2] if len(sys.argv) > 2 else "40"
    wanted = songs(folder, seconds)
    with ThreadPoolExecutor(max_workers=max(1, min(8, os.cpu_count() or 1))) as pool:
        codes = list(pool.map(lambda song: subprocess.run(song[3]).returncode, wanted))
    for (path, bpm, key, _), code in zip(wanted, codes):
        if code != 0:
            raise SystemExit(f"synth failed for {path}")
        print(f"{path}\t{bpm}\t{key}")


if __name__ == "__main__":
    main()
