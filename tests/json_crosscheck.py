#!/usr/bin/env python3
"""The JSON reader and writer against Python's json module.

Usage: json_crosscheck.py TOOL  (TOOL is the json_crosscheck_tool program)

- JSON that Python writes (in several styles) is read by the reader into the
  values the mapping gives: objects to dictionaries in key order, arrays to
  atom arrays, whole numbers to longs, other numbers to floats, keys to
  symbols, strings to string objects or the special atoms, and true, false
  and null to no value.
- JSON that the writer writes is read by Python's json module, strictly, as
  the same content.
- Bad input fails with a clear error.
"""
import json
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

TOOL = sys.argv[1] if len(sys.argv) > 1 else None
TMP = tempfile.mkdtemp(prefix="json_crosscheck_")
passed = 0
failed = 0


def check(ok, what):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print("FAIL:", what)


def run(cmd, data):
    path = os.path.join(TMP, "input")
    with open(path, "wb") as f:
        f.write(data)
    out = subprocess.run([TOOL, cmd, path], stdout=subprocess.PIPE, check=True).stdout
    return out


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---- The line format of the tool ------------------------------------------------

def hexof(b):
    return b.hex() if b else "-"


def unhex(h):
    return b"" if h == "-" else bytes.fromhex(h)


def parse_dump(lines):
    """The value of a dump, as tagged tuples."""
    it = iter(lines)

    def value():
        parts = next(it).split(" ")
        tag = parts[0]
        if tag == "D":
            items = []
            for _ in range(int(parts[1])):
                k = next(it).split(" ")
                assert k[0] == "K"
                items.append((unhex(k[1]).decode("utf-8"), value()))
            return ("D", items)
        if tag == "A":
            return ("A", [value() for _ in range(int(parts[1]))])
        if tag == "L":
            return ("L", int(parts[1]))
        if tag == "F":
            return ("F", float(parts[1]))
        if tag in ("S", "Y", "DOLLSYM"):
            return (tag, unhex(parts[1]).decode("utf-8"))
        if tag == "DOLLAR":
            return ("DOLLAR", int(parts[1]))
        return (tag,)

    return value()


def same(a, b):
    """Tagged values equal; floats within one single-precision step."""
    if a[0] != b[0]:
        return False
    if a[0] == "F":
        x, y = a[1], b[1]
        return x == y or abs(x - y) <= abs(x) * 1.2e-7
    if a[0] == "D":
        return len(a[1]) == len(b[1]) and all(
            ka == kb and same(va, vb) for (ka, va), (kb, vb) in zip(a[1], b[1]))
    if a[0] == "A":
        return len(a[1]) == len(b[1]) and all(same(x, y) for x, y in zip(a[1], b[1]))
    return a == b


def dump_of(v):
    """The tool's line format of a tagged value (for the writer)."""
    tag = v[0]
    if tag == "D":
        out = ["D %d" % len(v[1])]
        for k, x in v[1]:
            out.append("K " + hexof(k.encode("utf-8")))
            out.extend(dump_of(x))
        return out
    if tag == "A":
        out = ["A %d" % len(v[1])]
        for x in v[1]:
            out.extend(dump_of(x))
        return out
    if tag == "L":
        return ["L %d" % v[1]]
    if tag == "F":
        return ["F %r" % v[1]]
    if tag in ("S", "Y", "DOLLSYM"):
        return ["%s %s" % (tag, hexof(v[1].encode("utf-8") if isinstance(v[1], str) else v[1]))]
    if tag == "DOLLAR":
        return ["DOLLAR %d" % v[1]]
    return [tag]


# ---- Documents ---------------------------------------------------------------------

SPECIAL = [";", ",", "$1", "$9", "$1x", "$10", "$12", "$", "$0", "$a", ";;"]
PIECES = ["a", "Z", " ", "box", "\u00e9", "\u20ac", "\U0001F600", "\t", "\n", "\r", "\b", "\f",
          "\x01", "\x1f", "\x7f", "\"", "\\", "/", "{", "}", "[", "]", ":", ",", "0", "\u00a0", "$", ";"]


def random_text(rnd, allow_special=True):
    if allow_special and rnd.random() < 0.15:
        return rnd.choice(SPECIAL)
    return "".join(rnd.choice(PIECES) for _ in range(rnd.randint(0, 8)))


def random_value(rnd, depth):
    r = rnd.random()
    if depth < 4 and r < 0.15:
        return random_dict(rnd, depth + 1)
    if depth < 4 and r < 0.30:
        return [random_value(rnd, depth + 1) for _ in range(rnd.randint(0, 6))]
    if r < 0.45:
        return rnd.randint(-2 ** 31, 2 ** 31 - 1) if rnd.random() < 0.3 else rnd.randint(-1000, 1000)
    if r < 0.60:
        kind = rnd.random()
        if kind < 0.3:
            return rnd.randint(-100000, 100000) / 8.0
        if kind < 0.6:
            return rnd.uniform(-1e6, 1e6)
        return rnd.choice([0.0, -0.0, 1e-5, 3.5e20, -2.5e-20, 1e30, 0.1])
    if r < 0.68:
        return rnd.choice([True, False, None])
    return random_text(rnd)


def random_dict(rnd, depth):
    d = {}
    for _ in range(rnd.randint(0, 7)):
        k = random_text(rnd)
        if "\x00" in k:
            continue
        d[k] = random_value(rnd, depth)
    return d


def escaped(s, ensure_ascii):
    """Whether Python writes s with a \\u escape."""
    t = json.dumps(s, ensure_ascii=ensure_ascii)
    i = 0
    while i < len(t):
        if t[i] == "\\":
            if t[i + 1] == "u":
                return True
            i += 2
        else:
            i += 1
    return False


def expect_read(v, ensure_ascii, in_array=False):
    """The tagged value the reader should make of v (None: no element)."""
    if isinstance(v, bool) or v is None:
        return None if in_array else ("N",)
    if isinstance(v, dict):
        return ("D", [(k, expect_read(x, ensure_ascii)) for k, x in v.items()])
    if isinstance(v, list):
        items = [expect_read(x, ensure_ascii, True) for x in v]
        return ("A", [x for x in items if x is not None])
    if isinstance(v, int):
        return ("L", v)
    if isinstance(v, float):
        return ("F", f32(v))
    s = v
    if not escaped(s, ensure_ascii):
        if s == ";":
            return ("SEMI",)
        if s == ",":
            return ("COMMA",)
        if len(s) >= 2 and s[0] == "$" and "1" <= s[1] <= "9":
            if len(s) == 2:
                return ("DOLLAR", int(s[1]))
            if not ("1" <= s[2] <= "9"):
                return ("DOLLSYM", s[1:])
    return ("S", s)


STYLES = [
    dict(),
    dict(ensure_ascii=False),
    dict(indent=2),
    dict(indent="\t", ensure_ascii=False),
    dict(separators=(",", ":")),
]


def read_value(text_bytes):
    out = run("read", text_bytes).decode("utf-8").splitlines()
    if not out or out[0] != "OK":
        return None, (out[0] if out else "no output")
    return parse_dump(out[1:]), None


def check_python_to_reader(rnd):
    for n in range(60):
        doc = random_dict(rnd, 0) if n % 3 else [random_value(rnd, 1) for _ in range(rnd.randint(0, 8))]
        for style in STYLES:
            text = json.dumps(doc, **style)
            got, err = read_value(text.encode("utf-8"))
            expect = expect_read(doc, style.get("ensure_ascii", True))
            check(got is not None and same(got, expect),
                  "python %r -> reader: %s\n  got %r\n  expected %r" % (style, text[:200], got or err, expect))


def check_key_order():
    keys = ["zeta", "alpha", "mid", "beta", "\u00e9t\u00e9", "1", "", "$1", ";"]
    doc = {k: i for i, k in enumerate(keys)}
    got, err = read_value(json.dumps(doc).encode())
    check(got is not None and [k for k, _ in got[1]] == keys, "key order kept by the reader: %r" % (got or err,))
    value = ("D", [(k, ("L", i)) for i, k in enumerate(keys)])
    out = run("write", "\n".join(dump_of(value)).encode()).decode("utf-8")
    pairs = json.loads(out, object_pairs_hook=lambda p: p)
    check([k for k, _ in pairs] == keys, "key order kept by the writer: %r" % (pairs,))


# ---- The writer to Python -------------------------------------------------------

def random_atom_value(rnd, depth):
    """A tagged value for the writer, and what Python should read of it."""
    r = rnd.random()
    if depth < 4 and r < 0.15:
        v, p = random_atom_dict(rnd, depth + 1)
        return v, p
    if depth < 4 and r < 0.30:
        pairs = [random_atom_value(rnd, depth + 1) for _ in range(rnd.randint(0, 6))]
        return ("A", [v for v, _ in pairs]), [p for _, p in pairs]
    if r < 0.42:
        n = rnd.randint(-2 ** 31, 2 ** 31 - 1)
        return ("L", n), n
    if r < 0.55:
        f = f32(rnd.choice([rnd.uniform(-1e7, 1e7), rnd.uniform(-1, 1), rnd.randint(-50, 50) / 4.0,
                            1e-7, 3.4e38, -1.17e-38, 0.0]))
        return ("F", f), float("%.6f" % f)
    if r < 0.60:
        return ("N",), None
    if r < 0.65:
        kind = rnd.randint(0, 3)
        if kind == 0:
            return ("SEMI",), ";"
        if kind == 1:
            return ("COMMA",), ","
        if kind == 2:
            n = rnd.randint(1, 9)
            return ("DOLLAR", n), "$%d" % n
        s = random_text(rnd, False) or "x"
        return ("DOLLSYM", s), "$" + s
    s = random_text(rnd)
    return (rnd.choice("SY"), s), s


def random_atom_dict(rnd, depth):
    items, py = [], {}
    for _ in range(rnd.randint(0, 7)):
        k = random_text(rnd)
        if "\x00" in k or k in py:
            continue
        v, p = random_atom_value(rnd, depth)
        items.append((k, v))
        py[k] = p
    return ("D", items), py


def strict_loads(b):
    """Python's reading of b as strict JSON: UTF-8, no NaN or Infinity, no
    repeated keys."""
    text = b.decode("utf-8")

    def no_constants(name):
        raise ValueError("not JSON: " + name)

    def unique(pairs):
        if len({k for k, _ in pairs}) != len(pairs):
            raise ValueError("repeated key")
        return dict(pairs)

    return json.loads(text, parse_constant=no_constants, object_pairs_hook=unique)


def check_writer_to_python(rnd):
    for n in range(80):
        value, expect = random_atom_dict(rnd, 0)
        if n % 4 == 0:
            pairs = [random_atom_value(rnd, 1) for _ in range(rnd.randint(0, 6))]
            value, expect = ("A", [v for v, _ in pairs]), [p for _, p in pairs]
        out = run("write", "\n".join(dump_of(value)).encode())
        try:
            got = strict_loads(out)
        except ValueError as e:
            check(False, "writer output is not JSON (%s): %r" % (e, out[:300]))
            continue
        check(got == expect and list(json.dumps(got)) == list(json.dumps(expect)),
              "writer -> python\n  got %r\n  expected %r\n  text %r" % (got, expect, out[:300]))


def replaced(b):
    """Text of bytes as the writer makes it: each byte outside a valid UTF-8
    sequence becomes U+FFFD."""
    out, i = [], 0
    while i < len(b):
        c = b[i]
        n = 1 if c < 0x80 else 2 if 0xC2 <= c <= 0xDF else 3 if 0xE0 <= c <= 0xEF else 4 if 0xF0 <= c <= 0xF4 else 0
        try:
            if not n:
                raise UnicodeDecodeError("utf-8", b, i, i + 1, "lead")
            out.append(b[i:i + n].decode("utf-8"))
            i += n
        except UnicodeDecodeError:
            out.append("\ufffd")
            i += 1
    return "".join(out)


def check_writer_special_values(rnd):
    # Control characters, DEL and bytes that are not UTF-8 still give JSON.
    samples = [bytes(range(1, 0x20)), b"\x7f", b"a\xffb", b"\xc3", b"\xe2\x82", b"\xed\xa0\x80",
               b"\xf4\x90\x80\x80", b"\xc0\xaf", "\u00e9\U0001F600".encode()]
    for _ in range(40):
        samples.append(bytes(rnd.randint(1, 255) for _ in range(rnd.randint(1, 12))))
    for b in samples:
        dump = "D 2\nK %s\nS %s\nK 6b\nY %s" % (hexof(b), hexof(b), hexof(b))
        out = run("write", dump.encode())
        try:
            got = strict_loads(out)
        except ValueError as e:
            check(False, "writer output is not JSON (%s) for %r: %r" % (e, b, out))
            continue
        t = replaced(b)
        check(got == {t: t, "k": t}, "writer text of %r: %r, expected %r" % (b, got, t))
    # Floats out of range become 0.
    for f in ["inf", "-inf", "nan"]:
        out = run("write", ("A 1\nF %s" % f).encode())
        check(strict_loads(out) == [0.0], "writer of %s: %r" % (f, out))


def check_roundtrip(rnd):
    """Python text -> reader -> writer -> Python: the same content, with the
    mapping's changes (no value for true, false and null; single precision)."""
    for _ in range(40):
        doc = random_dict(rnd, 0)
        text = json.dumps(doc, ensure_ascii=False)
        out = run("roundtrip", text.encode("utf-8"))
        if out.startswith(b"ERR"):
            check(False, "roundtrip read failed: %r" % out)
            continue
        got = strict_loads(out)
        check(got == python_after_roundtrip(doc), "roundtrip of %s\n  got %r" % (text[:200], got))


def python_after_roundtrip(v, in_array=False):
    if isinstance(v, bool) or v is None:
        return None
    if isinstance(v, dict):
        return {k: python_after_roundtrip(x) for k, x in v.items()}
    if isinstance(v, list):
        return [python_after_roundtrip(x, True) for x in v if not (isinstance(x, bool) or x is None)]
    if isinstance(v, float):
        return float("%.6f" % f32(v))
    return v


# ---- Bad input ----------------------------------------------------------------------

def check_bad_input(rnd):
    cases = [
        (b"", "unexpected end of text"),
        (b'{"a": 1', "unexpected end of text"),
        (b'{"a": [1, 2', "unexpected end of text"),
        (b'[{"a": 1]', "']' character unexpected"),
        (b'{"a": [1}', "'}' character unexpected"),
        (b'[1]]', "']' character unexpected"),
        (b'{"a": 1}}', "'}' character unexpected"),
        (json.dumps([2 ** 31]).encode(), "number out of range"),
        (json.dumps({"big": -2 ** 31 - 1}).encode(), "number out of range"),
        (json.dumps([10 ** 30]).encode(), "number out of range"),
        (b"[1e39]", "number out of range"),
        (b'["a\xffb"]', "invalid UTF-8 in string"),
        (b'{"\xc3(": 1}', "invalid UTF-8 in string"),
        (b'["\xed\xa0\x80"]', "invalid UTF-8 in string"),
        (json.dumps(["\ud800"]).encode(), "unpaired surrogate in unicode escape"),
        (json.dumps(["\udc00x"]).encode(), "unpaired surrogate in unicode escape"),
        (json.dumps(["a\x00b"]).encode(), "unicode escape of the NUL character"),
    ]
    for text, fragment in cases:
        out = run("read", text).decode("utf-8", "replace")
        check(out.startswith("ERR ") and fragment in out, "bad input %r: %r" % (text, out))
    # Every proper prefix of a document fails.
    doc = random_dict(random.Random(7), 0)
    doc["boxes"] = [{"box": {"id": "obj-%d" % i, "rect": [1.5, 2, -3e5], "on": True}} for i in range(3)]
    text = json.dumps(doc, indent="\t").encode()
    out = run("prefixes", text).decode().strip()
    check(out == "0", "prefixes of a %d-byte document that parsed: %s" % (len(text), out))
    # A surrogate pair is one character.
    got, err = read_value(json.dumps(["\U0001F600"]).encode())
    check(got == ("A", [("S", "\U0001F600")]), "surrogate pair: %r" % (got or err,))


def main():
    if not TOOL:
        print(__doc__)
        return 2
    rnd = random.Random(1234)
    check_python_to_reader(rnd)
    check_key_order()
    check_writer_to_python(rnd)
    check_writer_special_values(rnd)
    check_roundtrip(rnd)
    check_bad_input(rnd)
    print("%d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
