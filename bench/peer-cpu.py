#!/usr/bin/env python3
"""Runs a peer tool over a song and prints its user + system CPU per second of the audio
it wrote (the tool also reads and writes the files, so it is charged a little more than
its processing alone).
  bench/peer-cpu.py LABEL OUT.wav COMMAND...   (COMMAND writes OUT.wav)"""
import resource
import subprocess
import sys
import wave

label, out, command = sys.argv[1], sys.argv[2], sys.argv[3:]
subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
use = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = use.ru_utime + use.ru_stime
with wave.open(out) as w:
    seconds = w.getnframes() / w.getframerate()
print(f"{label:44s} {cpu / seconds:7.4f} CPU s per s of audio ({100 * cpu / seconds:5.1f} % of one core)")
