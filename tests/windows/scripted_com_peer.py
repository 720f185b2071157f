#!/usr/bin/env python3
"""The controller's side of a Windows COM port under Wine.

Makes a pseudo-terminal, which scripts/test-winserial.sh makes a COM port of Wine's, and takes
orders from the test over a TCP connection on 127.0.0.1, one line each way:

  RESET                 the slave as another program may leave it: 9600 baud, two stop bits,
                        cooked, RTS/CTS and XON/XOFF on
  ATTR                  the slave's settings: speed=2400 csize=8 parenb=0 cstopb=0 crtscts=0
                        ixon=0 ixoff=0
  SCRIPT STEP...        runs the steps on the master in a thread of its own and answers at
                        once; a step is expect:HEX, collect:N, send:HEX, pause:MS
  WAIT                  waits for the script: DONE HEX-OF-ALL-RECEIVED, or FAIL WHY

The port number it listens on and the slave's path are written as two lines to --port-file.
"""

import argparse
import os
import select
import socket
import termios
import threading
import time


class Peer:
    def __init__(self):
        self.master, self.slave = os.openpty()
        self.slave_path = os.ttyname(self.slave)
        self.pristine = termios.tcgetattr(self.slave)
        self.thread = None
        self.failure = None
        self.received = b""

    def reset(self):
        iflag, oflag, cflag, lflag, _, _, cc = self.pristine
        iflag |= termios.IXON | termios.IXOFF | termios.ICRNL
        cflag |= termios.CSTOPB | termios.CRTSCTS
        lflag |= termios.ICANON | termios.ECHO
        termios.tcsetattr(self.slave, termios.TCSANOW,
                          [iflag, oflag, cflag, lflag, termios.B9600, termios.B9600, cc])

    def attr(self):
        iflag, _, cflag, _, ispeed, ospeed, _ = termios.tcgetattr(self.slave)
        speeds = {getattr(termios, "B%d" % b): b for b in (1200, 2400, 4800, 9600, 19200)}
        sizes = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}
        return "speed=%s ispeed=%s csize=%d parenb=%d cstopb=%d crtscts=%d ixon=%d ixoff=%d" % (
            speeds.get(ospeed, ospeed), speeds.get(ispeed, ispeed),
            sizes[cflag & termios.CSIZE], bool(cflag & termios.PARENB),
            bool(cflag & termios.CSTOPB), bool(cflag & termios.CRTSCTS),
            bool(iflag & termios.IXON), bool(iflag & termios.IXOFF))

    def read_bytes(self, count, timeout):
        got = b""
        deadline = time.monotonic() + timeout
        while len(got) < count:
            left = deadline - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                got += os.read(self.master, count - len(got))
        self.received += got
        return got

    def run(self, steps):
        try:
            for number, step in enumerate(steps, 1):
                kind, _, value = step.partition(":")
                if kind == "expect":
                    want = bytes.fromhex(value)
                    got = self.read_bytes(len(want), 3.0)
                    if got != want:
                        self.failure = "step %d: expected %s, got %s" % (
                            number, want.hex(), got.hex())
                        return
                elif kind == "collect":
                    got = self.read_bytes(int(value), 3.0)
                    if len(got) != int(value):
                        self.failure = "step %d: %d of %s bytes" % (number, len(got), value)
                        return
                elif kind == "send":
                    os.write(self.master, bytes.fromhex(value))
                elif kind == "pause":
                    time.sleep(int(value) / 1000.0)
                else:
                    self.failure = "step %d: unknown step %s" % (number, step)
                    return
        except OSError as error:
            self.failure = "step %d: %s" % (number, error)

    def script(self, steps):
        self.failure = None
        self.received = b""
        self.thread = threading.Thread(target=self.run, args=(steps,))
        self.thread.start()

    def wait(self):
        if self.thread:
            self.thread.join(10)
        if self.failure:
            return "FAIL " + self.failure
        return "DONE " + self.received.hex()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    args = parser.parse_args()

    peer = Peer()
    peer.reset()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(args.port_file + ".tmp", "w") as out:
        out.write("%d\n%s\n" % (server.getsockname()[1], peer.slave_path))
    os.replace(args.port_file + ".tmp", args.port_file)

    while True:
        connection, _ = server.accept()
        with connection, connection.makefile("rw", newline="\n") as control:
            for line in control:
                words = line.split()
                if not words:
                    continue
                order = words[0]
                if order == "RESET":
                    peer.reset()
                    answer = "OK"
                elif order == "ATTR":
                    answer = peer.attr()
                elif order == "SCRIPT":
                    peer.script(words[1:])
                    answer = "OK"
                elif order == "WAIT":
                    answer = peer.wait()
                elif order == "QUIT":
                    return
                else:
                    answer = "FAIL unknown order " + order
                control.write(answer + "\n")
                control.flush()


if __name__ == "__main__":
    main()
