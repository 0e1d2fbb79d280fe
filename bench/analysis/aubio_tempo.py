#!/usr/bin/python3
"""aubio's beat tracker on the bench songs: reads the manifest on stdin and prints rows
in analysis_bench's format (method "aubio"). The tempo is the median beat interval,
folded into [MIN_BPM, MAX_BPM] like the other methods."""
import sys
import time

import aubio
import numpy as np


def fold(bpm, low, high):
    while bpm < low:
        bpm *= 2
    while bpm > high:
        bpm /= 2
    return bpm


def main():
    low, high = float(sys.argv[1]), float(sys.argv[2])
    for line in sys.stdin:
        path, bpm, key = line.rstrip("\n").split("\t")
        start = time.process_time()
        source = aubio.source(path, 0, 512)
        tracker = aubio.tempo("default", 1024, 512, source.samplerate)
        beats, frames = [], 0
        while True:
            samples, read = source()
            if tracker(samples):
                beats.append(tracker.get_last_s())
            frames += read
            if read < 512:
                break
        detected = -1.0
        if len(beats) > 2:
            detected = fold(60.0 / np.median(np.diff(beats)), low, high)
        cpu = time.process_time() - start
        print(f"aubio\t{path}\t{bpm}\t{detected:.6f}\t{key}\t{cpu}\t{frames / source.samplerate}")


if __name__ == "__main__":
    main()
