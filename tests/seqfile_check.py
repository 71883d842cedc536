#!/usr/bin/env python3
"""seq's MIDI files against mido and a reader of the bytes.

Usage: seqfile_check.py SEQFILE_TOOL

Files seq writes read in mido and by the struct reader here (format 0,
division 96, 192 ticks a second, sysex chunks, end of track); files mido
makes (a tempo of 1,000,000 us, meta events, running status) read in seq;
a format-1 file is refused. Exits 77 (skipped) without mido.
"""
import os
import struct
import subprocess
import sys
import tempfile

try:
    import mido
except ImportError:
    print("mido is not installed: skipped")
    sys.exit(77)


def expect(ok, what):
    if not ok:
        print("FAILED:", what)
        sys.exit(1)


def varlen(b, i):
    v = 0
    for _ in range(4):
        c = b[i]
        i += 1
        v = (v << 7) | (c & 0x7F)
        if not c & 0x80:
            return v, i
    raise ValueError("variable-length number longer than four bytes")


def struct_read(data):
    """(format, tracks, division, [(delta, bytes)]) of a one-track file."""
    magic, length, fmt, tracks, division = struct.unpack(">4sIHHH", data[:14])
    expect(magic == b"MThd" and length == 6, "header")
    tag, size = struct.unpack(">4sI", data[14:22])
    expect(tag == b"MTrk" and size == len(data) - 22, "track length %d of %d" % (size, len(data) - 22))
    events, i, track = [], 22, data
    while i < len(track):
        delta, i = varlen(track, i)
        status = track[i]
        if status in (0xF0, 0xF7):
            n, j = varlen(track, i + 1)
            events.append((delta, bytes(track[i:j + n])))
            i = j + n
        elif status == 0xFF:
            n, j = varlen(track, i + 2)
            events.append((delta, bytes(track[i:j + n])))
            i = j + n
        else:
            n = 2 if 0xC0 <= status <= 0xDF else 3
            events.append((delta, bytes(track[i:i + n])))
            i += n
    return fmt, tracks, division, events


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        # seq writes.
        text = os.path.join(tmp, "take.txt")
        with open(text, "w") as f:
            f.write("0 144 60 100;\n1000 128 60 0;\n1000 240 1 2 3;\n1000 4 5 247;\n1500 192 7;\n")
        mid = os.path.join(tmp, "take.mid")
        subprocess.run([tool, "tomidi", text, mid], check=True)
        data = open(mid, "rb").read()
        fmt, tracks, division, events = struct_read(data)
        expect((fmt, tracks, division) == (0, 1, 96), "format 0, one track, division 96")
        expect([d for d, _ in events] == [0, 192, 0, 0, 96, 0], "deltas %s" % [d for d, _ in events])
        expect(events[2][1] == bytes([0xF0, 3, 1, 2, 3]) and events[3][1] == bytes([0xF7, 3, 4, 5, 0xF7]),
               "sysex chunks %s" % events[2:4])
        expect(events[-1][1] == bytes([0xFF, 0x2F, 0]), "end of track")
        m = mido.MidiFile(mid)
        expect(m.type == 0 and m.ticks_per_beat == 96, "mido header")
        msgs = [x for x in m.tracks[0]]
        expect(msgs[0].type == "note_on" and msgs[0].note == 60 and msgs[0].velocity == 100, "mido note %s" % msgs[0])
        expect(msgs[1].type == "note_off" and msgs[1].time == 192, "mido note-off %s" % msgs[1])
        expect(msgs[2].type == "sysex", "mido sysex %s" % msgs[2])
        expect(msgs[-1].type == "end_of_track", "mido end")

        # mido writes, seq reads.
        made = mido.MidiFile(type=0, ticks_per_beat=96)
        t = mido.MidiTrack()
        t.append(mido.MetaMessage("track_name", name="take", time=0))
        t.append(mido.MetaMessage("set_tempo", tempo=1000000, time=0))
        t.append(mido.Message("note_on", note=60, velocity=100, time=96))
        t.append(mido.Message("note_on", note=62, velocity=90, time=48))
        t.append(mido.MetaMessage("marker", text="here", time=48))
        t.append(mido.Message("program_change", program=5, time=0))
        t.append(mido.Message("sysex", data=[1, 2, 3, 4, 5], time=96))
        t.append(mido.MetaMessage("end_of_track", time=0))
        made.tracks.append(t)
        path = os.path.join(tmp, "made.mid")
        made.save(path)
        got = subprocess.run([tool, "totext", path], capture_output=True, check=True).stdout.decode()
        want = "1000 144 60 100;\n1500 144 62 90;\n2000 192 5;\n3000 240 1 2 3;\n3000 4 5 247;\n"
        expect(got == want, "seq read mido's file as %r" % got)

        two = mido.MidiFile(type=1, ticks_per_beat=96)
        two.tracks.append(mido.MidiTrack([mido.MetaMessage("end_of_track", time=0)]))
        two.tracks.append(mido.MidiTrack([mido.MetaMessage("end_of_track", time=0)]))
        path = os.path.join(tmp, "two.mid")
        two.save(path)
        got = subprocess.run([tool, "totext", path], capture_output=True, check=True).stdout.decode()
        expect("sorry, I take single-track files only" in got, "format 1 refused: %r" % got)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
