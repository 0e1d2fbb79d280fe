#!/usr/bin/python3
"""Runs command-line tempo detectors on the songs of a manifest (stdin) and prints rows
in analysis_bench's format, with the CPU time of each tool's processes:

  "aubio"             aubio tempo -i FILE (its own estimate over the whole song)
  "bpm-tools"         bpm, fed the song as 44100 Hz mono floats by sox
  "tonalift-analyze"  tonalift-render --analyze --jobs 1 FILE: the tempo label it
                      shows and the key it names; CPU of tempo and key together

  peer_tools.py TONALIFT_RENDER < manifest
"""
import resource
import subprocess
import sys


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command, shell=False):
    start = children_cpu()
    result = subprocess.run(command, shell=shell, capture_output=True, text=True)
    return result.stdout, children_cpu() - start


def seconds_of(path):
    out, _ = timed(["soxi", "-D", path])
    return float(out.strip() or 0.0)


def number(text):
    try:
        return float(text)
    except ValueError:
        return -1.0


def main():
    render = sys.argv[1]
    for line in sys.stdin:
        path, bpm, key = line.rstrip("\n").split("\t")[:3]
        seconds = seconds_of(path)

        def row(method, detected, found_key, cpu):
            print(f"{method}\t{path}\t{bpm}\t{detected}\t{key}\t{found_key}\t{cpu}\t{seconds}")

        out, cpu = timed(["aubio", "tempo", "-i", path])
        words = out.split()
        row("aubio", number(words[0]) if words else -1.0, "-", cpu)
        quoted = path.replace("'", "'\\''")
        out, cpu = timed(f"sox -V1 '{quoted}' -t raw -r 44100 -e float -b 32 -c 1 - | bpm", shell=True)
        row("bpm-tools", number(out.strip()), "-", cpu)
        out, cpu = timed([render, "--analyze", "--jobs", "1", "--", path])
        fields = out.splitlines()[1].split("\t") if len(out.splitlines()) > 1 else []
        label = number(fields[2]) if len(fields) > 4 else -1.0
        row("tonalift-analyze", label, fields[4] if len(fields) > 4 else "unknown", cpu)
        sys.stdout.flush()


if __name__ == "__main__":
    main()
