#!/usr/bin/python3
"""Writes ../palettetables.inc, the channel lists of the literal palette tables.

Each channel is a piecewise-linear run through anchor points (entry, value), rounded half up.
The anchors hold nine rows (entries 0, 32, ..., 224, 255) of every table and
the extra points that give each table its shape. GRAYSCALE and IRON_GLOW 0..127 follow
their exact rules. Run: /usr/bin/python3 palettegen.py (from any directory); the script
checks every row and shape feature before it writes.
"""

import math
import os
import sys

ROW_ENTRIES = [0, 32, 64, 96, 128, 160, 192, 224, 255]

# Anchor rows, blue green red per entry of ROW_ENTRIES.
ROWS = {
    "Inferno": [(4, 0, 1), (74, 9, 40), (110, 8, 92), (106, 31, 139), (85, 54, 185),
                (50, 90, 224), (6, 143, 243), (49, 205, 240), (163, 255, 245)],
    "HeatedIron": [(0, 0, 0), (142, 0, 63), (165, 2, 145), (125, 34, 202), (61, 83, 239),
                   (8, 138, 254), (0, 191, 255), (74, 235, 255), (254, 254, 254)],
    "BlackBody": [(0, 0, 0), (16, 21, 57), (25, 29, 110), (34, 33, 168), (25, 78, 202),
                  (4, 125, 224), (4, 177, 229), (93, 221, 238), (255, 255, 255)],
    "Plasma": [(135, 0, 47), (162, 0, 92), (168, 0, 135), (150, 28, 172), (120, 70, 202),
               (92, 108, 226), (64, 150, 242), (35, 198, 245), (21, 250, 228)],
    "Coolwarm": [(192, 76, 59), (234, 130, 98), (254, 176, 141), (249, 208, 184),
                 (221, 221, 221), (173, 196, 245), (123, 154, 244), (77, 96, 222),
                 (39, 11, 181)],
    "IronGlow": [(255, 255, 255), (191, 191, 191), (126, 126, 126), (62, 62, 62), (9, 0, 0),
                 (136, 1, 116), (49, 57, 224), (13, 171, 247), (249, 255, 255)],
    "Rainbow": [(74, 3, 1), (154, 61, 0), (223, 113, 0), (60, 171, 67), (3, 215, 212),
                (19, 174, 253), (59, 33, 251), (112, 101, 251), (208, 233, 255)],
}

# Shape anchors beyond the rows, per table and channel (0 blue, 1 green, 2 red).
SHAPE = {
    # Green: a low hump of 9 over 22..32, down to 2 over 46..52, then a steady rise.
    ("Inferno", 1): {21: 8, 22: 9, 32: 9, 33: 8, 45: 3, 46: 2, 52: 2, 53: 3},
    # Blue: up to 167 over 53..57, down to 0 at 167, 0 up to 192, then up to 254.
    ("HeatedIron", 0): {52: 166, 53: 167, 57: 167, 58: 166, 166: 1, 167: 0, 192: 0, 193: 2},
    # Red: 255 over 167..227, a dip to 245 over 248..250, 254 at the end.
    ("HeatedIron", 2): {166: 254, 167: 255, 227: 255, 228: 254, 247: 246, 248: 245, 250: 245,
                        251: 247},
    # Blue: up to 35 over 98..102, 3 to 6 over 149..214, a jump from 6 to 17 at 215.
    ("BlackBody", 0): {97: 34, 98: 35, 102: 35, 103: 34, 148: 7, 149: 6, 176: 3, 214: 6,
                       215: 17},
    # Green: 0 up to 81, then rising.
    ("Plasma", 1): {81: 0, 82: 1},
    # Red: a peak of 246 over 207..219.
    ("Plasma", 2): {206: 245, 207: 246, 219: 246, 220: 245},
    # Blue: 141 at 175 down to 59 at 191; 30 at 239, 39 at 240, then +14 per entry to 249.
    ("IronGlow", 0): {175: 141, 191: 59, 239: 30, 240: 39},
}


def interpolate(anchors):
    points = sorted(anchors.items())
    values = [None] * 256
    for (x0, y0), (x1, y1) in zip(points, points[1:]):
        for x in range(x0, x1 + 1):
            values[x] = int(math.floor(y0 + (y1 - y0) * (x - x0) / (x1 - x0) + 0.5))
    assert None not in values
    return values


def build():
    tables = {}
    for name, rows in ROWS.items():
        channels = []
        for ch in range(3):
            anchors = {e: row[ch] for e, row in zip(ROW_ENTRIES, rows)}
            anchors.update(SHAPE.get((name, ch), {}))
            if name == "IronGlow":
                # Below 128 the grey ramp is set exactly afterwards.
                anchors = {e: v for e, v in anchors.items() if e >= 128}
                anchors[0] = 0
            channels.append(interpolate(anchors))
        tables[name] = channels
    # IRON_GLOW: exact grey ramp below 128; blue climbs by 14 per entry from 240.
    for v in range(128):
        grey = int(math.floor(255 * (127 - v) / 127 + 0.5))
        for ch in range(3):
            tables["IronGlow"][ch][v] = grey
    for v in range(240, 256):
        tables["IronGlow"][0][v] = 39 + 14 * (v - 240)
    # GRAYSCALE: v, or v - 1 at the listed entries.
    lower = {15, 23, 27, 30, 46, 47, 53, 54, 60, 61, 85, 87, 92, 94, 99, 101, 106, 108, 113,
             115, 120, 122, 127, 165, 170, 174, 175, 179, 184, 188, 189, 193, 198, 202, 203,
             207, 211, 212, 216, 217, 221, 225, 226, 230, 231, 235, 239, 240, 244, 245, 249,
             253, 254}
    assert len(lower) == 53
    grey = [v - 1 if v in lower else v for v in range(256)]
    tables["Grayscale"] = [grey, grey[:], grey[:]]
    return tables


def check(tables):
    for name, rows in ROWS.items():
        for e, row in zip(ROW_ENTRIES, rows):
            got = tuple(tables[name][ch][e] for ch in range(3))
            assert got == row, (name, e, got, row)
        for ch in range(3):
            assert all(0 <= v <= 255 for v in tables[name][ch])

    def flat(values, first, last, value):
        return all(values[i] == value for i in range(first, last + 1))

    def rising(values, first, last):
        return all(values[i] <= values[i + 1] for i in range(first, last))

    def falling(values, first, last):
        return all(values[i] >= values[i + 1] for i in range(first, last))

    g = tables["Inferno"][1]
    assert flat(g, 22, 32, 9) and max(g[:46]) == 9 and g[21] < 9 and g[33] < 9
    assert flat(g, 46, 52, 2) and g[45] > 2 and g[53] > 2 and rising(g, 52, 255) and g[255] == 255
    b = tables["HeatedIron"][0]
    assert flat(b, 53, 57, 167) and max(b[:167]) == 167 and b[52] < 167 and b[58] < 167
    assert falling(b, 57, 167) and b[166] > 0 and flat(b, 167, 192, 0) and b[193] > 0
    assert rising(b, 192, 255) and b[255] == 254
    r = tables["HeatedIron"][2]
    assert flat(r, 167, 227, 255) and r[166] < 255 and r[228] < 255
    assert flat(r, 248, 250, 245) and min(r[228:]) == 245 and r[247] > 245 and r[251] > 245
    assert falling(r, 227, 248) and rising(r, 250, 255) and r[255] == 254
    b = tables["BlackBody"][0]
    assert flat(b, 98, 102, 35) and max(b[:215]) == 35 and b[97] < 35 and b[103] < 35
    assert all(3 <= v <= 6 for v in b[149:215]) and b[148] > 6
    assert b[214] == 6 and b[215] == 17 and rising(b, 215, 255) and b[255] == 255
    g = tables["Plasma"][1]
    assert flat(g, 0, 81, 0) and g[82] > 0 and rising(g, 81, 255) and g[255] == 250
    r = tables["Plasma"][2]
    assert flat(r, 207, 219, 246) and max(r) == 246 and r[206] < 246 and r[220] < 246
    assert r[255] == 228
    b = tables["IronGlow"][0]
    assert b[175] == 141 and b[191] == 59 and falling(b, 175, 191)
    assert b[239] == 30 and b[240] == 39
    assert all(b[v + 1] - b[v] == 14 for v in range(240, 255)) and b[255] == 249
    for ch in range(3):
        ig = tables["IronGlow"][ch]
        assert (ig[63], ig[64], ig[127]) == (129, 126, 0)
    cw = tables["Coolwarm"]
    assert all(cw[0][v] > cw[2][v] for v in range(128))
    assert all(cw[2][v] > cw[0][v] for v in range(129, 256))


def write(tables, path):
    names = ["Blue", "Green", "Red"]
    out = ["// Generated by palettegen/palettegen.py from its anchors; do not edit by hand.", ""]
    for name in list(ROWS) + ["Grayscale"]:
        for ch in range(3):
            values = tables[name][ch]
            out.append("constexpr uchar k%s%s[256] = {" % (name, names[ch]))
            for i in range(0, 256, 16):
                out.append("    " + ", ".join("%3d" % v for v in values[i:i + 16]) + ",")
            out.append("};")
        out.append("")
    with open(path, "w") as f:
        f.write("\n".join(out))


def main():
    tables = build()
    check(tables)
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "palettetables.inc")
    write(tables, path)


if __name__ == "__main__":
    main()
