#!/usr/bin/python3
"""Writes multi-instrument General MIDI songs of known tempo and key: drums, bass,
chords and a melody in one of nineteen styles, with a tempo map.

  midi_songs.py FOLDER [SECONDS]       writes every song of SONGS, prints the manifest
  midi_songs.py --list                  prints the manifest without writing

Manifest lines: name, BPM of the longest steady stretch, key, style, tempo map.
Each song is fixed by its entry in SONGS (the seed is its number in its group, "midi"
or "groove"), so a rebuild gives the same MIDI bytes. The grooves are syncopated
patterns (3+3+2 and pushed kicks, off-beat snares, clave) at 93 to 186 BPM. Live
styles play a little off the grid (a few milliseconds, as a drummer does); programmed
styles play on it.
"""
import os
import random
import sys

import mido

TPB = 480
TONICS = ["C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
MINOR_TONICS = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"]
MAJOR_SCALE = [0, 2, 4, 5, 7, 9, 11]
MINOR_SCALE = [0, 2, 3, 5, 7, 8, 10]
# Four-chord progressions as scale degrees, one chord per bar; "V" in minor is the major
# dominant (raised leading tone).
MAJOR_PROGRESSIONS = [[0, 4, 5, 3], [0, 3, 4, 0], [0, 5, 3, 4], [1, 4, 0, 0], [0, 3, 0, 4],
                      [5, 3, 0, 4]]
MINOR_PROGRESSIONS = [[0, 5, 2, 6], [0, 3, 4, 0], [0, 6, 5, 4], [0, 3, 6, 2], [0, 5, 3, 4]]

KICK, SIDE, SNARE, CLAP, HAT, PEDAL, OPEN, CRASH, RIDE = 36, 37, 38, 39, 42, 44, 46, 49, 51
TOM_LO, TOM_MID, TOM_HI, SHAKER, COWBELL = 45, 47, 50, 70, 56

# A style: steps per bar and per beat, swing (share of a pair of steps the first one
# takes), drum pattern per step {step: [(note, velocity)]}, how the bass, chords and
# melody play, the General MIDI programs to choose from and whether it is played live.
def pattern(*voices):
    steps = {}
    for note, velocity, positions in voices:
        for p in positions:
            steps.setdefault(p, []).append((note, velocity))
    return steps


STYLES = {
    "rock": dict(steps=16, beat=4, swing=0.5, live=True,
                 drums=pattern((KICK, 110, [0, 8, 10]), (SNARE, 110, [4, 12]),
                               (HAT, 80, range(0, 16, 2))),
                 bass="eighths", chords="power", melody="phrases",
                 programs=dict(bass=[33, 34], chords=[29, 30, 27], melody=[29, 81, 65])),
    "pop": dict(steps=16, beat=4, swing=0.5, live=True,
                drums=pattern((KICK, 105, [0, 6, 8]), (SNARE, 100, [4, 12]),
                              (HAT, 70, range(16)), (SHAKER, 50, range(1, 16, 2))),
                bass="syncopated", chords="piano", melody="phrases",
                programs=dict(bass=[33, 38], chords=[0, 4, 48], melody=[73, 80, 53])),
    "swing": dict(steps=12, beat=3, swing=0.5, live=True,
                  drums=pattern((RIDE, 90, [0, 3, 5, 6, 9, 11]), (PEDAL, 70, [3, 9]),
                                (KICK, 45, [0, 3, 6, 9])),
                  bass="walking", chords="comping", melody="phrases",
                  programs=dict(bass=[32], chords=[0, 26], melody=[65, 66, 56])),
    "reggae": dict(steps=16, beat=4, swing=0.55, live=True,
                   drums=pattern((HAT, 70, range(0, 16, 2)), (KICK, 110, [8]), (SIDE, 100, [8])),
                   bass="reggae", chords="skank", melody="phrases",
                   programs=dict(bass=[33, 34], chords=[27, 16], melody=[16, 73, 65])),
    "house": dict(steps=16, beat=4, swing=0.5, live=False,
                  drums=pattern((KICK, 120, [0, 4, 8, 12]), (CLAP, 100, [4, 12]),
                                (OPEN, 70, [2, 6, 10, 14]), (HAT, 60, range(16))),
                  bass="offbeat", chords="pad", melody="arpeggio",
                  programs=dict(bass=[38, 39], chords=[89, 90, 50], melody=[81, 80, 87])),
    "ballad": dict(steps=16, beat=4, swing=0.5, live=True,
                   drums=pattern((KICK, 80, [0, 10]), (SIDE, 70, [4, 12]), (HAT, 45, range(0, 16, 2))),
                   bass="long", chords="arpeggio", melody="phrases",
                   programs=dict(bass=[32, 33], chords=[0, 1, 46], melody=[48, 52, 73, 40])),
    "punk": dict(steps=16, beat=4, swing=0.5, live=True,
                 drums=pattern((KICK, 115, [0, 8]), (SNARE, 115, [4, 12]),
                               (CRASH, 70, [0]), (HAT, 85, range(0, 16, 2))),
                 bass="eighths", chords="power", melody="phrases",
                 programs=dict(bass=[34, 33], chords=[30, 29], melody=[30, 81])),
    "polka-punk": dict(steps=16, beat=4, swing=0.5, live=True,
                       drums=pattern((KICK, 115, [0, 4, 8, 12]), (SNARE, 110, [2, 6, 10, 14]),
                                     (HAT, 70, range(0, 16, 2))),
                       bass="eighths", chords="power", melody="phrases",
                       programs=dict(bass=[34], chords=[30, 29], melody=[29, 81])),
    "dnb": dict(steps=16, beat=4, swing=0.5, live=False,
                drums=pattern((KICK, 120, [0, 10]), (SNARE, 115, [4, 12]), (SNARE, 45, [7, 15]),
                              (HAT, 65, range(16)), (RIDE, 55, [2, 6, 10, 14])),
                bass="long", chords="pad", melody="phrases",
                programs=dict(bass=[38, 39], chords=[89, 91, 95], melody=[81, 82, 98])),
    "hiphop": dict(steps=16, beat=4, swing=0.6, live=False,
                   drums=pattern((KICK, 115, [0, 3, 10]), (SNARE, 110, [4, 12]), (HAT, 70, range(0, 16, 2)),
                                 (HAT, 45, [3, 7, 11, 15])),
                   bass="syncopated", chords="piano", melody="phrases",
                   programs=dict(bass=[38, 33], chords=[4, 5, 0], melody=[11, 73, 80])),
    "funk": dict(steps=16, beat=4, swing=0.5, live=True,
                 drums=pattern((KICK, 110, [0, 3, 10]), (SNARE, 110, [4, 12]), (SNARE, 40, [7, 9, 15]),
                               (HAT, 70, range(16))),
                 bass="funk", chords="stabs", melody="phrases",
                 programs=dict(bass=[36, 37], chords=[7, 27], melody=[61, 65, 56])),
    "waltz": dict(steps=12, beat=4, swing=0.5, live=True,
                  drums=pattern((KICK, 90, [0]), (SNARE, 55, [4, 8]), (HAT, 50, [0, 2, 4, 6, 8, 10])),
                  bass="oompah", chords="waltz", melody="phrases",
                  programs=dict(bass=[32, 58], chords=[21, 48, 0], melody=[73, 40, 68])),
    "shuffle": dict(steps=12, beat=3, swing=0.5, live=True,
                    drums=pattern((KICK, 100, [0, 6]), (SNARE, 100, [3, 9]),
                                  (HAT, 75, [0, 2, 3, 5, 6, 8, 9, 11])),
                    bass="walking", chords="comping", melody="phrases",
                    programs=dict(bass=[33, 32], chords=[16, 0, 26], melody=[22, 65, 29])),
    "bossa": dict(steps=16, beat=4, swing=0.5, live=True,
                  drums=pattern((SIDE, 70, [0, 3, 6, 10, 13]), (KICK, 80, [0, 3, 4, 7, 8, 11, 12, 15]),
                                (SHAKER, 50, range(16))),
                  bass="bossa", chords="comping", melody="phrases",
                  programs=dict(bass=[32, 33], chords=[24, 0], melody=[73, 65, 71])),
    "tresillo": dict(steps=16, beat=4, swing=0.5, live=True,
                     drums=pattern((KICK, 110, [0, 6, 12]), (SNARE, 105, [4, 12]), (HAT, 75, range(0, 16, 2))),
                     bass="syncopated", chords="piano", melody="phrases",
                     programs=dict(bass=[33, 34], chords=[0, 29], melody=[73, 81])),
    "dembow": dict(steps=16, beat=4, swing=0.5, live=False,
                   drums=pattern((KICK, 115, [0, 4, 8, 12]), (SNARE, 105, [3, 6, 11, 14]),
                                 (HAT, 60, range(0, 16, 2))),
                   bass="syncopated", chords="stabs", melody="phrases",
                   programs=dict(bass=[38], chords=[7, 27], melody=[81, 80])),
    "pushrock": dict(steps=16, beat=4, swing=0.5, live=True,
                     drums=pattern((KICK, 115, [0, 3, 6, 10]), (SNARE, 110, [4, 12]),
                                   (HAT, 80, range(0, 16, 2)), (OPEN, 70, [6, 14])),
                     bass="eighths", chords="power", melody="phrases",
                     programs=dict(bass=[34], chords=[30, 29], melody=[29, 81])),
    "metal": dict(steps=16, beat=4, swing=0.5, live=True,
                  drums=pattern((KICK, 115, [0, 3, 6, 8, 11, 14]), (SNARE, 115, [4, 12]),
                                (RIDE, 80, range(0, 16, 4))),
                  bass="eighths", chords="power", melody="phrases",
                  programs=dict(bass=[34], chords=[30], melody=[30, 81])),
    "clave": dict(steps=16, beat=4, swing=0.5, live=True,
                  drums=pattern((SIDE, 90, [0, 3, 6, 10, 12]), (KICK, 100, [0, 8]), (COWBELL, 60, [0, 4, 8, 12]),
                                (HAT, 55, range(0, 16, 2))),
                  bass="syncopated", chords="piano", melody="phrases",
                  programs=dict(bass=[33], chords=[0, 4], melody=[73, 56])),
}

# name, style, BPM, key, tempo map (None: steady; else [(bar, BPM), ...] after bar 0).
# The keys walk all 24 keys; tempi cover 60 to 200 BPM, whole and fractional.
SONGS = []


def _add(style, tempi):
    for bpm in tempi:
        SONGS.append((style, bpm))


_add("rock", [104, 118, 126, 138, 152])
_add("pop", [92, 100, 112, 122.5, 128])
_add("swing", [116, 132, 160, 184, 200])
_add("reggae", [68, 74, 80, 86])
_add("house", [118, 124, 126, 130])
_add("ballad", [60, 64, 68, 72, 76, 80])
_add("punk", [170, 180, 188, 196])
_add("polka-punk", [176, 192])
_add("dnb", [170, 172, 174, 176])
_add("hiphop", [84, 88, 92.5, 96])
_add("funk", [98, 104, 108, 114])
_add("waltz", [96, 144, 172])
_add("shuffle", [70, 84, 96, 112])
_add("bossa", [124, 132, 140, 146])
FIRST_GROOVE = len(SONGS)
for _style in ("tresillo", "dembow", "pushrock", "metal", "clave"):
    _add(_style, [93, 113, 140, 170, 186])
# Songs whose tempo changes: the tempo of the longest steady stretch is the truth.
TEMPO_CHANGES = {("rock", 138): [(0.7, 146)], ("ballad", 72): [(0.4, 66), (0.55, 72)],
                 ("pop", 122.5): [(0.75, 118)], ("swing", 160): [(0.85, 176)]}


def numbered(index):
    """The song's group and its number in it."""
    return ("groove", index - FIRST_GROOVE) if index >= FIRST_GROOVE else ("midi", index)


def key_of(index):
    # Every tonic in both modes within each run of 24 songs of a group.
    k = numbered(index)[1] % 24
    return (k * 7) % 12, (k + k // 12) % 2 == 1


def key_name(tonic, minor):
    return f"{(MINOR_TONICS if minor else TONICS)[tonic]} {'minor' if minor else 'major'}"


def song_name(index):
    style, bpm = SONGS[index]
    tonic, minor = key_of(index)
    group, number = numbered(index)
    return f"{group}{number:02d}-{style}-{bpm:g}-{key_name(tonic, minor).replace(' ', '-')}"


class Writer:
    """Collects notes per channel in ticks and writes a type 1 MIDI file."""

    def __init__(self, bpm, live, rng):
        self.events = {}
        self.bpm = bpm
        self.live = live
        self.rng = rng

    def note(self, channel, tick, length, note, velocity):
        if self.live:
            # A few milliseconds off the grid, as played.
            jitter_ms = self.rng.gauss(0.0, 5.0 if channel == 9 else 8.0)
            tick += int(round(jitter_ms / 1000.0 * self.bpm / 60.0 * TPB))
            velocity += self.rng.randint(-8, 8)
        tick = max(0, tick)
        velocity = max(1, min(127, velocity))
        events = self.events.setdefault(channel, [])
        events.append((tick, 1, mido.Message("note_on", channel=channel, note=note, velocity=velocity)))
        events.append((tick + max(1, length), 0, mido.Message("note_off", channel=channel, note=note, velocity=0)))

    def save(self, path, tempo_map, programs):
        midi = mido.MidiFile(type=1, ticks_per_beat=TPB)
        conductor = mido.MidiTrack()
        last = 0
        for tick, bpm in tempo_map:
            conductor.append(mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(bpm), time=tick - last))
            last = tick
        midi.tracks.append(conductor)
        for channel, events in sorted(self.events.items()):
            track = mido.MidiTrack()
            if channel != 9:
                track.append(mido.Message("program_change", channel=channel, program=programs[channel]))
            if channel == 0:
                track.append(mido.Message("control_change", channel=channel, control=7, value=105))
            last = 0
            for tick, _, message in sorted(events, key=lambda e: (e[0], e[1])):
                track.append(message.copy(time=tick - last))
                last = tick
            midi.tracks.append(track)
        midi.save(path)


def chord_notes(tonic, minor, degree, seventh=False):
    """Root position triad (or seventh chord) on `degree` of the key, as pitch classes
    above the tonic in semitones; minor keys take a major dominant."""
    scale = MINOR_SCALE if minor else MAJOR_SCALE
    notes = [scale[(degree + i) % 7] + 12 * ((degree + i) // 7) for i in (0, 2, 4, 6)]
    if minor and degree == 4:
        notes[1] = notes[0] + 4
    return [tonic + n for n in (notes if seventh else notes[:3])]


def write_song(index, path, seconds):
    style_name, bpm = SONGS[index]
    style = STYLES[style_name]
    tonic, minor = key_of(index)
    rng = random.Random(numbered(index)[1])
    writer = Writer(bpm, style["live"], rng)
    steps, step_ticks = style["steps"], TPB * 4 // 16 if style["steps"] == 16 else TPB // style["beat"]
    beats_per_bar = steps * step_ticks // TPB
    bar_ticks = steps * step_ticks
    bars = max(8, int(round(seconds * bpm / 60.0 / beats_per_bar)))
    progression = rng.choice(MINOR_PROGRESSIONS if minor else MAJOR_PROGRESSIONS)
    programs = {1: rng.choice(style["programs"]["bass"]), 2: rng.choice(style["programs"]["chords"]),
                3: rng.choice(style["programs"]["melody"]), 9: 0}
    programs[0] = programs[2]

    def at(bar, step):
        """Tick of a step, with swing on every second step of a pair."""
        tick = bar * bar_ticks + step * step_ticks
        if style["swing"] != 0.5 and step % 2 == 1:
            tick += int(round((style["swing"] - 0.5) * 2 * step_ticks))
        return tick

    base = 36 + tonic if tonic < 8 else 24 + tonic  # bass octave
    intro = 2
    for bar in range(bars):
        degree = progression[bar % len(progression)]
        last_bar = bar == bars - 1
        if last_bar:
            degree = 0
        chord = chord_notes(tonic, minor, degree, seventh=style_name in ("swing", "bossa", "funk"))
        root = base + chord[0] - tonic
        # Drums: the groove, a crash every eight bars, a tom fill before it.
        if bar >= intro or style_name in ("house", "dnb", "punk"):
            fill = bar % 8 == 7 and not last_bar
            for step in range(steps):
                if fill and step >= steps // 2:
                    if step % 2 == 0:
                        tom = [TOM_HI, TOM_MID, TOM_LO, TOM_LO][(step - steps // 2) * 4 // (steps - steps // 2)]
                        writer.note(9, at(bar, step), step_ticks, tom, 100)
                    continue
                for note, velocity in style["drums"].get(step, []):
                    writer.note(9, at(bar, step), step_ticks, note, velocity)
            if bar % 8 == 0 and bar >= intro:
                writer.note(9, at(bar, 0), step_ticks, CRASH, 100)
        if last_bar:
            writer.note(9, at(bar, 0), step_ticks, CRASH, 110)
            writer.note(9, at(bar, 0), step_ticks, KICK, 110)
            for n in voicing(chord):
                writer.note(2, at(bar, 0), bar_ticks * 2, n, 90)
            writer.note(1, at(bar, 0), bar_ticks * 2, root, 100)
            break
        play_bass(writer, style, bar, at, steps, step_ticks, root, chord, rng)
        play_chords(writer, style, bar, at, steps, step_ticks, chord)
        if bar >= intro:
            play_melody(writer, style, bar, at, steps, step_ticks, chord, tonic, minor, rng,
                        phrase_end=bar % 4 == 3)

    tempo_map = [(0, bpm)]
    for share, later in TEMPO_CHANGES.get((style_name, bpm), []):
        tempo_map.append((int(bars * share) * bar_ticks, later))
    writer.save(path, tempo_map, programs)
    return tempo_map, bars * bar_ticks


def play_bass(writer, style, bar, at, steps, step_ticks, root, chord, rng):
    kind = style["bass"]
    fifth = root + 7
    beat = steps // (steps * step_ticks // TPB)
    if kind == "eighths":
        for step in range(0, steps, 2):
            writer.note(1, at(bar, step), step_ticks * 2 - 20, root, 100)
    elif kind == "syncopated":
        for step, note in ((0, root), (3, root), (6, root), (8, fifth - 12 if fifth - 12 > 28 else fifth), (11, root),
                           (14, root + 12)):
            writer.note(1, at(bar, step), step_ticks * 2, note, 100)
    elif kind == "walking":
        scale_walk = [root, chord[1] - chord[0] + root, fifth, fifth + 2 if rng.random() < 0.5 else fifth - 1]
        for i, step in enumerate(range(0, steps, beat)):
            writer.note(1, at(bar, step), beat * step_ticks - 30, scale_walk[i % 4], 95)
    elif kind == "reggae":
        for step, note in ((0, root), (3, root), (6, fifth), (10, root + 12), (12, root), (14, fifth)):
            writer.note(1, at(bar, step), step_ticks * 2, note, 105)
    elif kind == "offbeat":
        for step in range(2, steps, 4):
            writer.note(1, at(bar, step), step_ticks * 2, root, 110)
    elif kind == "long":
        writer.note(1, at(bar, 0), steps * step_ticks * 5 // 8, root, 100)
        writer.note(1, at(bar, steps * 3 // 4 if steps == 16 else 8), step_ticks * 3, fifth if steps == 16 else root, 90)
    elif kind == "funk":
        for step, note in ((0, root), (3, root + 12), (6, root), (7, root + 10), (10, root), (13, fifth), (14, root + 12)):
            writer.note(1, at(bar, step), step_ticks, note, 110)
    elif kind == "oompah":
        writer.note(1, at(bar, 0), step_ticks * 3, root, 100)
    elif kind == "bossa":
        for step, note in ((0, root), (6, fifth - 12 if fifth - 12 > 28 else fifth), (8, fifth - 12 if fifth - 12 > 28 else fifth),
                           (14, root)):
            writer.note(1, at(bar, step), step_ticks * 2, note, 95)


def voicing(chord):
    """The chord between F below middle C and the E above it."""
    return [48 + (n % 12) + (12 if (n % 12) < 5 else 0) for n in chord]


def play_chords(writer, style, bar, at, steps, step_ticks, chord):
    kind = style["chords"]
    notes = voicing(chord)
    bar_len = steps * step_ticks
    if kind == "power":
        root = notes[0] if notes[0] < 60 else notes[0] - 12
        for step in range(0, steps, 2):
            for n in (root, root + 7, root + 12):
                writer.note(2, at(bar, step), step_ticks * 2 - 30, n, 85)
    elif kind == "piano":
        for step in (0, 6, 8, 14) if steps == 16 else (0, 6):
            for n in notes:
                writer.note(2, at(bar, step), step_ticks * 3, n, 80)
    elif kind == "comping":
        for step in ((2, 5, 9) if steps == 12 else (3, 6, 10, 13)):
            for n in notes:
                writer.note(2, at(bar, step), step_ticks, n, 70)
    elif kind == "skank":
        for step in (4, 12):
            for n in notes:
                writer.note(2, at(bar, step), step_ticks, n + 12, 90)
        for step in range(2, steps, 4):
            for n in notes:
                writer.note(0, at(bar, step), step_ticks // 2, n, 55)
    elif kind == "pad":
        for n in notes:
            writer.note(2, at(bar, 0), bar_len - 10, n, 70)
    elif kind == "arpeggio":
        order = [notes[0], notes[1], notes[2], notes[1] + 12, notes[2], notes[1], notes[0] + 12, notes[2]]
        for i, step in enumerate(range(0, steps, 2)):
            writer.note(2, at(bar, step), step_ticks * 4, order[i % len(order)], 70)
    elif kind == "stabs":
        for step in (2, 6, 9, 14):
            for n in notes:
                writer.note(2, at(bar, step), step_ticks // 2, n + 12, 85)
    elif kind == "waltz":
        for step in (4, 8):
            for n in notes:
                writer.note(2, at(bar, step), step_ticks * 3, n, 70)


def play_melody(writer, style, bar, at, steps, step_ticks, chord, tonic, minor, rng, phrase_end):
    scale = [tonic + s for s in (MINOR_SCALE if minor else MAJOR_SCALE)]
    pitches = [72 + (p % 12) - (12 if (p % 12) > 7 else 0) for p in scale]
    chord_pcs = {n % 12 for n in chord}
    if style["melody"] == "arpeggio":
        notes = sorted(72 + (n % 12) - (12 if (n % 12) > 7 else 0) for n in chord)
        for i, step in enumerate(range(0, steps, 2)):
            writer.note(3, at(bar, step), step_ticks * 2 - 10, notes[i % len(notes)] + 12 * (i // 6 % 2), 75)
        return
    if phrase_end:
        tonic_pitch = next(p for p in pitches if p % 12 == tonic % 12)
        writer.note(3, at(bar, 0), steps * step_ticks // 2, tonic_pitch, 95)
        return
    step = 0
    while step < steps:
        length = rng.choice([2, 2, 4, 4, 6] if steps == 16 else [3, 3, 6])
        on_beat = step % (4 if steps == 16 else 3) == 0
        candidates = [p for p in pitches if (p % 12) in chord_pcs] if on_beat else pitches
        writer.note(3, at(bar, step), min(length, steps - step) * step_ticks - 15, rng.choice(candidates), 90)
        step += length


def manifest_line(index, tempo_map, name):
    style, bpm = SONGS[index]
    tonic, minor = key_of(index)
    changes = ",".join(f"{tick}:{b:g}" for tick, b in tempo_map)
    true_bpm = 60e6 / mido.bpm2tempo(bpm)
    return f"{name}\t{true_bpm:.3f}\t{key_name(tonic, minor)}\t{style}\t{changes}"


def main():
    if sys.argv[1:] == ["--list"]:
        for i in range(len(SONGS)):
            print(manifest_line(i, [(0, SONGS[i][1])], song_name(i)))
        return
    folder = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 120.0
    os.makedirs(folder, exist_ok=True)
    for i in range(len(SONGS)):
        name = song_name(i)
        tempo_map, _ = write_song(i, os.path.join(folder, name + ".mid"), seconds)
        print(manifest_line(i, tempo_map, name))


if __name__ == "__main__":
    main()
