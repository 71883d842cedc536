#!/usr/bin/env python3
"""Sound-file headers written by sound_tool read back in Python's wave, aifc
and sunau modules (where they know the format) and in sox; 80-bit rates
against a reference computed here; sound_tool info on files made by sox and
by Python. Usage: sound_check.py SOUND_TOOL"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import warnings

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import aifc
    import sunau
import wave

failures = []
checks = [0]


def check(ok, what):
    checks[0] += 1
    if not ok:
        failures.append(what)
        print("FAIL: " + what)


def run(*args):
    return subprocess.run([str(a) for a in args], capture_output=True, text=True)


def sox_info(path):
    """Channels, rate, samples and bits per sample as sox --i reports them."""
    values = []
    for flag in ("-c", "-r", "-s", "-b"):
        r = run("sox", "--i", flag, path)
        if r.returncode:
            return None
        values.append(int(float(r.stdout.split()[0])))
    return tuple(values)


def python_info(module, path):
    opener = {"wave": wave.open, "aifc": aifc.open, "sunau": sunau.open}[module]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        f = opener(path, "rb")
        try:
            return (f.getnchannels(), f.getframerate(), f.getnframes(), f.getsampwidth())
        finally:
            f.close()


def tool_info(tool, path, *extra):
    r = run(tool, "info", path, *extra)
    if r.returncode:
        return None
    return {k: v for k, v in (line.split(" ", 1) for line in r.stdout.splitlines())}


def reference80(n):
    if n == 0:
        return bytes(10)
    e = n.bit_length() - 1
    return struct.pack(">HQ", 16383 + e, n << (63 - e))


def header_checks(tool, work):
    # (name, type, channels, bytes per sample, rate, compression, python module, its sample width
    # (decoded for mu-law and A-law), sox bits)
    rows = [
        ("aiff", "AIFF", 2, 2, 44100, "NONE", "aifc", 2, 16),
        ("aiff24", "AIFF", 1, 3, 96000, "NONE", "aifc", 3, 24),
        ("aifc-ulaw", "AIFF", 1, 1, 8000, "ULAW", "aifc", 2, None),
        ("aifc-alaw", "AIFF", 2, 1, 8000, "ALAW", "aifc", 2, None),
        ("aifc-fl32", "AIFF", 2, 4, 48000, "FL32", None, None, 32),
        ("aifc-fl64", "AIFF", 1, 8, 48000, "FL64", None, None, 64),
        ("wave-mono", "WAVE", 1, 2, 22050, "NONE", "wave", 2, 16),
        ("wave-stereo", "WAVE", 2, 2, 44100, "NONE", "wave", 2, 16),
        ("wave-8bit", "WAVE", 1, 1, 11025, "NONE", "wave", 1, 8),
        ("wave-6ch", "WAVE", 6, 2, 48000, "NONE", None, None, 16),
        ("wave-6ch-24", "WAVE", 6, 3, 48000, "NONE", None, None, 24),
        ("wave-float", "WAVE", 2, 4, 44100, "FL32", None, None, 32),
        ("wave-float-6ch", "WAVE", 6, 4, 44100, "FL32", None, None, 32),
        ("au", "ULAW", 2, 2, 44100, "NONE", "sunau", 2, 16),
        ("au-ulaw", "ULAW", 1, 1, 8000, "ULAW", "sunau", 2, 8),
        ("au-alaw", "ULAW", 1, 1, 8000, "ALAW", "sunau", 2, 8),
        ("au-float", "ULAW", 1, 4, 44100, "FL32", None, None, 32),
    ]
    for name, ftype, ch, bps, rate, comp, module, width, bits in rows:
        path = os.path.join(work, name)
        frames = 1000
        length = frames * ch * bps
        r = run(tool, "header", ftype, length, ch, bps, rate, comp, path)
        check(r.returncode == 0, "%s: header written: %s" % (name, r.stderr))
        if r.returncode:
            continue
        if module:
            try:
                got = python_info(module, path)
            except Exception as e:  # any refusal of the module is a failure
                got = repr(e)
            check(got == (ch, rate, frames, width), "%s: %s reads %r" % (name, module, got))
        if bits:
            got = sox_info(path)
            check(got == (ch, rate, frames, bits), "%s: sox reads %r" % (name, got))
        info = tool_info(tool, path)
        # 8-bit linear WAVE samples are unsigned.
        read_comp = "UNSN" if (ftype, bps, comp) == ("WAVE", 1, "NONE") else comp
        check(info is not None and int(info["channels"]) == ch and int(info["rate"]) == rate and
              int(info["frames"]) == frames and int(info["bytes"]) == bps and info["compression"] == read_comp,
              "%s: info reads %r" % (name, info))

    # The published extensible layout: fmt chunk of 40 bytes, the sub-format GUID at its offset 24.
    with open(os.path.join(work, "wave-6ch"), "rb") as f:
        head = f.read(68)
    check(struct.unpack("<I", head[16:20])[0] == 40 and struct.unpack("<H", head[20:22])[0] == 0xFFFE and
          struct.unpack("<HHI", head[36:44]) == (22, 16, 63) and
          head[44:60] == bytes.fromhex("0100000000001000800000aa00389b71") and head[60:64] == b"data",
          "wave-6ch: extensible layout %s" % head.hex())
    with open(os.path.join(work, "aiff"), "rb") as f:
        head = f.read(54)
    check(head[28:38] == bytes.fromhex("400eac44000000000000"), "44,100 Hz as 80 bits: %s" % head[28:38].hex())


def rate_checks(tool, work):
    out = os.path.join(work, "rates.bin")
    last = 1 << 20
    r = run(tool, "rates", 0, last, out)
    check(r.returncode == 0, "rates read back through both readers: " + r.stderr)
    with open(out, "rb") as f:
        data = f.read()
    expected = b"".join(reference80(n) for n in range(last + 1))
    wrong = [n for n in range(last + 1) if data[10 * n:10 * n + 10] != expected[10 * n:10 * n + 10]] \
        if data != expected else []
    check(data == expected, "80-bit rates differ from the reference at %r" % wrong[:10])


def chunk(cid, body, fmt=">"):
    pad = b"\0" if len(body) % 2 else b""
    return cid + struct.pack(fmt + "I", len(body)) + body + pad


def file_checks(tool, work):
    def path(name):
        return os.path.join(work, name)

    def info_matches(name, expect, *extra):
        info = tool_info(tool, path(name), *extra)
        got = None if info is None else {k: info.get(k) for k in expect}
        check(got == {k: str(v) for k, v in expect.items()}, "%s: info %r, expected %r" % (name, got, expect))

    # Made by sox.
    made = [("sox16.wav", ["-b", "16"], 2), ("sox8.wav", ["-b", "8", "-e", "unsigned-integer"], 1),
            ("sox.aiff", ["-b", "16"], 2), ("sox.au", ["-b", "16"], 2)]
    for name, opts, width in made:
        r = run("sox", "-n", "-r", 32000, "-c", 2, *opts, path(name), "synth", 0.0625, "sine", 440)
        check(r.returncode == 0, "sox makes %s: %s" % (name, r.stderr))
    comp8 = "UNSN"
    info_matches("sox16.wav", {"rate": 32000, "channels": 2, "bytes": 2, "frames": 2000, "compression": "NONE",
                               "bigendian": 0, "framesize": 4, "offset": data_offset_wave(path("sox16.wav"))})
    info_matches("sox8.wav", {"rate": 32000, "channels": 2, "bytes": 1, "frames": 2000, "compression": comp8})
    info_matches("sox.aiff", {"rate": 32000, "channels": 2, "bytes": 2, "frames": 2000, "compression": "NONE",
                              "bigendian": 1})
    info_matches("sox.au", {"rate": 32000, "channels": 2, "bytes": 2, "frames": 2000, "bigendian": 1})

    # Made by Python.
    with wave.open(path("py.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(16000)
        w.writeframes(b"\1\0" * 777)
    info_matches("py.wav", {"rate": 16000, "channels": 1, "frames": 777, "length": 1554})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        a = aifc.open(path("py.aifc"), "wb")
        a.setnchannels(2)
        a.setsampwidth(2)
        a.setframerate(44100)
        a.setcomptype(b"sowt", b"")
        a.writeframes(b"\1\2" * 2 * 300)
        a.close()
    info_matches("py.aifc", {"rate": 44100, "channels": 2, "bytes": 2, "frames": 300, "compression": "NONE",
                             "bigendian": 0})

    # AU whose data size is unknown: up to the end of the file.
    with open(path("sox.au"), "rb") as f:
        au = bytearray(f.read())
    au[8:12] = b"\xff\xff\xff\xff"
    au += b"\0" * 100
    with open(path("open.au"), "wb") as f:
        f.write(au)
    offset = struct.unpack(">I", au[4:8])[0]
    info_matches("open.au", {"length": len(au) - offset, "offset": offset})

    # An SSND chunk of odd size, the COMM chunk after its pad byte.
    comm = struct.pack(">hIh", 1, 301, 8) + bytes.fromhex("400bfa00000000000000")
    ssnd = struct.pack(">II", 0, 0) + b"\x10" * 301
    body = b"AIFF" + chunk(b"SSND", ssnd) + chunk(b"COMM", comm)
    with open(path("odd.aiff"), "wb") as f:
        f.write(b"FORM" + struct.pack(">I", len(body)) + body)
    info_matches("odd.aiff", {"rate": 8000, "frames": 301, "length": 301, "offset": 28})
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        check(python_info("aifc", path("odd.aiff")) == (1, 8000, 301, 1), "odd.aiff: aifc reads it too")

    # A "fmt " chunk of 48 bytes is refused.
    fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16) + bytes(32)
    body = b"WAVE" + chunk(b"fmt ", fmt, "<") + chunk(b"data", bytes(100), "<")
    with open(path("fmt48.wav"), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
    check(tool_info(tool, path("fmt48.wav")) is None, "fmt48.wav: refused")

    # Sound Designer II: the whole file, with the defaults.
    with open(path("plain.sd2"), "wb") as f:
        f.write(bytes(4410))
    info_matches("plain.sd2", {"rate": 44100, "channels": 1, "bytes": 2, "frames": 2205, "offset": 0}, "Sd2f")


def data_offset_wave(p):
    with open(p, "rb") as f:
        data = f.read()
    pos = 12
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if cid == b"data":
            return pos + 8
        pos += 8 + size + (size & 1)
    return None


def main():
    tool = sys.argv[1]
    if not shutil.which("sox"):
        print("FAIL: sox is missing (Debian package sox)")
        return 1
    with tempfile.TemporaryDirectory(prefix="qor_sound_check_") as work:
        header_checks(tool, work)
        rate_checks(tool, work)
        file_checks(tool, work)
    print("sound checks: %d passed, %d failed" % (checks[0] - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
