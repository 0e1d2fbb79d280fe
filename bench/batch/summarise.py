#!/usr/bin/python3
"""Summarises a bench/batch/run-bench.sh run: reads its work folder (manifest, the
analysis table, aubio's results, the timings) and prints the accuracy and speed table.
With -v also one line per song."""
import os
import sys


def fold(bpm, low=60.0, high=180.0):
    while bpm < low:
        bpm *= 2
    while bpm > high:
        bpm /= 2
    return bpm


def read_lines(path):
    with open(path) as f:
        return [line.rstrip("\n") for line in f]


def main():
    work = sys.argv[1]
    verbose = len(sys.argv) > 2 and sys.argv[2] == "-v"
    truth = {}
    for line in read_lines(os.path.join(work, "manifest")):
        path, bpm, key = line.split("\t")
        truth[path] = (float(bpm), key)
    rows = [line.split("\t") for line in read_lines(os.path.join(work, "analysis.tsv"))[1:]]
    aubio = dict(line.split("\t") for line in read_lines(os.path.join(work, "aubio.tsv")))

    label_right = bpm_right = key_right = aubio_right = octave_right = 0
    minutes = {}
    for path, length_ms, label, bpm, key, error in rows:
        true_bpm, true_key = truth[path]
        minutes[path] = int(length_ms) / 60000.0 if length_ms else 0.0
        shown = float(label) if label not in ("", "-") else -1.0
        detected = float(bpm) if bpm not in ("", "-") else -1.0
        found_aubio = fold(float(aubio[path].split()[0])) if aubio.get(path) else -1.0
        label_right += abs(shown - true_bpm) <= 0.5
        bpm_right += abs(detected - true_bpm) <= 0.5
        octave_right += any(abs(detected * f - true_bpm) <= 0.5 for f in (0.5, 1.0, 2.0))
        key_right += key == true_key
        aubio_right += abs(found_aubio - true_bpm) <= 0.5
        if verbose:
            print(f"{os.path.basename(path)}\ttrue {true_bpm} {true_key}\tshown {label} ({bpm}) {key}"
                  f"\taubio {found_aubio:.2f}{'  ' + error if error else ''}")

    n = len(rows)
    share = lambda count: f"{count}/{n} = {100.0 * count / n:.0f} %"
    print(f"songs: {n} of 3 minutes, 70..180 BPM, 24 keys; tempi folded into 60..180 BPM")
    print(f"tonalift  tempo label within +-0.5 BPM: {share(label_right)}")
    print(f"tonalift  detected BPM within +-0.5:    {share(bpm_right)}")
    print(f"tonalift  detected BPM, or half or twice it, within +-0.5: {share(octave_right)}")
    print(f"tonalift  key named right:              {share(key_right)}")
    print(f"aubio     tempo within +-0.5 BPM:       {share(aubio_right)}")

    twenty = read_lines(os.path.join(work, "twenty"))
    twenty_minutes = sum(minutes[p] for p in twenty)
    all_minutes = sum(minutes.values())
    seconds = {name: float(read_lines(os.path.join(work, f"seconds.{name}"))[0]) for name in ("jobs1", "jobs4", "aubio")}
    print(f"cores: {os.cpu_count()}; speed on the first {len(twenty)} songs ({twenty_minutes:.1f} min of audio):")
    print(f"tonalift --jobs 1: {seconds['jobs1']:.2f} s wall, {seconds['jobs1'] / twenty_minutes:.3f} s per minute of audio"
          " (tempo and key)")
    print(f"tonalift --jobs 4: {seconds['jobs4']:.2f} s wall, {seconds['jobs4'] / twenty_minutes:.3f} s per minute of audio;"
          f" speed-up {seconds['jobs1'] / seconds['jobs4']:.2f}x")
    print(f"aubio tempo:       {seconds['aubio'] / all_minutes:.3f} s per minute of audio (tempo only, one file after"
          f" another, {n} songs)")


if __name__ == "__main__":
    main()
