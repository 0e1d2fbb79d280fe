#!/usr/bin/python3
"""Synthesises a short song of exactly known tempo and key into a 16-bit WAV file.

A band on a strict grid (no swing): drums (kick, snare, hi-hat), a bass line on the
chord roots, a chord progression on an electric-piano-like voice and a melody drawn
from the key's scale, with a little room reverb. Every note starts on the sample the
tempo puts it on, so fractional tempi (97.5 BPM) are exact over the whole song.
The same arguments and seed always give the same file.

  song_synth.py --bpm 97.5 --key "F# minor" --seconds 30 --out song.wav
  song_synth.py --parts melody --rate 48000 --seconds 5 --out tune.wav
  song_synth.py --key "D major" --tuning 446 --out sharp.wav
"""

import argparse
import wave

import numpy as np

TONICS = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6,
          "Gb": 6, "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}
MAJOR_SCALE = [0, 2, 4, 5, 7, 9, 11]
MINOR_SCALE = [0, 2, 3, 5, 7, 8, 10]
# Eight-bar progressions as (scale degree, chord intervals above its root), one chord
# per bar; the second half closes with a cadence on the tonic.
MAJOR_PROGRESSION = [(0, [0, 4, 7]), (4, [0, 4, 7]), (5, [0, 3, 7]), (3, [0, 4, 7]),
                     (0, [0, 4, 7]), (3, [0, 4, 7]), (4, [0, 4, 7]), (0, [0, 4, 7])]
# i - VI - III - VII, then i - iv - V - i: the raised leading tone of the dominant
# marks the minor mode.
MINOR_PROGRESSION = [(0, [0, 3, 7]), (5, [0, 4, 7]), (2, [0, 4, 7]), (6, [0, 4, 7]),
                     (0, [0, 3, 7]), (3, [0, 3, 7]), (4, [0, 4, 7]), (0, [0, 3, 7])]


# The pitch of A4 in Hz; --tuning sets it.
A4_HZ = 440.0


def midi_hz(note):
    return A4_HZ * 2.0 ** ((note - 69) / 12.0)


class Song:
    def __init__(self, rate, seconds, channels, seed):
        self.rate = rate
        self.channels = channels
        self.rng = np.random.default_rng(seed)
        self.mix = np.zeros((int(seconds * rate), 2))

    def add(self, start_seconds, signal, gain, pan=0.0):
        """Mixes `signal` in at `start_seconds`; pan -1 (left) .. +1 (right)."""
        start = int(round(start_seconds * self.rate))
        end = min(start + len(signal), len(self.mix))
        if start >= end:
            return
        left = gain * np.sqrt(0.5 * (1.0 - pan))
        right = gain * np.sqrt(0.5 * (1.0 + pan))
        self.mix[start:end, 0] += left * signal[: end - start]
        self.mix[start:end, 1] += right * signal[: end - start]

    def time(self, seconds):
        return np.arange(int(seconds * self.rate)) / self.rate

    # --- voices -------------------------------------------------------------------

    def kick(self):
        t = self.time(0.35)
        freq = 48.0 + 110.0 * np.exp(-t * 28.0)
        phase = 2 * np.pi * np.cumsum(freq) / self.rate
        click = np.exp(-t * 900.0) * self.rng.uniform(-1, 1, len(t))
        return np.sin(phase) * np.exp(-t * 9.0) + 0.25 * click

    def snare(self):
        t = self.time(0.22)
        noise = np.diff(self.rng.uniform(-1, 1, len(t) + 1))  # tilted towards the highs
        body = np.sin(2 * np.pi * 185.0 * t) * np.exp(-t * 30.0)
        return 0.8 * noise * np.exp(-t * 18.0) + 0.6 * body

    def hihat(self, open_):
        t = self.time(0.25 if open_ else 0.06)
        noise = np.diff(np.diff(self.rng.uniform(-1, 1, len(t) + 2)))
        return noise * np.exp(-t * (14.0 if open_ else 70.0))

    def bass(self, note, seconds):
        t = self.time(seconds)
        f = midi_hz(note)
        wave_ = sum(np.sin(2 * np.pi * f * k * t) / k ** 1.6 for k in range(1, 6))
        env = np.minimum(1.0, t / 0.005) * np.exp(-t * 2.5)
        release = np.minimum(1.0, (seconds - t) / 0.02)
        return wave_ * env * release

    def piano(self, note, seconds):
        """Electric-piano-like tone: decaying harmonics, slight bell partial."""
        t = self.time(seconds + 0.6)
        f = midi_hz(note)
        tone = np.zeros(len(t))
        for k, (amp, decay) in enumerate([(1.0, 1.6), (0.45, 2.6), (0.2, 4.0), (0.1, 6.0)], 1):
            tone += amp * np.sin(2 * np.pi * f * k * t) * np.exp(-t * decay)
        tone += 0.08 * np.sin(2 * np.pi * f * 7.1 * t) * np.exp(-t * 12.0)
        env = np.minimum(1.0, t / 0.004)
        release = np.clip((seconds + 0.6 - t) / 0.6, 0.0, 1.0)
        return tone * env * release

    def lead(self, note, seconds):
        """Soft lead: sine plus a touch of second and third harmonic, gentle vibrato."""
        t = self.time(seconds + 0.08)
        f = midi_hz(note)
        vibrato = 1.0 + 0.003 * np.sin(2 * np.pi * 5.5 * t) * np.minimum(1.0, t / 0.3)
        phase = 2 * np.pi * f * np.cumsum(vibrato) / self.rate
        tone = np.sin(phase) + 0.25 * np.sin(2 * phase) + 0.1 * np.sin(3 * phase)
        env = np.minimum(1.0, t / 0.02) * np.exp(-t * 1.2)
        release = np.clip((seconds + 0.08 - t) / 0.08, 0.0, 1.0)
        return tone * env * release

    # --- mix-down -----------------------------------------------------------------

    def reverb(self, wet):
        """Convolution with a decaying noise tail: a small, warm room."""
        n = int(1.2 * self.rate)
        t = np.arange(n) / self.rate
        ir = self.rng.standard_normal((n, 2)) * np.exp(-t * 5.0)[:, None]
        ir[: int(0.015 * self.rate)] = 0.0  # pre-delay
        ir /= np.sqrt((ir ** 2).sum(axis=0))
        size = 1 << int(np.ceil(np.log2(len(self.mix) + n)))
        spectrum = np.fft.rfft(self.mix, size, axis=0) * np.fft.rfft(ir, size, axis=0)
        tail = np.fft.irfft(spectrum, size, axis=0)[: len(self.mix)]
        self.mix = self.mix + wet * tail

    def write(self, path, fade_seconds):
        fade = int(fade_seconds * self.rate)
        if fade:
            self.mix[-fade:] *= np.linspace(1.0, 0.0, fade)[:, None]
        self.mix *= 0.89 / max(1e-9, np.abs(self.mix).max())  # about -1 dBFS peak
        out = self.mix if self.channels == 2 else self.mix.mean(axis=1, keepdims=True)
        pcm = np.round(out * 32767.0).astype("<i2")
        with wave.open(path, "wb") as f:
            f.setnchannels(self.channels)
            f.setsampwidth(2)
            f.setframerate(self.rate)
            f.writeframes(pcm.tobytes())


def parse_key(text):
    tonic, mode = text.split()
    if tonic not in TONICS or mode not in ("major", "minor"):
        raise SystemExit(f"unknown key: {text}")
    return TONICS[tonic], mode == "minor"


def drums(song, beat, bars, bpm, style):
    kit = {"kick": song.kick(), "snare": song.snare(),
           "hat": song.hihat(False), "open": song.hihat(True)}
    # Patterns over one bar in eighth notes: (eighth index, voice, gain).
    if style == "four":  # four on the floor, open hats on the off-beats
        pattern = [(e, "kick", 1.0) for e in (0, 2, 4, 6)] + [(e, "snare", 0.8) for e in (2, 6)]
        pattern += [(e, "open", 0.35) for e in (1, 3, 5, 7)]
    else:  # rock: kick on 1 and 3 with a pickup, snare on 2 and 4, closed eighths
        pattern = [(0, "kick", 1.0), (4, "kick", 1.0), (5, "kick", 0.6), (2, "snare", 0.9),
                   (6, "snare", 0.9)] + [(e, "hat", 0.45 if e % 2 else 0.6) for e in range(8)]
    if bpm > 150:  # fast songs: hats on the quarters only
        pattern = [p for p in pattern if p[1] not in ("hat", "open") or p[0] % 2 == 0]
    for bar in range(bars):
        for eighth, voice, gain in pattern:
            if bar == bars - 1 and eighth > 0:
                continue  # the last bar keeps only its downbeat
            jitter = song.rng.uniform(0.85, 1.0)
            pan = {"hat": 0.3, "open": 0.3}.get(voice, 0.0)
            song.add((bar * 4 + eighth / 2) * beat, kit[voice], gain * jitter, pan)


def band(song, beat, bars, tonic, minor):
    scale = MINOR_SCALE if minor else MAJOR_SCALE
    progression = MINOR_PROGRESSION if minor else MAJOR_PROGRESSION
    root_base = 36 + tonic  # bass register (C2 .. B2)
    chord_base = 48 + tonic + (0 if tonic < 7 else -12)  # keep chords around middle C
    lead_base = 72 + tonic + (0 if tonic < 5 else -12)
    melody_note = 2  # index into the scale, starting on the third
    for bar in range(bars):
        last = bar == bars - 1
        degree, chord = (0, progression[0][1]) if last else progression[bar % len(progression)]
        root = scale[degree]
        bar_start = bar * 4 * beat
        # Chords: struck on beats 1 and 3 (held over the whole last bar).
        voicing = [chord_base + root + i for i in chord]
        voicing = [n - 12 if n - chord_base > 14 else n for n in voicing]
        for half in ([0] if last else [0, 2]):
            length = (4 if last else 2) * beat
            for n in voicing:
                song.add(bar_start + half * beat, song.piano(n, length * 0.95), 0.16, -0.25)
        # Bass: root on eighths, octave on the off-beat of beat 4.
        for eighth in ([0] if last else range(8)):
            note = root_base + root + (12 if eighth == 7 else 0)
            length = (4 * beat) if last else 0.45 * beat
            song.add(bar_start + eighth * beat / 2, song.bass(note, length), 0.5, 0.0)
        if last:
            song.add(bar_start, song.lead(lead_base, 3.5 * beat), 0.3, 0.15)
            continue
        # Melody: a quarter/eighth rhythm; chord tones on the beats, steps in between.
        rhythm = [1.0, 0.5, 0.5, 1.0, 1.0] if bar % 2 == 0 else [1.5, 0.5, 1.0, 1.0]
        position = 0.0
        chord_tones = [(root + i) % 12 for i in chord]
        for length in rhythm:
            if position == int(position):  # on a beat: move to the nearest chord tone
                candidates = [k for k in range(-3, 10) if scale[k % 7] in chord_tones]
                melody_note = min(candidates, key=lambda k: abs(k - melody_note)
                                  + song.rng.uniform(0, 1.5))
            else:
                melody_note += int(song.rng.choice([-1, 1]))
                melody_note = max(-3, min(9, melody_note))
            octave, step = divmod(melody_note, 7)
            note = lead_base + scale[step] + 12 * octave
            if minor and degree == 4 and step == 6:
                note += 1  # raised leading tone over the dominant
            song.add(bar_start + position * beat, song.lead(note, length * beat * 0.9), 0.3, 0.15)
            position += length


def tune(song, beat, tonic, minor):
    """A simple melody alone: up to the octave and back down to the tonic."""
    scale = MINOR_SCALE if minor else MAJOR_SCALE
    base = 60 + tonic - (12 if tonic > 4 else 0)  # tonic between F3 and E4
    # (scale step, length in beats); step 7 is the octave.
    phrase = [(0, 1.0), (2, 0.5), (4, 0.5), (7, 1.0), (4, 0.5), (5, 0.5), (4, 1.0),
              (2, 1.0), (1, 1.0), (0, 2.0)]
    position = 0.0
    for step, length in phrase:
        octave, degree = divmod(step, 7)
        note = base + scale[degree] + 12 * octave
        song.add(position * beat, song.lead(note, length * beat * 0.92), 0.4)
        position += length


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bpm", type=float, default=120.0)
    parser.add_argument("--key", default="A minor", help='e.g. "F# minor", "Eb major"')
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--rate", type=int, default=44100)
    parser.add_argument("--channels", type=int, choices=(1, 2), default=1)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--style", choices=("rock", "four"), default="rock")
    parser.add_argument("--parts", choices=("band", "melody"), default="band")
    parser.add_argument("--tail", type=float, default=2.5, help="seconds after the last bar")
    parser.add_argument("--tuning", type=float, default=440.0, help="pitch of A4 in Hz")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    global A4_HZ
    A4_HZ = args.tuning

    tonic, minor = parse_key(args.key)
    beat = 60.0 / args.bpm
    song = Song(args.rate, args.seconds + args.tail, args.channels, args.seed)
    if args.parts == "melody":
        tune(song, beat, tonic, minor)
        song.mix = song.mix[: int(args.seconds * args.rate)]
        song.reverb(0.15)
        song.write(args.out, 0.05)
        return
    bars = max(2, int(args.seconds / (4 * beat)))
    drums(song, beat, bars, args.bpm, args.style)
    band(song, beat, bars, tonic, minor)
    song.mix = song.mix[: int(round((bars * 4 * beat + args.tail) * song.rate))]
    song.reverb(0.2)
    song.write(args.out, 0.4)


if __name__ == "__main__":
    main()
