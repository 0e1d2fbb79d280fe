#!/usr/bin/python3
"""Summarises bench rows (stdin) into the accuracy table: per method, share of songs
within 4 % and within +-0.5 BPM of the true tempo, the same allowing an octave error
(the detected tempo halved or doubled), CPU seconds per minute of audio; for the key
detector, the share of keys named exactly. With -v, one line per song as well."""
import collections
import sys


def main():
    verbose = "-v" in sys.argv
    rows = collections.defaultdict(list)
    for line in sys.stdin:
        method, path, true, detected, key, cpu, seconds = line.rstrip("\n").split("\t")
        rows[method].append((path, true, detected, key, float(cpu), float(seconds)))
    print(f"{'method':<12} {'songs':>5} {'within 4%':>10} {'within 0.5':>11} "
          f"{'4%, any oct.':>13} {'0.5, any oct.':>14} {'CPU s/min':>10}")
    for method, items in rows.items():
        cpu = sum(i[4] for i in items) / sum(i[5] for i in items) * 60.0
        if method.endswith("-key"):
            right = sum(i[2] == i[3] for i in items)
            print(f"{method:<12} {len(items):>5} {'keys right':>10} {right:>4}/{len(items)}"
                  f" = {100.0 * right / len(items):5.1f}%{'':>6} {cpu:>10.3f}")
            if verbose:
                for path, _, detected, key, _, _ in items:
                    print(f"    {path.split('/')[-1]:<28} {key:<10} -> {detected}")
            continue
        errors = [abs(float(i[2]) - float(i[1])) for i in items]
        octave_errors = [min(abs(float(i[2]) / f - float(i[1])) for f in (0.5, 1.0, 2.0))
                         for i in items]
        share = lambda hits: f"{100.0 * sum(hits) / len(items):.1f}%"
        near = share(e <= 0.04 * float(i[1]) for e, i in zip(errors, items))
        exact = share(e <= 0.5 for e in errors)
        near_any = share(e <= 0.04 * float(i[1]) for e, i in zip(octave_errors, items))
        exact_any = share(e <= 0.5 for e in octave_errors)
        print(f"{method:<12} {len(items):>5} {near:>10} {exact:>11} {near_any:>13} "
              f"{exact_any:>14} {cpu:>10.3f}")
        if verbose:
            for (path, true, detected, *_), e in zip(items, errors):
                print(f"    {path.split('/')[-1]:<28} {float(true):>7.2f} -> {float(detected):8.3f}")


if __name__ == "__main__":
    main()
