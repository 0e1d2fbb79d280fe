#!/usr/bin/python3
"""Builds the evaluation set of multi-instrument songs of known tempo and key, as WAV
and MP3, into a cache folder, from music on the package registries:

- General MIDI songs written by midi_songs.py (14 styles, 60-200 BPM, all 24 keys,
  and the "groove" group: five syncopated styles at 93-186 BPM, a minute long), rendered through FluidSynth with the FluidR3 General MIDI sound font
  (packages fluidsynth, fluid-soundfont-gm); tempo and key from the MIDI file;
- Hydrogen's demo songs (package hydrogen), rendered with h2cli, at the tempo in
  the song file and once more at another tempo written into a copy of it; the pattern
  sequence is repeated until the song lasts a minute or more;
- tracker modules of Pingus and TecnoballZ (packages pingus-data, tecnoballz-data),
  rendered with openmpt123, tempo read from the patterns by module_tempo.py; only
  modules steady for 90 % of their time at 60-200 BPM and 40 s or longer.

  build_eval_set.py CACHE [--seconds S] [--only REGEX] [--jobs N]

Writes CACHE/manifest.tsv: path, BPM, key ("-" when not known), source, style,
format. Files already in the cache are kept, so a rebuild only makes what is missing.
--only builds the songs whose name matches (the tests use it for a few short songs).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import midi_songs  # noqa: E402
import module_tempo  # noqa: E402

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
HYDROGEN_SONGS = "/usr/share/hydrogen/data/demo_songs"
MODULE_FOLDERS = ["/usr/share/games/pingus/data/music", "/usr/share/games/tecnoballz/musics"]
# Hydrogen demo song -> the other tempo it is also rendered at.
HYDROGEN_VARIANTS = {"GM_kit_demo1": 174, "GM_kit_demo3": 186, "TR808kit-demo": 172,
                     "GM_kit_Jazzy": 70, "GM_kit_Diddley": 64, "GM_kit_demo2": 150,
                     "tutorial_georgyporgy": 196}
HYDROGEN_MIN_SECONDS = 75.0
# The grooves last a minute: the tracker then has half the beats of the other songs,
# which a steady syncopated groove must still be enough for.
GROOVE_SECONDS = 60.0


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {result.stderr.decode(errors='replace')[-400:]}")


def normalise_and_encode(raw, wav, mp3, rate):
    """Peak-normalised 16-bit WAV at `rate` and a 192 kbit/s MP3 of it. SoX dithers to
    16 bits with a fresh seed on every run unless -R, so that without it every build of
    a song had other bytes (and a song at a detection rule's edge another tempo)."""
    run(["sox", "-R", "-q", raw, "-b", "16", "-r", str(rate), wav, "norm", "-1"])
    run(["lame", "--quiet", "-b", "192", wav, mp3])


def midi_job(cache, index, seconds):
    name = midi_songs.song_name(index)
    wav, mp3 = (os.path.join(cache, name + ext) for ext in (".wav", ".mp3"))
    mid = os.path.join(cache, "src", name + ".mid")
    tempo_map, _ = midi_songs.write_song(index, mid, seconds)
    if not (os.path.exists(wav) and os.path.exists(mp3)):
        raw = os.path.join(cache, "src", name + ".raw.wav")
        run(["fluidsynth", "-ni", "-q", "-g", "0.3", "-r", "44100", "-F", raw, SOUND_FONT, mid])
        normalise_and_encode(raw, wav, mp3, 48000 if midi_songs.numbered(index)[1] % 5 == 4 else 44100)
        os.remove(raw)
    style, _ = midi_songs.SONGS[index]
    tonic, minor = midi_songs.key_of(index)
    changes = "; tempo map " + ", ".join(f"{b:g} at tick {t}" for t, b in tempo_map) if len(tempo_map) > 1 else ""
    truth = midi_songs.manifest_line(index, tempo_map, name).split("\t")[1]
    source = f"midi_songs.py song {index} via FluidSynth/FluidR3_GM{changes}"
    return [(wav, truth, midi_songs.key_name(tonic, minor), source, style, "wav"),
            (mp3, truth, midi_songs.key_name(tonic, minor), source, style, "mp3")]


def hydrogen_song(text, bpm, min_seconds):
    """The song file with its tempo set to `bpm` and its pattern sequence repeated until
    it lasts `min_seconds` (each group is one bar of four beats)."""
    text = re.sub(r"<bpm>[^<]*</bpm>", f"<bpm>{bpm}</bpm>", text, count=1)
    match = re.search(r"<patternSequence>(.*?)</patternSequence>", text, re.S)
    groups = match.group(1).count("<group>")
    seconds = groups * 4 * 60.0 / bpm
    repeats = max(1, int(-(-min_seconds // seconds)))
    return text[:match.start(1)] + match.group(1) * repeats + text[match.end(1):]


def hydrogen_job(cache, song, bpm, original_bpm):
    name = f"h2-{song}-{bpm:g}"
    wav, mp3 = (os.path.join(cache, name + ext) for ext in (".wav", ".mp3"))
    if not (os.path.exists(wav) and os.path.exists(mp3)):
        with open(os.path.join(HYDROGEN_SONGS, song + ".h2song"), encoding="utf-8") as f:
            text = hydrogen_song(f.read(), bpm, HYDROGEN_MIN_SECONDS)
        source_file = os.path.join(cache, "src", name + ".h2song")
        with open(source_file, "w", encoding="utf-8") as f:
            f.write(text)
        raw = os.path.join(cache, "src", name + ".raw.wav")
        home = os.path.join(cache, "src", "h2home-" + name)  # h2cli writes its settings there
        os.makedirs(home, exist_ok=True)
        run(["h2cli", "-s", source_file, "-o", raw], env=dict(os.environ, HOME=home), timeout=900)
        normalise_and_encode(raw, wav, mp3, 44100)
        os.remove(raw)
    how = "tempo as in the song file" if bpm == original_bpm else f"tempo {original_bpm} set to {bpm:g}"
    source = f"hydrogen demo song {song}.h2song via h2cli, {how}, sequence repeated"
    return [(wav, f"{bpm:.3f}", "-", source, "drum machine", "wav"),
            (mp3, f"{bpm:.3f}", "-", source, "drum machine", "mp3")]


def module_job(cache, path, bpm):
    name = "mod-" + os.path.splitext(os.path.basename(path))[0]
    wav, mp3 = (os.path.join(cache, name + ext) for ext in (".wav", ".mp3"))
    if not (os.path.exists(wav) and os.path.exists(mp3)):
        raw = os.path.join(cache, "src", name + ".raw.wav")
        run(["openmpt123", "--quiet", "--batch", "--force", "--samplerate", "44100", "--no-float",
             "--output", raw, path])
        normalise_and_encode(raw, wav, mp3, 44100)
        os.remove(raw)
    source = f"{path} via openmpt123, tempo from its speed and tempo commands"
    return [(wav, f"{bpm:.3f}", "-", source, "game tracker", "wav"),
            (mp3, f"{bpm:.3f}", "-", source, "game tracker", "mp3")]


def steady_modules():
    found = []
    for folder in MODULE_FOLDERS:
        if not os.path.isdir(folder):
            continue
        for entry in sorted(os.listdir(folder)):
            path = os.path.join(folder, entry)
            try:
                bpm, share, _, seconds = module_tempo.steady_tempo(path)
            except (ValueError, IndexError, KeyError, OSError):
                continue  # a packed or unknown module format
            if 60.0 <= bpm <= 200.0 and share >= 0.9 and seconds >= 40.0:
                found.append((path, bpm))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cache")
    parser.add_argument("--seconds", type=float, default=120.0, help="length of the MIDI songs")
    parser.add_argument("--only", default=None)
    parser.add_argument("--jobs", type=int, default=6)
    args = parser.parse_args()
    os.makedirs(os.path.join(args.cache, "src"), exist_ok=True)

    jobs = [(midi_songs.song_name(i), midi_job,
             (args.cache, i, GROOVE_SECONDS if midi_songs.numbered(i)[0] == "groove" else args.seconds))
            for i in range(len(midi_songs.SONGS))]
    if shutil.which("h2cli") and os.path.isdir(HYDROGEN_SONGS):
        for song, other in HYDROGEN_VARIANTS.items():
            with open(os.path.join(HYDROGEN_SONGS, song + ".h2song"), encoding="utf-8") as f:
                original = float(re.search(r"<bpm>([^<]*)</bpm>", f.read()).group(1))
            for bpm in (original, other):
                jobs.append((f"h2-{song}-{bpm:g}", hydrogen_job, (args.cache, song, bpm, original)))
    if shutil.which("openmpt123"):
        for path, bpm in steady_modules():
            jobs.append(("mod-" + os.path.basename(path), module_job, (args.cache, path, bpm)))
    if args.only:
        jobs = [j for j in jobs if re.search(args.only, j[0])]

    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        results = list(pool.map(lambda job: job[1](*job[2]), jobs))
    with open(os.path.join(args.cache, "manifest.tsv"), "w", encoding="utf-8") as manifest:
        for rows in results:
            for row in rows:
                manifest.write("\t".join(row) + "\n")
    print(os.path.join(args.cache, "manifest.tsv"))


if __name__ == "__main__":
    main()
