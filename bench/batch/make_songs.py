#!/usr/bin/python3
"""Generates the batch bench songs into a folder and prints the manifest (path, BPM,
key): the analysis bench's 56 songs (bench/analysis/make_songs.py: the same tempi,
keys, rates, styles and seeds) at a length of choice, a few at a time so that long
songs fit in memory."""
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "analysis"))
from make_songs import MINOR_TONICS, SYNTH, TEMPI, TONICS  # noqa: E402


def main():
    folder = sys.argv[1]
    seconds = sys.argv[2] if len(sys.argv) > 2 else "180"
    songs = []
    for i, bpm in enumerate(TEMPI * 2):
        minor = (i + i // len(TEMPI)) % 2 == 1
        tonic = (i * 7 + 5 * (i // len(TEMPI))) % 12
        key = f"{(MINOR_TONICS if minor else TONICS)[tonic]} {'minor' if minor else 'major'}"
        rate = "48000" if i % 4 == 3 else "44100"
        style = "four" if i % 3 == 2 else "rock"
        path = os.path.join(folder, f"song{i:02d}-{bpm}bpm-{key.replace(' ', '-')}.wav")
        songs.append((path, bpm, key, ["/usr/bin/python3", SYNTH, "--bpm", str(bpm), "--key", key, "--seconds",
                                        seconds, "--rate", rate, "--style", style, "--seed", str(100 + i),
                                        "--out", path]))
    with ThreadPoolExecutor(max_workers=max(1, min(8, os.cpu_count() or 1))) as pool:
        codes = list(pool.map(lambda song: subprocess.run(song[3]).returncode, songs))
    for (path, bpm, key, _), code in zip(songs, codes):
        if code != 0:
            raise SystemExit(f"synth failed for {path}")
        print(f"{path}\t{bpm}\t{key}")


if __name__ == "__main__":
    main()
