#!/usr/bin/env python3
"""midiparse against mido's parser on random streams.

Usage: midiparse_check.py MIDIPARSE_TOOL

Streams of channel messages, with running status and real-time bytes mixed
in anywhere, go through the tool; the same messages in full go through
mido.Parser; the channel messages each reports must agree. Exits 77 (skipped) without mido.
"""
import random
import subprocess
import sys

try:
    import mido
except ImportError:
    print("mido is not installed: skipped")
    sys.exit(77)

REALTIME = [0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF]
LENGTHS = {0x80: 2, 0x90: 2, 0xA0: 2, 0xB0: 2, 0xC0: 1, 0xD0: 1, 0xE0: 2}


def stream(rng, count):
    """The bytes midiparse gets (running status, real-time bytes anywhere)
    and the same messages written out in full for mido's parser, which
    takes neither."""
    out, full, status = [], [], None
    for _ in range(count):
        kind = rng.choice(list(LENGTHS))
        new = kind | rng.randrange(16)
        if status != new or rng.random() < 0.3:
            out.append(new)
        status = new
        full.append(new)
        for _ in range(LENGTHS[kind]):
            d = rng.randrange(128)
            out.append(d)
            full.append(d)
    for _ in range(rng.randrange(len(out) // 4 + 1)):
        out.insert(rng.randrange(len(out) + 1), rng.choice(REALTIME))
    return bytes(out), bytes(full)


def expected(data):
    """What midiparse reports for each channel message mido finds."""
    lines = []
    parser = mido.Parser()
    parser.feed(data)
    for m in parser:
        if not hasattr(m, "channel"):
            continue
        lines.append("channel %d" % (m.channel + 1))
        t = m.type
        if t == "note_on":
            lines.append("note %d %d" % (m.note, m.velocity))
        elif t == "note_off":
            lines.append("note %d 0" % m.note)
        elif t == "polytouch":
            lines.append("poly %d %d" % (m.note, m.value))
        elif t == "control_change":
            lines.append("control %d %d" % (m.control, m.value))
        elif t == "program_change":
            lines.append("program %d" % m.program)
        elif t == "aftertouch":
            lines.append("aftertouch %d" % m.value)
        elif t == "pitchwheel":
            lines.append("pitchwheel %d" % ((m.pitch + 8192) >> 7))
    return lines


def main():
    tool = sys.argv[1]
    rng = random.Random(37)
    for trial in range(40):
        data, full = stream(rng, rng.randrange(1, 400))
        got = subprocess.run([tool], input=data, capture_output=True, check=True).stdout.decode().split("\n")
        got = [l for l in got if l]
        want = expected(full)
        if got != want:
            for i, (g, w) in enumerate(zip(got + [""] * len(want), want + [""] * len(got))):
                if g != w:
                    print("trial %d, line %d: got %r, mido %r" % (trial, i, g, w))
                    break
            print("bytes:", data.hex())
            return 1
    print("40 random streams agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
