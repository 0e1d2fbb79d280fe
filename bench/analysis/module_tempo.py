#!/usr/bin/python3
"""The tempo of a tracker module (ProTracker .mod, Impulse Tracker .it) read from its
patterns: plays the order list row by row, following the speed (ticks per row) and
tempo commands, and prints the BPM of the longest steady stretch with its share of
the song's time.

  module_tempo.py FILE...   prints: file, BPM, share, rows per beat, seconds

A row lasts speed x 2.5 / tempo seconds; a beat is the module's rows per beat (the
row highlight of an .it file, 4 for a .mod), so BPM = tempo x 24 / (speed x rows per
beat). Play stops at the first jump backwards or at the end of the order list.
"""
import struct
import sys


def mod_rows(data):
    """(speed, tempo, jump, break) per row, in play order."""
    signature = data[1080:1084]
    channels = {b"M.K.": 4, b"M!K!": 4, b"FLT4": 4, b"4CHN": 4, b"6CHN": 6, b"8CHN": 8}.get(signature)
    if channels is None and signature[2:] == b"CH":
        channels = int(signature[:2])
    if channels is None:
        raise ValueError("not a ProTracker module")
    length = data[950]
    orders = list(data[952:952 + length])
    def row(order, r):
        base = 1084 + orders[order] * 64 * channels * 4 + r * channels * 4
        commands = []
        for c in range(channels):
            cell = data[base + 4 * c:base + 4 * c + 4]
            commands.append((cell[2] & 0x0F, cell[3]))
        return commands
    return orders, row, lambda effect, param: (
        ("speed", param) if effect == 0xF and 0 < param < 32 else
        ("tempo", param) if effect == 0xF and param >= 32 else
        ("jump", param) if effect == 0xB else
        ("break", (param >> 4) * 10 + (param & 15)) if effect == 0xD else None), 6, 125, 4


def it_rows(data):
    if data[:4] != b"IMPM":
        raise ValueError("not an Impulse Tracker module")
    rows_per_beat = data[0x1E] or 4
    orders_count, instruments, samples, patterns = struct.unpack_from("<4H", data, 0x20)
    speed, tempo = data[0x32], data[0x33]
    orders = list(data[0xC0:0xC0 + orders_count])
    table = 0xC0 + orders_count + 4 * instruments + 4 * samples
    offsets = struct.unpack_from(f"<{patterns}I", data, table)
    decoded = {}

    def pattern(number):
        if number not in decoded:
            rows = []
            offset = offsets[number] if number < len(offsets) else 0
            if offset == 0:
                decoded[number] = [[] for _ in range(64)]
                return decoded[number]
            _, count = struct.unpack_from("<HH", data, offset)
            at = offset + 8
            masks, last = [0] * 64, [(0, 0)] * 64
            current = []
            while len(rows) < count:
                variable = data[at]; at += 1
                if variable == 0:
                    rows.append(current); current = []
                    continue
                channel = (variable - 1) & 63
                if variable & 128:
                    masks[channel] = data[at]; at += 1
                mask = masks[channel]
                if mask & 1: at += 1
                if mask & 2: at += 1
                if mask & 4: at += 1
                if mask & 8:
                    last[channel] = (data[at], data[at + 1]); at += 2
                    current.append(last[channel])
                elif mask & 128:
                    current.append(last[channel])
            decoded[number] = rows
        return decoded[number]

    playable = [o for o in orders if o != 254]
    if 255 in playable:
        playable = playable[:playable.index(255)]

    def row(order, r):
        rows = pattern(playable[order])
        return rows[r] if r < len(rows) else None
    return playable, row, lambda command, param: (
        ("speed", param) if command == 1 and param > 0 else
        ("tempo", param) if command == 20 and param >= 32 else
        ("jump", param) if command == 2 else
        ("break", param) if command == 3 else None), speed, tempo, rows_per_beat


def steady_tempo(path):
    data = open(path, "rb").read()
    orders, row, meaning, speed, tempo, rows_per_beat = (it_rows if data[:4] == b"IMPM" else mod_rows)(data)
    stretches = {}  # BPM -> longest steady time
    run_bpm, run_time, total = None, 0.0, 0.0
    order, r = 0, 0
    while order < len(orders):
        commands = row(order, r)
        if commands is None:
            order, r = order + 1, 0
            continue
        jump = brk = None
        for command, param in commands:
            what = meaning(command, param)
            if what is None:
                continue
            if what[0] == "speed":
                speed = what[1]
            elif what[0] == "tempo":
                tempo = what[1]
            elif what[0] == "jump":
                jump = what[1]
            else:
                brk = what[1]
        bpm = tempo * 24.0 / (speed * rows_per_beat)
        seconds = speed * 2.5 / tempo
        if bpm != run_bpm:
            run_bpm, run_time = bpm, 0.0
        run_time += seconds
        total += seconds
        stretches[bpm] = max(stretches.get(bpm, 0.0), run_time)
        if jump is not None:
            if jump <= order:
                break
            order, r = jump, 0
        elif brk is not None:
            order, r = order + 1, brk
        else:
            r += 1
            if r >= 64 and data[:4] != b"IMPM":
                order, r = order + 1, 0
    best = max(stretches, key=stretches.get)
    return best, stretches[best] / total, rows_per_beat, total


def main():
    for path in sys.argv[1:]:
        bpm, share, rows_per_beat, seconds = steady_tempo(path)
        print(f"{path}\t{bpm:.3f}\t{share:.2f}\t{rows_per_beat}\t{seconds:.1f}")


if __name__ == "__main__":
    main()
