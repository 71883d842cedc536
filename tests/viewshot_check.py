#!/usr/bin/env python3
"""Checks the view's pictures made by viewshot with a PNG reader of its own.

    viewshot_check.py VIEWSHOT FIXTURE_DIR [--update]

For each document of the fixture folder, at zoom 1 and 2: ports and cords are
drawn where the model (printed by viewshot) puts them, each box text is drawn
in its colour inside its area, the grid of an unlocked
view repeats at its spacing, a locked view is its bgcolor away from boxes and
cords, zoom 2 gives twice the pixels, and each picture is within a tolerance
of its committed reference (FIXTURE_DIR/NAME@ZOOM.png). --update rewrites the
references.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

# A pixel differs from the reference when a channel is off by more than this;
# at most this share of pixels may differ.
CHANNEL_TOLERANCE = 24
DIFFERING_SHARE = 0.005


def read_png(path):
    """Width, height and rows of (r, g, b, a) tuples of an 8-bit RGB(A) PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("%s: bad CRC in %r" % (path, kind))
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("%s: unsupported PNG (depth %d, colour %d)" % (path, depth, colour))
    bpp = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * bpp:x * bpp + 3]) + ((line[x * bpp + 3],) if bpp == 4 else (255,))
                     for x in range(width)])
        prev = line
    return width, height, rows


def parse_model(text):
    model = {"ports": [], "cords": [], "texts": []}
    for line in text.splitlines():
        f = line.split()
        if not f:
            continue
        if f[0] == "zoom":
            model["zoom"] = float(f[1])
        elif f[0] == "size":
            model["size"] = (int(f[1]), int(f[2]))
        elif f[0] == "origin":
            model["origin"] = (float(f[1]), float(f[2]))
        elif f[0] == "port":
            model["ports"].append((f[1],) + tuple(float(v) for v in f[2:6]))
        elif f[0] == "cord":
            model["cords"].append(tuple(float(v) for v in f[1:5]))
        elif f[0] == "text":
            v = [float(x) for x in f[1:8]]
            model["texts"].append((v[:4], tuple(round(c * 255) for c in v[4:7])))
        elif f[0] == "locked":
            model["locked"] = int(f[1])
            model["bgcolor"] = tuple(round(float(v) * 255) for v in f[3:7])
            model["editbg"] = tuple(round(float(v) * 255) for v in f[8:12])
            model["grid"] = (float(f[13]), float(f[14]))
    return model


def near(a, b, tol):
    return all(abs(x - y) <= tol for x, y in zip(a[:3], b[:3]))


class Picture:
    def __init__(self, path, model):
        self.width, self.height, self.rows = read_png(path)
        self.zoom, self.origin = model["zoom"], model["origin"]

    def at_canvas(self, cx, cy):
        x = int((cx - self.origin[0]) * self.zoom)
        y = int((cy - self.origin[1]) * self.zoom)
        return self.rows[y][x]


def check_ports_and_cords(pic, model, failures, name):
    bg = model["bgcolor"] if model["locked"] else model["editbg"]
    if not model["locked"]:
        for kind, x, y, w, h in model["ports"]:
            px = pic.at_canvas(x + w / 2, y + h / 2)
            if near(px, bg, 40):
                failures.append("%s: %s port at %g %g is not drawn (%r)" % (name, kind, x, y, px))
            outside = y + h + 6 if kind == "out" else y - 6  # beyond the box's edge
            corded = any(abs(cx - (x + w / 2)) < w and abs(cy - outside) < 10
                         for c in model["cords"] for cx, cy in (c[:2], c[2:]))
            if not corded and not near(pic.at_canvas(x + w / 2, outside), bg, 8):
                failures.append("%s: paint beyond the %s port at %g %g" % (name, kind, x, y))
    for x0, y0, x1, y1 in model["cords"]:
        px = pic.at_canvas((x0 + x1) / 2, (y0 + y1) / 2)
        if near(px, bg, 40):
            failures.append("%s: cord %g %g -> %g %g is not drawn at its middle (%r)" % (name, x0, y0, x1, y1, px))
        if not near(pic.at_canvas((x0 + x1) / 2 + 12, (y0 + y1) / 2), bg, 8):
            failures.append("%s: paint beside the cord's middle" % name)


def check_texts(pic, model, failures, name):
    """Each box text shows pixels of its colour inside its area."""
    for (x, y, w, h), colour in model["texts"]:
        x0, y0 = (int(round((v - o) * pic.zoom)) for v, o in zip((x, y), pic.origin))
        x1, y1 = x0 + int(w * pic.zoom), y0 + int(h * pic.zoom)
        inked = sum(1 for py in range(max(y0, 0), min(y1, pic.height)) for px in range(max(x0, 0), min(x1, pic.width))
                    if near(pic.rows[py][px], colour, 80))
        if inked < 3:
            failures.append("%s: no text drawn in %g %g %g %g" % (name, x, y, w, h))


def check_grid(pic, model, failures, name):
    """Along an empty row through the grid's points, marks repeat at the spacing."""
    gx, gy = model["grid"]
    bg = model["editbg"]
    y = int(round((11 * gy - pic.origin[1]) * pic.zoom))  # below the boxes
    xs = [x for x in range(pic.width) if not near(pic.rows[y][x], bg, 6)]
    if len(xs) < 3:
        failures.append("%s: no grid along row %d" % (name, y))
        return
    step = gx * pic.zoom
    for a, b in zip(xs, xs[1:]):
        if abs((b - a) - step) > 1:
            failures.append("%s: grid marks at %d and %d, spacing %g expected" % (name, a, b, step))
            return
    between = int(round(xs[0] + step / 2))
    if between < pic.width and not near(pic.rows[y][between], bg, 6):
        failures.append("%s: paint between grid marks at %d" % (name, between))


def check_locked(pic, model, failures, name):
    """Away from the boxes and cords the picture is the patcher's bgcolor."""
    for cx, cy in ((200, 10), (150, 90), (230, 170), (5, 100)):
        px = pic.at_canvas(cx, cy)
        if not near(px, model["bgcolor"], 2):
            failures.append("%s: %r at %g %g, bgcolor %r expected" % (name, px, cx, cy, model["bgcolor"]))


def compare_reference(pic, ref_path, failures, name):
    width, height, rows = read_png(ref_path)
    if (width, height) != (pic.width, pic.height):
        failures.append("%s: %dx%d, reference %dx%d" % (name, pic.width, pic.height, width, height))
        return
    differing = sum(1 for y in range(height) for x in range(width)
                    if not near(pic.rows[y][x], rows[y][x], CHANNEL_TOLERANCE))
    if differing > DIFFERING_SHARE * width * height:
        failures.append("%s: %d of %d pixels differ from the reference" % (name, differing, width * height))


def shoot(viewshot, doc, out, zoom):
    env = dict(os.environ)
    run = subprocess.run([viewshot, doc, out, str(zoom)], capture_output=True, text=True, env=env, timeout=60)
    if run.returncode != 0:
        raise RuntimeError("viewshot %s %s: exit %d\n%s" % (doc, zoom, run.returncode, run.stderr))
    return parse_model(run.stdout)


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    viewshot, fixtures = sys.argv[1], sys.argv[2]
    update = "--update" in sys.argv[3:]
    failures = []
    docs = sorted(f for f in os.listdir(fixtures) if f.endswith(".qorpat"))
    with tempfile.TemporaryDirectory() as tmp:
        for doc in docs:
            base = doc[:-len(".qorpat")]
            sizes = {}
            for zoom in (1, 2):
                name = "%s@%d" % (base, zoom)
                out = os.path.join(tmp, name + ".png")
                model = shoot(viewshot, os.path.join(fixtures, doc), out, zoom)
                pic = Picture(out, model)
                sizes[zoom] = (pic.width, pic.height)
                if (pic.width, pic.height) != model["size"]:
                    failures.append("%s: picture %dx%d, view says %r" % (name, pic.width, pic.height, model["size"]))
                if model["zoom"] != zoom:
                    failures.append("%s: the view's zoom is %g" % (name, model["zoom"]))
                check_ports_and_cords(pic, model, failures, name)
                check_texts(pic, model, failures, name)
                if model["locked"]:
                    check_locked(pic, model, failures, name)
                else:
                    check_grid(pic, model, failures, name)
                ref = os.path.join(fixtures, name + ".png")
                if update:
                    shutil.copyfile(out, ref)
                elif not os.path.exists(ref):
                    failures.append("%s: no reference picture %s" % (name, ref))
                else:
                    compare_reference(pic, ref, failures, name)
            if sizes[2] != (2 * sizes[1][0], 2 * sizes[1][1]):
                failures.append("%s: %r at zoom 2, %r at zoom 1" % (base, sizes[2], sizes[1]))
    for f in failures:
        print("FAIL", f)
    print("%d documents, %d failures" % (len(docs), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
