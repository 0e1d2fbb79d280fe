#!/usr/bin/python3
"""Generates the bench songs into a folder and prints the manifest (path, BPM, key).

Tempi from 70 to 180 BPM, whole and fractional, two songs each, the keys walking the
circle of fifths through all 24 major and minor keys, both drum styles, 44100 and
48000 Hz, fixed seeds: the same songs every run.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SYNTH = os.path.join(HERE, "..", "..", "resources", "demo", "song_synth.py")
TEMPI = [70, 72.5, 76, 81, 85.5, 90, 94, 97.5, 100, 103, 108, 111.5, 116, 120, 122.5,
         126, 130, 134, 138.5, 142, 147, 152.5, 160, 166, 171.5, 175, 180, 88.25]
TONICS = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
MINOR_TONICS = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"]


def main():
    folder = sys.argv[1]
    seconds = sys.argv[2] if len(sys.argv) > 2 else "40"
    jobs = []
    for i, bpm in enumerate(TEMPI * 2):
        minor = (i + i // len(TEMPI)) % 2 == 1
        tonic = (i * 7 + 5 * (i // len(TEMPI))) % 12
        key = f"{(MINOR_TONICS if minor else TONICS)[tonic]} {'minor' if minor else 'major'}"
        rate = "48000" if i % 4 == 3 else "44100"
        style = "four" if i % 3 == 2 else "rock"
        path = os.path.join(folder, f"song{i:02d}-{bpm}bpm-{key.replace(' ', '-')}.wav")
        jobs.append((path, bpm, key, subprocess.Popen(
            ["/usr/bin/python3", SYNTH, "--bpm", str(bpm), "--key", key, "--seconds", seconds,
             "--rate", rate, "--style", style, "--seed", str(100 + i), "--out", path])))
    for path, bpm, key, job in jobs:
        if job.wait() != 0:
            raise SystemExit(f"synth failed for {path}")
        print(f"{path}\t{bpm}\t{key}")


if __name__ == "__main__":
    main()
