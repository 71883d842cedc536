"""PNG and GIF files read and written with struct and zlib only, for the image checks."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def chunks(data):
    """The (type, body) chunks of a PNG; each CRC is checked."""
    if data[:8] != SIGNATURE:
        raise ValueError("not a PNG")
    out, i = [], 8
    while i < len(data):
        length, = struct.unpack(">I", data[i:i + 4])
        kind, body = data[i + 4:i + 8], data[i + 8:i + 8 + length]
        crc, = struct.unpack(">I", data[i + 8 + length:i + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise ValueError("bad CRC in %r" % kind)
        out.append((kind, body))
        i += 12 + length
    return out


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read_png(data):
    """(width, height, rows of (r, g, b, a)) of an 8-bit RGB or RGBA PNG."""
    parts = chunks(data)
    w, h, depth, ctype = struct.unpack(">IIBB", parts[0][1][:10])
    if depth != 8 or ctype not in (2, 6):
        raise ValueError("unsupported PNG: depth %d type %d" % (depth, ctype))
    bpp = 3 if ctype == 2 else 4
    raw = zlib.decompress(b"".join(b for k, b in parts if k == b"IDAT"))
    rows, prev, i = [], bytearray(w * bpp), 0
    for _ in range(h):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + w * bpp])
        i += 1 + w * bpp
        for x in range(len(line)):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            line[x] = (line[x] + (0, a, b, (a + b) // 2, _paeth(a, b, c))[f]) & 0xFF
        rows.append([tuple(line[x:x + bpp]) + ((255,) if bpp == 3 else ()) for x in range(0, len(line), bpp)])
        prev = line
    return w, h, rows


def _chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def write_png(pixels, alpha):
    """A PNG of rows of (r, g, b, a) pixels, RGBA or RGB, each row filtered differently."""
    h, w = len(pixels), len(pixels[0])
    bpp = 4 if alpha else 3
    raw, prev = bytearray(), bytearray(w * bpp)
    for y, row in enumerate(pixels):
        line = bytearray(v for p in row for v in (p if alpha else p[:3]))
        f = y % 3  # none, sub, up
        out = bytearray(line)
        for x in range(len(line)):
            if f == 1:
                out[x] = (line[x] - (line[x - bpp] if x >= bpp else 0)) & 0xFF
            elif f == 2:
                out[x] = (line[x] - prev[x]) & 0xFF
        raw += bytes([f]) + out
        prev = line
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    return SIGNATURE + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", zlib.compress(bytes(raw))) + _chunk(b"IEND", b"")


def write_gif(pixels, palette, transparent=None, interlaced=False):
    """A GIF of palette indices (at most 4 colours), its LZW codes kept at 3 bits
    by a clear code before every second pixel; optionally with a transparent
    index and its rows interlaced."""
    h, w = len(pixels), len(pixels[0])
    colours = list(palette) + [(0, 0, 0)] * (4 - len(palette))
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x81, 0, 0) + bytes(v for c in colours for v in c)
    if transparent is not None:
        out += b"!\xf9\x04" + struct.pack("<BHB", 1, 0, transparent) + b"\x00"
    out += b"," + struct.pack("<HHHHB", 0, 0, w, h, 0x40 if interlaced else 0)
    order = list(range(h))
    if interlaced:
        order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, h, step)]
    codes, flat = [], [i for y in order for i in pixels[y]]
    for n, index in enumerate(flat):
        if n % 2 == 0:
            codes.append(4)
        codes.append(index)
    codes.append(5)
    bits, acc, nbits = bytearray(), 0, 0
    for c in codes:
        acc |= c << nbits
        nbits += 3
        while nbits >= 8:
            bits.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    if nbits:
        bits.append(acc & 0xFF)
    out += bytes([2])
    for i in range(0, len(bits), 255):
        block = bits[i:i + 255]
        out += bytes([len(block)]) + bytes(block)
    return out + b"\x00;"
