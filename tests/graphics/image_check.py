#!/usr/bin/env python3
"""Image files of the drawing API read and written against Python's struct and zlib.

  image_check.py phys TOOL      PNGs written with 72 dpi carry pHYs 2835 px/m, with 0 none
  image_check.py fixtures TOOL  PNG and GIF files written here read as ARGB32 from a file
                                and as RGB24 or ARGB32 from memory, pixel for pixel
  image_check.py svg TOOL       a simple SVG drawn like rsvg-convert draws it
  image_check.py huge TOOL      files declaring far more pixels than their data holds are
                                refused with a message and without taking their memory
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png_files  # noqa: E402


def run(tool, *args):
    return subprocess.run([tool] + list(args), capture_output=True, text=True, check=True).stdout


def check_phys(tool, folder):
    failures = []
    for dpi, want in ((72, 2835), (300, 11811), (0, None)):
        name = "dpi%d.png" % dpi
        run(tool, "writepng", folder, name, str(dpi))
        data = open(os.path.join(folder, name), "rb").read()
        parts = png_files.chunks(data)
        phys = [b for k, b in parts if k == b"pHYs"]
        kinds = [k for k, b in parts]
        if want is None:
            if phys:
                failures.append("dpi 0 wrote a pHYs chunk")
        elif len(phys) != 1 or struct.unpack(">IIB", phys[0]) != (want, want, 1):
            failures.append("dpi %d: pHYs %r, want %d px/m" % (dpi, phys, want))
        elif kinds.index(b"pHYs") > kinds.index(b"IDAT"):
            failures.append("dpi %d: pHYs after the image data" % dpi)
        w, h, rows = png_files.read_png(data)
        want_rows = [[(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)],
                     [(255, 255, 255, 255), (0, 0, 0, 255), (0, 0, 0, 0)]]
        if (w, h) != (3, 2) or rows != want_rows:
            failures.append("dpi %d: pixels %r" % (dpi, rows))
    return failures


def argb_text(p):
    return "%02x%02x%02x%02x" % (p[3], p[0], p[1], p[2])


def close(got, want, tolerance):
    g = [int(got[i:i + 2], 16) for i in range(0, 8, 2)]
    w = [int(want[i:i + 2], 16) for i in range(0, 8, 2)]
    if w[0] == 0:
        return g[0] == 0
    if w[0] < 255:  # premultiplied storage loses about 255 / alpha steps of a channel
        tolerance = max(tolerance, 256 // w[0] + 1)
    return all(abs(a - b) <= tolerance for a, b in zip(g, w))


def check_fixtures(tool, folder):
    opaque = [[(255, 0, 0, 255), (0, 128, 255, 255), (10, 20, 30, 255), (250, 240, 230, 255)],
              [(0, 0, 0, 255), (255, 255, 255, 255), (1, 2, 3, 255), (99, 0, 199, 255)],
              [(5, 200, 5, 255), (200, 5, 5, 255), (5, 5, 200, 255), (128, 128, 128, 255)]]
    translucent = [[(255, 0, 0, 255), (0, 0, 255, 128), (0, 255, 0, 0)],
                   [(255, 255, 255, 200), (10, 200, 100, 64), (0, 0, 0, 255)]]
    palette = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
    indices = [[0, 1, 2], [3, 2, 1]]
    tall = [[0, 1], [1, 2], [2, 3], [3, 0], [0, 2]]
    cases = [
        ("rgb.png", png_files.write_png(opaque, False), opaque, 1, 0, 0),
        ("rgba.png", png_files.write_png(translucent, True), translucent, 0, 0, 2),
        ("four.gif", png_files.write_gif(indices, palette),
         [[palette[i] + (255,) for i in row] for row in indices], 1, 0, 0),
        ("interlaced.gif", png_files.write_gif(tall, palette, transparent=3, interlaced=True),
         [[(0, 0, 0, 0) if i == 3 else palette[i] + (255,) for i in row] for row in tall], 0, 0, 0),
    ]
    failures = []
    for name, data, pixels, data_format, file_format, tolerance in cases:
        path = os.path.join(folder, name)
        open(path, "wb").write(data)
        lines = dict(line.split(" ", 1) for line in run(tool, "read", path).splitlines())
        want = [argb_text(p) for row in pixels for p in row]
        for how, fmt in (("file", file_format), ("data", data_format)):
            words = lines.get(how, "none").split()
            if words[0] == "none":
                failures.append("%s: not read from %s" % (name, how))
                continue
            got_fmt, w, h, got = int(words[0]), int(words[1]), int(words[2]), words[3:]
            if (got_fmt, w, h) != (fmt, len(pixels[0]), len(pixels)):
                failures.append("%s from %s: format %d %dx%d, want %d" % (name, how, got_fmt, w, h, fmt))
            bad = [(g, x) for g, x in zip(got, want) if not close(g, x, tolerance)]
            if bad or len(got) != len(want):
                failures.append("%s from %s: pixels %r, want %r" % (name, how, got, want))
    return failures


def huge_png(side):
    """A PNG header declaring side x side RGBA pixels, with one byte of image data."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", b"x") + chunk(b"IEND", b""))


def gray_jpeg(side, data_bytes=None):
    """A baseline grey JPEG of side x side pixels, one component: every block
    codes a DC difference of 0 and an end of block in one bit each. With
    data_bytes, only that many bytes of its coded data."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body
    one_code = bytes([1] + [0] * 15) + b"\x00"  # one code of one bit, for the symbol 0
    blocks = ((side + 7) // 8) ** 2
    data = b"\x00" * (data_bytes if data_bytes is not None else (2 * blocks + 7) // 8)
    return (b"\xff\xd8" + segment(0xDB, b"\x00" + bytes([1] * 64)) +
            segment(0xC0, b"\x08" + struct.pack(">HH", side, side) + b"\x01\x01\x11\x00") +
            segment(0xC4, b"\x00" + one_code) + segment(0xC4, b"\x10" + one_code) +
            segment(0xDA, b"\x01\x01\x00\x00\x3f\x00") + data + b"\xff\xd9")


def check_huge(tool, folder):
    side = 16384
    # 26 bytes: header, screen, an image of side x side with code size 2 and no data.
    gif = (b"GIF89a" + struct.pack("<HHBBB", side, side, 0, 0, 0) +
           b"," + struct.pack("<HHHHB", 0, 0, side, side, 0) + b"\x02\x00;")
    assert len(gif) == 26
    big = 1100  # over a million pixels, every one in the data
    cases = [
        ("huge.gif", gif, None, "GIF image of 16384 x 16384 pixels not read"),
        ("huge.png", huge_png(side), None, "PNG image of 16384 x 16384 pixels not read"),
        ("huge.jpg", gray_jpeg(side, 4), None, "JPEG image of 16384 x 16384 pixels not read"),
        ("big.jpg", gray_jpeg(big), (big, big), None),
        ("big.gif", png_files.write_gif([[(x + y) % 4 for x in range(big)] for y in range(big)],
                                        [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)]), (big, big), None),
    ]
    failures = []
    for name, data, size, message in cases:
        path = os.path.join(folder, name)
        open(path, "wb").write(data)
        out = run(tool, "refuse", path)
        lines = out.splitlines()
        read = next((l.split()[1:] for l in lines if l.startswith("data ")), None)
        peak = next((int(l.split()[1]) for l in lines if l.startswith("peak ")), None)
        if size is None:
            if read != ["none"]:
                failures.append("%s: read as %r, want refused" % (name, read))
            if not any(message in l for l in lines):
                failures.append("%s: no message %r in %r" % (name, message, out))
            if peak is None or peak > 64 * 1024:
                failures.append("%s: the address space grew by %r kB while refusing it" % (name, peak))
        elif read != [str(size[0]), str(size[1])]:
            failures.append("%s: read as %r, want %dx%d" % (name, read, size[0], size[1]))
    return failures


SVG = """<svg xmlns="http://www.w3.org/2000/svg" width="120" height="80">
  <rect x="10" y="10" width="50" height="30" fill="#3366cc"/>
  <circle cx="85" cy="40" r="25" fill="#ee4422" fill-opacity="0.8"/>
  <polygon points="20,70 50,45 70,75" fill="#22aa44"/>
  <path d="M 5 5 L 115 5 L 115 75" stroke="#000000" stroke-width="3" fill="none"/>
</svg>
"""


def check_svg(tool, folder):
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        return ["missing tool: rsvg-convert (librsvg2-bin)"]
    src = os.path.join(folder, "scene.svg")
    open(src, "w").write(SVG)
    ours, theirs = os.path.join(folder, "ours.png"), os.path.join(folder, "theirs.png")
    subprocess.run([rsvg, "-o", theirs, src], check=True)
    w2, h2, b = png_files.read_png(open(theirs, "rb").read())
    run(tool, "svg", src, ours, str(w2), str(h2))
    w1, h1, a = png_files.read_png(open(ours, "rb").read())
    if (w1, h1) != (w2, h2):
        return ["sizes differ: %dx%d and %dx%d" % (w1, h1, w2, h2)]
    apart = 0
    for ra, rb in zip(a, b):
        for p, q in zip(ra, rb):
            pm = [p[i] * p[3] // 255 for i in range(3)] + [p[3]]
            qm = [q[i] * q[3] // 255 for i in range(3)] + [q[3]]
            apart += max(abs(x - y) for x, y in zip(pm, qm)) > 48
    painted = sum(p[3] > 0 for row in b for p in row)
    if painted < 3000:
        return ["rsvg-convert drew only %d pixels" % painted]
    if apart > w1 * h1 * 0.02:
        return ["%d of %d pixels differ from rsvg-convert's" % (apart, w1 * h1)]
    return []


def main():
    mode, tool = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="qor-image-check-")
    try:
        failures = {"phys": check_phys, "fixtures": check_fixtures, "svg": check_svg,
                    "huge": check_huge}[mode](tool, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for f in failures:
        print(f)
    print("%s: %d failures" % (mode, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
