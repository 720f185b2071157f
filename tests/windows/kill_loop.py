#!/usr/bin/env python3
"""Kills a save under Wine at random moments and checks what is left.

qn520-filehelper save-loop replaces FOLDER/site.ini over and over; each round starts it,
waits until one of its temporary files appears, lets a random 0.3 to 3 ms pass and kills it
(SIGKILL, as a power cut or the task manager would). After every kill the file must be one of
the two contents whole: never missing, never a mix. At the end one more save must leave
nothing but the file in the folder: the temporary files of killed saves go with it.

usage: kill_loop.py RUN HELPER FOLDER [ROUNDS]   (RUN: scripts/wine-run.sh)
"""
import os
import random
import signal
import subprocess
import sys
import time

SIZE = 256 * 1024


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def state(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return "missing"
    if data == b"A" * SIZE:
        return "A"
    if data == b"B" * SIZE:
        return "B"
    return "mixed (%d bytes)" % len(data)


def temporaries(folder):
    return [n for n in os.listdir(folder) if n != "site.ini"]


def main():
    run, helper, folder = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 50
    target = os.path.join(folder, "site.ini")
    save = [run, helper, "save", windows_path(target)]
    first = subprocess.run(save)
    if first.returncode != 0 or state(target) != "A":
        print("the first save failed (exit status %d): %s" % (first.returncode, state(target)))
        return 1
    counts = {}
    bad = []
    most_left = 0
    for n in range(rounds):
        before = set(temporaries(folder))
        proc = subprocess.Popen([run, helper, "save-loop", windows_path(target)])
        deadline = time.monotonic() + 60
        # Waits for a temporary file of this run (the killed ones' are removed as it starts).
        while time.monotonic() < deadline and proc.poll() is None:
            if set(temporaries(folder)) - before:
                break
            time.sleep(0.0002)
        time.sleep(random.uniform(0.0003, 0.003))
        try:
            os.kill(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        # The Wine server lets the killed process's handles go.
        time.sleep(0.05)
        found = state(target)
        counts[found] = counts.get(found, 0) + 1
        most_left = max(most_left, len(temporaries(folder)))
        if found not in ("A", "B"):
            bad.append("round %d: %s, beside it %s" % (n + 1, found, temporaries(folder)))
    print("after %d kills: %s; at most %d other file(s) beside it" %
          (rounds, ", ".join("%s %d" % kv for kv in sorted(counts.items())), most_left))
    for line in bad:
        print(line)
    if subprocess.run(save).returncode != 0:
        bad.append("the save after the kills failed")
    left = temporaries(folder)
    if left:
        bad.append("left after the next save: %s" % left)
        print(bad[-1])
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
