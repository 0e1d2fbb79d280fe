#!/usr/bin/python3
"""Summarises bench rows (stdin: method, path, true BPM, detected BPM, true key,
detected key, CPU s, audio s) into the tempo and key tables.

Tempo, per method: Acc1 (within 4 % of the true tempo), Acc2 (Acc1 up to a factor
of 2, 3, 1/2 or 1/3), within +-0.5 BPM, songs with no tempo, songs whose WAV and MP3
copies got different whole numbers, CPU seconds per minute of audio, and the CPU of
--analyze over aubio's. Key, per method,
over the songs whose key is known: right, relative, parallel, a fifth away, other.
  summarise.py [-v] [--groups]   -v: one line per miss; --groups: a table per source
"""
import collections
import os
import re
import sys

PITCH = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6, "Gb": 6,
         "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}


def parse_key(name):
    parts = name.split()
    if len(parts) != 2 or parts[0] not in PITCH:
        return None
    return PITCH[parts[0]], parts[1] == "minor"


def key_relation(truth, found):
    if found is None:
        return "other"
    (t, tm), (f, fm) = truth, found
    if (t, tm) == (f, fm):
        return "right"
    if tm != fm and f == ((t + 3) % 12 if tm else (t + 9) % 12):
        return "relative"
    if tm != fm and f == t:
        return "parallel"
    if tm == fm and f in ((t + 7) % 12, (t + 5) % 12):
        return "fifth"
    return "other"


def group_of(path):
    name = os.path.basename(path)
    return re.match(r"[a-z]+", name).group(0) if re.match(r"[a-z]+", name) else "other"


def tempo_table(rows, verbose):
    print(f"{'tempo':<17} {'songs':>5} {'Acc1':>7} {'Acc2':>7} {'+-0.5':>7} {'none':>5} "
          f"{'wav!=mp3':>9} {'CPU s/min':>10}")
    for method, items in rows.items():
        if all(i[2] == "-" for i in items):
            continue
        acc1 = acc2 = exact = none = 0
        by_song = collections.defaultdict(set)
        misses = []
        for path, true, detected, *_ in items:
            true, found = float(true), float(detected)
            if found <= 0:
                none += 1
                misses.append((path, true, found))
                continue
            near = lambda f: abs(found * f - true) <= 0.04 * true
            acc1 += near(1)
            acc2 += any(near(f) for f in (1, 2, 3, 0.5, 1 / 3))
            exact += abs(found - true) <= 0.5
            if abs(found - true) > 0.5:
                misses.append((path, true, found))
            by_song[os.path.splitext(path)[0]].add(round(found))
        n = len(items)
        cpu = sum(i[5] for i in items) / sum(i[6] for i in items) * 60.0
        split = sum(len(v) > 1 for v in by_song.values())
        pct = lambda k: f"{100.0 * k / n:6.1f}%"
        print(f"{method:<17} {n:>5} {pct(acc1)} {pct(acc2)} {pct(exact)} {none:>5} {split:>9} {cpu:>10.3f}")
        if verbose:
            for path, true, found in misses:
                print(f"    {os.path.basename(path):<46} {true:>8.2f} -> {found:8.2f}")


def cpu_ratio(rows):
    """CPU per minute of audio of tonalift-render --analyze (tempo and key) over aubio
    tempo's (tempo only), on the same files."""
    cpu = {m: sum(i[5] for i in rows[m]) / sum(i[6] for i in rows[m]) for m in ("tonalift-analyze", "aubio")
           if rows.get(m)}
    if len(cpu) == 2:
        print(f"CPU tonalift-analyze / aubio: {cpu['tonalift-analyze'] / cpu['aubio']:.2f}")


def key_table(rows, verbose):
    kinds = ["right", "relative", "parallel", "fifth", "other"]
    print(f"{'key':<17} {'songs':>5} " + " ".join(f"{k:>8}" for k in kinds) + f" {'CPU s/min':>10}")
    for method, items in rows.items():
        known = [i for i in items if i[4] != "-" and parse_key(i[3])]
        if not known or all(i[4] == "-" for i in known):
            continue
        counts = collections.Counter()
        for path, _, _, true_key, found_key, *_ in known:
            relation = key_relation(parse_key(true_key), parse_key(found_key))
            counts[relation] += 1
            if verbose and relation != "right":
                print(f"    {os.path.basename(path):<46} {true_key:<9} -> {found_key} ({relation})")
        n = len(known)
        cpu = sum(i[5] for i in known) / sum(i[6] for i in known) * 60.0
        print(f"{method:<17} {n:>5} " + " ".join(f"{100.0 * counts[k] / n:7.1f}%" for k in kinds) + f" {cpu:>10.3f}")


def main():
    verbose = "-v" in sys.argv
    rows = collections.OrderedDict()
    for line in sys.stdin:
        method, path, true, detected, key, found_key, cpu, seconds = line.rstrip("\n").split("\t")
        rows.setdefault(method, []).append((path, true, detected, key, found_key, float(cpu), float(seconds)))
    tempo_table(rows, verbose)
    cpu_ratio(rows)
    print()
    key_table(rows, verbose)
    if "--groups" in sys.argv:
        for group in sorted({group_of(i[0]) for items in rows.values() for i in items}):
            print(f"\n[{group}]")
            tempo_table(collections.OrderedDict((m, [i for i in items if group_of(i[0]) == group])
                                                for m, items in rows.items()), False)


if __name__ == "__main__":
    main()
