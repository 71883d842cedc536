#!/usr/bin/env python3
"""Compressed patcher text against an independent writer and reader.

The data is the byte count in decimal, "." and the characters of
".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" carrying
six bits each, least significant bit first, of the text compressed in the
zlib format. The full form is "<pre><code>", the begin line, the data in
lines of 60 characters, the end line and "</code></pre>", each line ended
by a carriage return alone.

Usage: packedtext_crosscheck.py TOOL   (TOOL: compress|headless|decompress|unheadless)
"""

import json
import random
import subprocess
import sys
import zlib

ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
BEGIN = "-" * 10 + "begin_qor5_patcher" + "-" * 10
END = "-" * 11 + "end_qor5_patcher" + "-" * 11


VALUE = {c: i for i, c in enumerate(ALPHABET)}


def encode(data):
    """Bit k of the stream is bit k % 8 of byte k // 8; six bits a character."""
    chars, acc, bits = [], 0, 0
    for byte in data:
        acc |= byte << bits
        bits += 8
        while bits >= 6:
            chars.append(ALPHABET[acc & 63])
            acc >>= 6
            bits -= 6
    if bits:
        chars.append(ALPHABET[acc & 63])
    return "%d.%s" % (len(data), "".join(chars))


def decode(text):
    count, _, chars = text.partition(".")
    n = int(count)
    out, acc, bits = bytearray(), 0, 0
    for c in chars:
        acc |= VALUE[c] << bits
        bits += 6
        if bits >= 8:
            out.append(acc & 255)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 255)
    return bytes(out[:n]).ljust(n, b"\0")


def full_form(data, newline="\r"):
    lines = [data[i:i + 60] for i in range(0, len(data), 60)]
    return newline.join(["<pre><code>", BEGIN] + lines + [END, "</code></pre>", ""])


def parse_full_form(text):
    """The data of a full form, checking its layout strictly."""
    if "\n" in text:
        raise ValueError("line feed in the text")
    lines = text.split("\r")
    if lines[-1] != "":
        raise ValueError("last line not ended by a carriage return")
    lines = lines[:-1]
    if lines[:2] != ["<pre><code>", BEGIN] or lines[-2:] != [END, "</code></pre>"]:
        raise ValueError("bad frame: %r" % lines[:2] + lines[-2:])
    data = lines[2:-2]
    if not data or any(len(l) != 60 for l in data[:-1]) or not 1 <= len(data[-1]) <= 60:
        raise ValueError("data lines not of 60 characters")
    return "".join(data)


def run(tool, mode, data):
    p = subprocess.run([tool, mode], input=data, stdout=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout


def patcher_json(boxes, seed):
    rng = random.Random(seed)
    return json.dumps({"patcher": {"fileversion": 1, "boxes": [
        {"box": {"id": "obj-%d" % i, "qorclass": rng.choice(["newobj", "message", "comment"]),
                 "text": "metro %d" % rng.randrange(1000), "numinlets": 2, "numoutlets": 1,
                 "patching_rect": [rng.random() * 800, rng.random() * 600, 58.0, 22.0]}}
        for i in range(boxes)]}}, indent="\t").encode()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    tool = sys.argv[1]
    results = []

    def check(name, ok, detail=""):
        results.append(ok)
        print("%s: %s%s" % ("ok" if ok else "FAILED", name, "" if ok else " -- " + detail))

    # The independent side agrees with the documented encodings.
    check("python encodes abc", encode(b"abc") == "3.gI1X", encode(b"abc"))
    check("python encodes a", encode(b"a") == "1.gA", encode(b"a"))
    check("python empty zlib stream", encode(zlib.compress(b"", 9)) == "8.3o8......D.")

    texts = {
        "empty": b"",
        "abc": b"abc",
        "small dictionary": b'{\n\t"a" : 1,\n\t"b" : [ 1, 2.5, "three" ]\n}\n',
        "utf-8": '{ "text" : "gr\u00fc\u00dfe \u2192 \U0001F3B5" }'.encode(),
        "patcher": patcher_json(40, 1),
        "large patcher": patcher_json(3000, 2),
        "binary": bytes(random.Random(3).randrange(256) for _ in range(5000)),
    }

    for name, text in texts.items():
        # Written by Qor, read here.
        rc, out = run(tool, "compress", text)
        try:
            data = parse_full_form(out.decode("ascii"))
            block = decode(data)
            ok = rc == 0 and block[:2] == b"\x78\xda" and zlib.decompress(block) == text
            check("qor writes, python reads: " + name, ok, "rc %d" % rc)
        except Exception as e:  # noqa: BLE001 - report and go on
            check("qor writes, python reads: " + name, False, repr(e))
        rc, out = run(tool, "headless", text)
        try:
            ok = rc == 0 and zlib.decompress(decode(out.decode("ascii"))) == text
            check("qor writes headless, python reads: " + name, ok, "rc %d" % rc)
        except Exception as e:  # noqa: BLE001
            check("qor writes headless, python reads: " + name, False, repr(e))

        # Written here, read by Qor: level 9, other levels and line layouts.
        for level in (9, 1):
            data = encode(zlib.compress(text, level))
            for layout, form in (
                    ("CR", full_form(data)),
                    ("LF in a mail", "Here it is:\n\n" + full_form(data, "\n") + "\nCheers\n"),
                    ("CRLF in markup", "<div>" + full_form(data, "\r\n") + "</div>")):
                rc, out = run(tool, "decompress", form.encode("ascii"))
                check("python writes (level %d, %s), qor reads: %s" % (level, layout, name),
                      rc == 0 and out == text, "rc %d, %d bytes" % (rc, len(out)))
        rc, out = run(tool, "unheadless", encode(zlib.compress(text, 9)).encode("ascii"))
        check("python writes headless, qor reads: " + name, rc == 0 and out == text, "rc %d" % rc)

    # Not compressed patcher text.
    rc, _ = run(tool, "decompress", b'{ "plain" : "json" }')
    check("plain JSON is refused", rc == 1, "rc %d" % rc)

    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
