#!/usr/bin/env python3
"""Whether a device is opened, as inotify sees it (IN_OPEN on the device node).

device_opens.py DEVICE COMMAND...  runs COMMAND (its output passed on), then tells whether
                                   anything opened DEVICE meanwhile
device_opens.py DEVICE             prints "watching", then waits up to 60 s for an open
Exit status 0 when DEVICE was opened, 1 when not, 2 when it cannot be watched.
"""
import ctypes
import os
import select
import subprocess
import sys

IN_OPEN = 0x20


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    if fd < 0 or libc.inotify_add_watch(fd, sys.argv[1].encode(), IN_OPEN) < 0:
        return 2
    if len(sys.argv) > 2:
        done = subprocess.run(sys.argv[2:], capture_output=True, text=True)
        print(done.stdout, end="")
        wait = 0.5
    else:
        print("watching", flush=True)
        wait = 60
    return 0 if select.select([fd], [], [], wait)[0] else 1


if __name__ == "__main__":
    sys.exit(main())
