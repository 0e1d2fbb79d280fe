#!/usr/bin/python3
"""aubio's beat tracker on the bench songs: reads the manifest on stdin and prints rows
in analysis_bench's format (method "aubio"). The tempo is aubio's own estimate at the
end of the song (tempo.get_bpm(), 1024/512 window and hop as in its command-line
tool), folded into [MIN_BPM, MAX_BPM] like the other methods."""
import sys
import time

import aubio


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
        frames = 0
        while True:
            samples, read = source()
            tracker(samples)
            frames += read
            if read < 512:
                break
        bpm_found = tracker.get_bpm()
        detected = fold(bpm_found, low, high) if bpm_found > 0 else -1.0
        cpu = time.process_time() - start
        print(f"aubio\t{path}\t{bpm}\t{detected:.6f}\t{key}\t{cpu}\t{frames / source.samplerate}")


if __name__ == "__main__":
    main()
