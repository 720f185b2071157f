#!/usr/bin/python3
# Listens on the accessibility bus as a screen reader does, for scripts/bench-window.sh reader:
# it asks for the events a screen reader takes (so that the window's bridge sends them) and,
# for each, reads the name and role of the control it comes from. On SIGTERM it prints how
# many events came, the most frequent kinds first.
import signal

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

KINDS = [
    "object:state-changed", "object:property-change", "object:text-changed",
    "object:children-changed", "object:value-changed", "object:selection-changed",
    "object:text-caret-moved", "object:active-descendant-changed", "window:", "focus:",
]
counts = {}


def on_event(event):
    counts[event.type] = counts.get(event.type, 0) + 1
    try:
        event.source.get_name()
        event.source.get_role()
    except GLib.Error:
        pass  # the control is gone


def stop(*_):
    top = sorted(counts.items(), key=lambda kv: -kv[1])[:6]
    print("screen reader's events:", sum(counts.values()),
          ", ".join(f"{kind} {n}" for kind, n in top), flush=True)
    Atspi.event_quit()


listener = Atspi.EventListener.new(on_event)
for kind in KINDS:
    listener.register(kind)
signal.signal(signal.SIGTERM, stop)
# Python's signal handler runs only when the interpreter gets control back.
GLib.timeout_add(200, lambda: True)
print("screen reader's listener registered", flush=True)
Atspi.event_main()
