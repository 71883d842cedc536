#!/usr/bin/env python3
"""An independent reader and writer of binary message files.

A file is the 32-bit little-endian version word 2, then one record per atom:
a tag byte whose high nibble is the kind and whose low nibble is a small
value or the size of what follows.

  0x50-0x5F  long 0..15             0x11/0x12/0x14  long in 1 (unsigned), 2, 4 bytes
  0x24       float, 4 IEEE bytes    0x70-0x7F       symbol number 0..15
  0x31/0x32/0x34  symbol number     0x90-0x9F, 0xD1/0xD2/0xD4  dollar symbols
  0xA0 semicolon  0xB0 comma        0xC0-0xCF       dollar argument 0..15

Symbols and dollar symbols share one numbering by first appearance; the
record of a first appearance is followed by the name and a zero byte.

Usage:
  binfile_reader.py read FILE        print the atoms, one a line
  binfile_reader.py write FILE       write the atoms listed on standard input
  binfile_reader.py check TOOL       round trips against TOOL (read/write FILE)
"""

import os
import struct
import subprocess
import sys
import tempfile

HEADER = b"\x02\x00\x00\x00"


class FormatError(ValueError):
    pass


def _number(data, pos, size):
    if size not in (1, 2, 4):
        raise FormatError("bad number size %d at %d" % (size, pos))
    if pos + size > len(data):
        raise FormatError("file ends inside a record at %d" % pos)
    code = {1: "<B", 2: "<h", 4: "<i"}[size]
    return struct.unpack_from(code, data, pos)[0], pos + size


def read_bytes(data):
    """The atoms of a file's bytes: (kind, value) tuples."""
    if data[:4] != HEADER:
        raise FormatError("bad header")
    atoms, names, pos = [], [], 4
    while pos < len(data):
        tag = data[pos]
        pos += 1
        kind, low = tag >> 4, tag & 0xF
        if kind == 5:
            atoms.append(("long", low))
        elif kind == 1:
            value, pos = _number(data, pos, low)
            atoms.append(("long", value))
        elif kind == 2:
            if low != 4 or pos + 4 > len(data):
                raise FormatError("bad float at %d" % pos)
            atoms.append(("float", struct.unpack_from("<f", data, pos)[0]))
            pos += 4
        elif kind in (3, 7, 9, 13):
            if kind in (7, 9):
                number = low
            else:
                number, pos = _number(data, pos, low)
            if number == len(names):
                end = data.find(b"\x00", pos)
                if end < 0:
                    raise FormatError("name without its end at %d" % pos)
                names.append(data[pos:end])
                pos = end + 1
            elif not 0 <= number < len(names):
                raise FormatError("symbol %d before it is defined" % number)
            atoms.append(("sym" if kind in (3, 7) else "dollsym", names[number]))
        elif kind == 10:
            atoms.append(("semi", None))
        elif kind == 11:
            atoms.append(("comma", None))
        elif kind == 12:
            atoms.append(("dollar", low))
        else:
            raise FormatError("bad tag 0x%02X at %d" % (tag, pos - 1))
    return atoms


def _put_number(out, big, small, value):
    if 0 <= value <= 15:
        out.append(small * 16 + value)
    elif 0 <= value <= 255:
        out += bytes([big * 16 + 1, value])
    elif -32768 <= value <= 32767:
        out += bytes([big * 16 + 2]) + struct.pack("<h", value)
    else:
        out += bytes([big * 16 + 4]) + struct.pack("<i", value)


def write_bytes(atoms):
    out, numbers = bytearray(HEADER), {}
    for kind, value in atoms:
        if kind == "long":
            _put_number(out, 1, 5, value)
        elif kind == "float":
            out += b"\x24" + struct.pack("<f", value)
        elif kind in ("sym", "dollsym"):
            fresh = value not in numbers
            if fresh:
                numbers[value] = len(numbers)
            big, small = (3, 7) if kind == "sym" else (13, 9)
            _put_number(out, big, small, numbers[value])
            if fresh:
                out += value + b"\x00"
        elif kind == "semi":
            out.append(0xA0)
        elif kind == "comma":
            out.append(0xB0)
        elif kind == "dollar":
            out.append(0xC0 + (value & 0xF))
        else:
            raise FormatError("unknown atom kind %r" % kind)
    return bytes(out)


def listing(atoms):
    lines = []
    for kind, value in atoms:
        if kind in ("semi", "comma"):
            lines.append(kind.encode())
        elif kind == "float":
            lines.append(b"float " + (b"%.9g" % value))
        elif kind in ("sym", "dollsym"):
            lines.append(kind.encode() + (b" " + value if value else b""))
        else:
            lines.append(b"%s %d" % (kind.encode(), value))
    return b"".join(line + b"\n" for line in lines)


def parse_listing(text):
    atoms = []
    for line in text.split(b"\n"):
        if not line:
            continue
        kind, _, value = line.partition(b" ")
        kind = kind.decode()
        if kind in ("semi", "comma"):
            atoms.append((kind, None))
        elif kind == "float":
            atoms.append((kind, struct.unpack("<f", struct.pack("<f", float(value)))[0]))
        elif kind in ("sym", "dollsym"):
            atoms.append((kind, value))
        else:
            atoms.append((kind, int(value)))
    return atoms


# ---- The round trip against the C++ reader and writer -----------------------

EXPECTED = b"""sym qor
long 5
long 300
long -2
float 0.5
semi
sym #N
sym vpatcher
long 15
long 16
long 255
long 256
long -32768
long 32768
long -2147483648
long 2147483647
float -1.25
float 3.14159274
comma
dollar 1
dollar 9
dollsym 1x
sym 1x
sym qor
sym two words
sym caf\xc3\xa9
sym
semi
"""

GOLDEN = bytes.fromhex("02000000 70716F7200 55 122C01 12FEFF 240000003F A0".replace(" ", ""))


def check(tool):
    results = []

    def expect(what, ok):
        print(("ok   " if ok else "FAIL ") + what)
        results.append(ok)

    with tempfile.TemporaryDirectory() as folder:
        cpp_file = os.path.join(folder, "cpp.qorb")
        py_file = os.path.join(folder, "py.qorb")
        golden_file = os.path.join(folder, "golden.qorb")
        many = EXPECTED + b"".join(b"sym s%d\n" % i for i in range(300)) + b"sym s17\nsym s299\n"

        subprocess.run([tool, "write", cpp_file], input=many, check=True)
        with open(cpp_file, "rb") as f:
            cpp_bytes = f.read()
        expect("C++ file reads back here", listing(read_bytes(cpp_bytes)) == many)
        expect("both writers make the same bytes", write_bytes(parse_listing(many)) == cpp_bytes)

        with open(py_file, "wb") as f:
            f.write(write_bytes(parse_listing(many)))
        got = subprocess.run([tool, "read", py_file], capture_output=True, check=True).stdout
        expect("file written here reads back in C++", got == many)

        golden = b"sym qor\nlong 5\nlong 300\nlong -2\nfloat 0.5\nsemi\n"
        subprocess.run([tool, "write", golden_file], input=golden, check=True)
        with open(golden_file, "rb") as f:
            expect("golden bytes", f.read() == GOLDEN)

    for bad in (b"\x01\x00\x00\x00", HEADER + b"\x71", HEADER + b"\x14\x01", HEADER + b"\x70ab", HEADER + b"\x40"):
        try:
            read_bytes(bad)
            expect("refuses %r" % bad, False)
        except FormatError:
            expect("refuses %r" % bad, True)

    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "read":
        with open(argv[2], "rb") as f:
            sys.stdout.buffer.write(listing(read_bytes(f.read())))
        return 0
    if len(argv) == 3 and argv[1] == "write":
        with open(argv[2], "wb") as f:
            f.write(write_bytes(parse_listing(sys.stdin.buffer.read())))
        return 0
    if len(argv) == 3 and argv[1] == "check":
        return check(argv[2])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
