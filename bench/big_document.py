"""Writes big5000: a patcher document of 5,000 object boxes and 10,000 cords
that the application loads headless. Its load-bang posts "big5000: bang" and
then quits the application; the other 4,996 boxes are "+ 1" objects in a
ring, each feeding the next one's left inlet and the one after's right inlet;
the load-bang reaches only right inlets of five of them.
With --bare it writes the four boxes of the load-bang's road alone.
Usage: big_document.py PATH [--bare]"""
import json
import sys

ROAD = [("loadbang", 1, 1), ("t 1 b", 1, 2), ("print big5000", 1, 0), ("if $i1 then send qor quit", 1, 0)]


def box(i, text, inlets, outlets):
    return {"box": {"qorclass": "newobj", "id": "obj-%d" % i, "text": text, "numinlets": inlets,
                    "numoutlets": outlets, "patching_rect": [20.0 + (i % 50) * 60, 20.0 + (i // 50) * 30, 44.0, 22.0]}}


def cord(a, outlet, b, inlet):
    return {"patchline": {"source": ["obj-%d" % a, outlet], "destination": ["obj-%d" % b, inlet]}}


def document(count):
    boxes = [box(i + 1, *ROAD[i]) if i < len(ROAD) else box(i + 1, "+ 1", 2, 1) for i in range(count)]
    lines = [cord(1, 0, 2, 0), cord(2, 1, 3, 0), cord(2, 0, 4, 0)]
    first, plus = len(ROAD) + 1, count - len(ROAD)
    if plus > 0:
        for j in range(plus):
            lines.append(cord(first + j, 0, first + (j + 1) % plus, 0))
            lines.append(cord(first + j, 0, first + (j + 2) % plus, 1))
        lines += [cord(2, 0, first + j, 1) for j in range(min(5, plus))]
    return {"patcher": {"fileversion": 1, "rect": [100.0, 100.0, 1200.0, 800.0], "boxes": boxes, "lines": lines}}


if __name__ == "__main__":
    bare = "--bare" in sys.argv[2:]
    with open(sys.argv[1], "w") as f:
        json.dump(document(len(ROAD) if bare else 5000), f, indent="\t")
