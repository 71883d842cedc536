#!/usr/bin/env python3
"""An independent reader and writer of collective files, checked against the tool.

A collective is big-endian chunks (four-character type, 32-bit size counting
the 8 header bytes): a 16-byte "qv@c" header whose last four bytes are the
directory offset, the entries' bytes back to back, then a "dlst" chunk of one
"dire" chunk per entry. A "dire" holds field chunks: values (12 bytes) and
strings (text, a zero byte, zeros to a multiple of four).

Usage:
  collective_check.py tool TOOL          the tool's collectives against this reader
  collective_check.py app TOOL QOR EXAMPLE
                                         a collective with a main patcher runs headless
  collective_check.py list FILE          a line per entry: name, type, size, flags
  collective_check.py ext QOR BUNDLE     an external in a collective loads only when allowed
"""

import os
import struct
import subprocess
import sys
import tempfile

VALUE_FIELDS = {b"type", b"sz32", b"of32", b"vers", b"rsrc", b"rsid", b"crea", b"cvrs", b"comp", b"cksm", b"flag",
                b"mdat"}
STRING_FIELDS = {b"fnam", b"rnam", b"auth", b"dcpt"}


class FormatError(ValueError):
    pass


def chunks(data, start, end):
    """The (type, data start, data end) of the chunks between start and end."""
    pos = start
    while pos < end:
        if end - pos < 8:
            raise FormatError("chunk header cut at %d" % pos)
        kind, size = struct.unpack_from(">4sI", data, pos)
        if size < 8 or pos + size > end:
            raise FormatError("chunk %r of size %d at %d" % (kind, size, pos))
        yield kind, pos + 8, pos + size
        pos += size


def read(data):
    """The directory offset and the entries (dicts of fields) of a collective."""
    if len(data) < 16:
        raise FormatError("no header")
    kind, size, high, offset = struct.unpack_from(">4sIII", data, 0)
    if size != 16 or high != 0:
        raise FormatError("header %r %d %d" % (kind, size, high))
    dl = list(chunks(data, offset, len(data)))
    if len(dl) != 1 or dl[0][0] != b"dlst" or dl[0][2] != len(data):
        raise FormatError("directory")
    entries = []
    for kind, s, e in chunks(data, dl[0][1], dl[0][2]):
        if kind != b"dire":
            continue
        entry = {"dire_size": e - s + 8}
        for tag, fs, fe in chunks(data, s, e):
            if tag in VALUE_FIELDS:
                if fe - fs != 4:
                    raise FormatError("value field %r" % tag)
                entry[tag.decode()] = struct.unpack_from(">I", data, fs)[0]
            elif tag in STRING_FIELDS:
                text = data[fs:fe]
                if b"\0" not in text:
                    raise FormatError("unterminated %r" % tag)
                n = text.index(b"\0") + 1
                if fe - fs != n + (4 - n % 4) % 4 or any(text[n:]):
                    raise FormatError("string padding %r" % tag)
                entry[tag.decode()] = text[: n - 1].decode()
                entry[tag.decode() + "_size"] = fe - fs + 8
        if entry.get("of32", 0) + entry.get("sz32", 0) > offset:
            raise FormatError("entry past the data")
        entries.append(entry)
    return offset, entries


def value(tag, v):
    return struct.pack(">4sII", tag, 12, v)


def string(tag, text):
    raw = text.encode() + b"\0"
    raw += b"\0" * ((4 - len(raw) % 4) % 4)
    return struct.pack(">4sI", tag, 8 + len(raw)) + raw


def chunk(kind, body):
    return struct.pack(">4sI", kind, 8 + len(body)) + body


def write(entries, extra_dlst=b""):
    """A collective of (name or None, type, bytes, flags, extra field bytes) entries."""
    data, dires = b"", b""
    for name, kind, body, flags, extra in entries:
        fields = value(b"type", struct.unpack(">I", kind)[0])
        if name is not None:
            fields += string(b"fnam", name)
        fields += value(b"sz32", len(body)) + value(b"of32", 16 + len(data)) + value(b"vers", 0)
        fields += extra + value(b"flag", flags) + value(b"mdat", 3700000000)
        dires += chunk(b"dire", fields)
        data += body
    return struct.pack(">4sIII", b"qv@c", 16, 0, 16 + len(data)) + data + chunk(b"dlst", extra_dlst + dires)


def run(tool, *args):
    return subprocess.run([tool] + list(args), capture_output=True, timeout=60)


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def check_tool(tool):
    with tempfile.TemporaryDirectory() as tmp:
        def put(name, body):
            path = os.path.join(tmp, name)
            with open(path, "wb") as f:
                f.write(body)
            return path

        def load(path):
            with open(path, "rb") as f:
                return f.read()

        # The empty collective: header with offset 16, an empty "dlst".
        empty = os.path.join(tmp, "empty.qvf")
        expect(run(tool, "write", empty).returncode == 0, "write empty")
        raw = load(empty)
        expect(raw == struct.pack(">4sIII", b"qv@c", 16, 0, 16) + b"dlst\0\0\0\x08", "24-byte empty: %r" % raw)

        # A two-letter text entry of 10 bytes: a 92-byte "dire", size 10 at offset 16.
        ab = put("ab", b"0123456789")
        one = os.path.join(tmp, "one.qvf")
        expect(run(tool, "write", one, ab).returncode == 0, "write one")
        offset, entries = read(load(one))
        expect(offset == 26 and len(entries) == 1, "one entry at 26")
        e = entries[0]
        expect(e["dire_size"] == 92 and e["sz32"] == 10 and e["of32"] == 16 and e["fnam"] == "ab", "dire %r" % e)
        expect(e["flag"] == 0 and e["mdat"] == int(os.stat(ab).st_mtime) + 2082844800, "flags and date %r" % e)
        expect(e["type"] == struct.unpack(">I", b"TEXT")[0], "TEXT type %r" % e)
        # Byte for byte, with the fields in the writer's order.
        fields = [(b"type", b"TEXT"), (b"fnam", b"ab\0\0"), (b"sz32", struct.pack(">I", 10)),
                  (b"of32", struct.pack(">I", 16)), (b"vers", bytes(4)), (b"flag", bytes(4)),
                  (b"mdat", struct.pack(">I", e["mdat"]))]
        dire = b"".join(struct.pack(">4sI", tag, 8 + len(body)) + body for tag, body in fields)
        want = (b"qv@c" + struct.pack(">IQ", 16, 26) + b"0123456789" + b"dlst" + struct.pack(">I", 8 + 8 + len(dire)) +
                b"dire" + struct.pack(">I", 8 + len(dire)) + dire)
        expect(load(one) == want, "one.qvf byte for byte: %r" % load(one))

        # Names of 3 and 4 characters: 12- and 16-byte "fnam"; bytes equal to the files.
        bodies = {"abc": b"three", "abcd": os.urandom(5000), "zero.txt": b""}
        paths = [put(n, b) for n, b in bodies.items()]
        many = os.path.join(tmp, "many.qvf")
        expect(run(tool, "write", many, *paths).returncode == 0, "write many")
        raw = load(many)
        _, entries = read(raw)
        expect([x["fnam"] for x in entries] == list(bodies), "names in order")
        expect(entries[0]["fnam_size"] == 12 and entries[1]["fnam_size"] == 16, "fnam padding")
        for x in entries:
            expect(raw[x["of32"]:x["of32"] + x["sz32"]] == bodies[x["fnam"]], "bytes of %s" % x["fnam"])
            got = run(tool, "cat", many, x["fnam"].upper())
            expect(got.returncode == 0 and got.stdout == bodies[x["fnam"]], "cat %s in capitals" % x["fnam"])
        listed = run(tool, "list", many).stdout.decode().split("\n")
        expect(listed[1] == "abcd .... 5000 21 0", "list line %r" % listed[1])

        # Python-made: unknown chunks in "dlst" and "dire", an entry without a name,
        # a resource entry (never found by name).
        made = write([("known", b"TEXT", b"hello", 0, chunk(b"zzzz", b"abcd")),
                      (None, b"JSON", b"{}", 16, b""),
                      ("res", b"rsrc", b"RES", 2, value(b"rsrc", 0x54455854) + value(b"rsid", 128))],
                     extra_dlst=chunk(b"junk", b"\1\2\3\4"))
        mp = put("made.qvf", made)
        listed = run(tool, "list", mp).stdout.decode().split("\n")
        expect(listed[:3] == ["known TEXT 5 16 0", "- JSON 2 21 16", "res rsrc 3 23 2"], "made list %r" % listed)
        expect(run(tool, "cat", mp, "KNOWN").stdout == b"hello", "cat known")
        expect(run(tool, "cat", mp, "res").returncode == 1, "a resource entry is not found by name")

        # Bad input: an error, never a crash or a read outside the data.
        good = write([("name", b"TEXT", b"data", 0, b"")])
        dlst = good.index(b"dlst")
        dire = good.index(b"dire")
        fnam = good.index(b"fnam")
        of32 = good.index(b"of32")
        bad = {
            "truncated": good[:-5],
            "header only": good[:16],
            "chunk under 8": good[:dire + 4] + struct.pack(">I", 4) + good[dire + 8:],
            "child larger than parent": good[:dire + 4] + struct.pack(">I", 4000) + good[dire + 8:],
            "field larger than dire": good[:fnam + 4] + struct.pack(">I", 400) + good[fnam + 8:],
            "unterminated string": good[:fnam + 8] + b"namenam!" + good[fnam + 16:],
            "range past the end": good[:of32 + 8] + struct.pack(">I", 900) + good[of32 + 12:],
            "directory offset past the end": good[:12] + struct.pack(">I", 99999) + good[16:],
            "not dlst": good[:dlst] + b"dlsx" + good[dlst + 4:],
        }
        for what, body in bad.items():
            try:
                read(body)
                raise AssertionError("python reader took %s" % what)
            except FormatError:
                pass
            got = run(tool, "list", put("bad.qvf", body))
            expect(got.returncode == 1, "%s: exit %d %r" % (what, got.returncode, got.stderr))


def check_app(tool, qor, example):
    with open(example, "rb") as f:
        patcher = f.read()
    name = os.path.basename(example)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "app.qvf")
        with open(path, "wb") as f:
            f.write(write([(name, b"JSON", patcher, 17, b"")]))
        listed = run(tool, "list", path).stdout.decode()
        expect(listed.startswith(name + " JSON"), "listed %r" % listed)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        got = subprocess.run([qor, path], capture_output=True, timeout=60, env=env)
        out = got.stdout.decode(errors="replace") + got.stderr.decode(errors="replace")
        expect("result: 21" in out, "headless run of the collective: %s" % out[-2000:])


def list_file(path):
    with open(path, "rb") as f:
        _, entries = read(f.read())
    for e in entries:
        kind = struct.pack(">I", e.get("type", 0)).decode("latin-1")
        print("%s %s %d %d" % (e.get("fnam", "-"), kind, e.get("sz32", 0), e.get("flag", 0)))


def check_external(qor, bundle):
    """A main patcher whose object's class comes from an external in the collective."""
    patcher = b'{"patcher": {"fileversion": 1, "rect": [100, 100, 300, 200], "boxes": [{"box": {"qorclass": ' \
              b'"newobj", "id": "obj-1", "text": "testext", "numinlets": 1, "numoutlets": 1, ' \
              b'"patching_rect": [20, 20, 80, 22]}}], "lines": []}}'
    contents = os.path.join(bundle, "Contents")
    with open(os.path.join(contents, "Linux", "testext.so"), "rb") as f:
        executable = f.read()
    entries = [("main.qorpat", b"JSON", patcher, 17, b""), ("testext.qvo", b"iLaX", bytes(4), 0, b""),
               ("testext/executable", bytes(4), executable, 0, b"")]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "ext.qvf")
        with open(path, "wb") as f:
            f.write(write(entries))
        for name, text in (("on.txt", "qor collectiveexternals 1;\n"), ("quit.txt", "qor quit;\n")):
            with open(os.path.join(tmp, name), "w") as f:
                f.write(text)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env["HOME"] = tmp
        env["XDG_CONFIG_HOME"] = os.path.join(tmp, ".config")

        def qor_run(*first):
            args = [qor] + [os.path.join(tmp, a) for a in first] + [path, os.path.join(tmp, "quit.txt")]
            got = subprocess.run(args, capture_output=True, timeout=60, env=env)
            return got.stdout.decode(errors="replace") + got.stderr.decode(errors="replace")

        off = qor_run()
        expect(off.count("externals from collectives are off") == 1 and "testext: No such object" in off,
               "off by default: %s" % off[-2000:])
        on = qor_run("on.txt")
        expect("No such object" not in on and "unable to load" not in on, "allowed: %s" % on[-2000:])


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "list":
        list_file(sys.argv[2])
        return 0
    if len(sys.argv) == 3 and sys.argv[1] == "tool":
        check_tool(sys.argv[2])
    elif len(sys.argv) == 5 and sys.argv[1] == "app":
        check_app(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "ext":
        check_external(sys.argv[2], sys.argv[3])
    else:
        print(__doc__)
        return 2
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
