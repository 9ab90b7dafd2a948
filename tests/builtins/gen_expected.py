#!/usr/bin/env python3
"""Computes the expected results of the math and string built-ins with
Python, independently of the runner's code, and writes them to
tests/builtins/Function_expected.inc.

Math: the single-precision rule (a value rounded to the nearest IEEE 754
single and widened back, with struct) placed where the built-ins place it,
over the C library's double functions (Python's math module).
Strings: Python's str on text of 1-, 2- and 3-byte characters; positions
count characters from 1.

Run from the repository root:  python3 tests/builtins/gen_expected.py
"""
import math
import os
import struct

# ---- single precision ----------------------------------------------------


def f32(x):
    if math.isnan(x) or math.isinf(x):
        return x
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


PI_F = f32(math.pi)
ZERO = f32(0.00001)
SNAP = f32(0.0001)


def near_zero(r):
    return 0.0 if abs(r) < ZERO else r


def d2r(deg):
    return f32(f32(deg) * PI_F / 180)


def r2d(rad):
    return f32(rad * 180 / PI_F)


def trig(fn, x):
    return near_zero(f32(fn(f32(x))))


def dtrig(fn, x):
    return near_zero(f32(fn(d2r(x))))


def arc(fn, x, degrees):
    x = f32(x)
    if x < -1 or x > 1:
        return 0.0
    r = f32(fn(x))
    return near_zero(r2d(r) if degrees else r)


def point_direction(x1, y1, x2, y2):
    dx = f32(f32(x2) - f32(x1))
    dy = f32(f32(y2) - f32(y1))
    if dx == 0:
        return 270.0 if dy > 0 else (90.0 if dy < 0 else 0.0)
    d = f32(f32(math.atan2(dy, dx)) * 180 / PI_F)
    return 0.0 - d if d <= 0 else f32(360 - d)


def snap(v):
    frac, whole = math.modf(v)
    return whole if abs(frac) < SNAP else v


def lengthdir_x(length, direction):
    length, direction = f32(length), f32(direction)
    return snap(f32(f32(math.cos(d2r(direction))) * length))


def lengthdir_y(length, direction):
    length, direction = f32(length), f32(direction)
    return snap(f32(-(f32(math.sin(d2r(direction))) * length)))


def point_distance(x1, y1, x2, y2):
    dx = f32(x2) - f32(x1)
    dy = f32(y2) - f32(y1)
    return f32(math.sqrt(f32(dx * dx + dy * dy)))


def point_distance_3d(x1, y1, z1, x2, y2, z2):
    dx, dy, dz = f32(x2) - f32(x1), f32(y2) - f32(y1), f32(z2) - f32(z1)
    return f32(math.sqrt(f32(dx * dx + dy * dy + dz * dz)))


def angle_difference(a, b):
    d = f32(f32(a) - f32(b))
    e = f32(math.fmod(d, 360))
    f = f32(math.fmod(f32(e + 540), 360))
    return f - 180


def dot_normalised(*v):
    n = len(v) // 2
    a = [f32(x) for x in v[:n]]
    b = [f32(x) for x in v[n:]]
    # The same order of additions as the built-ins: (y1*y2 + x1*x2) + z1*z2.
    dot = a[1] * b[1] + a[0] * b[0]
    if n == 3:
        dot += a[2] * b[2]
    la = f32(math.sqrt(f32(sum(x * x for x in a))))
    lb = f32(math.sqrt(f32(sum(x * x for x in b))))
    return dot / (la * lb)


ANGLES = [0, 1e-6, 0.1, 1, 30, 45, 60, 89.99, 90, 120, 135, 180, 225, 270, 315, 360, 450, 720,
          -30, -90, -180, -270, 1e6, 12345.678, 3.14159265358979, 1.5707963267948966]
RADIANS = [0, 1e-6, 0.5, 1, 1.5707963267948966, 3.14159265358979, math.pi, 2 * math.pi, -1, -3.14159265358979,
           10, 100.25]
UNIT = [-1, -0.75, -0.5, -1e-7, 0, 1e-7, 0.25, 0.5, 0.7071067811865476, 1, 1.0000001, 1.5]
POINTS = [(0, 0, 1, 0), (0, 0, 0, -1), (0, 0, -1, 0), (0, 0, 0, 1), (5, 5, 5, 5), (0, 0, 3, 4),
          (0, 0, 1, -1), (0, 0, -1, -1), (0, 0, -1, 1), (0, 0, 1, 1), (10.5, 20.25, -3.75, 8),
          (100, 100, 100.1, 99.9), (1e6, 1e6, 1e6 + 3, 1e6 - 4), (0.1, 0.2, 0.3, 0.4)]

# ---- strings --------------------------------------------------------------

TEXT = "Grüße, Ελλάδα! Привет — 日本語テキスト ok €5 ün ün"
MIXED = "aé€aé€a"


def round_half_even(x):
    return int(round(x))


def copy(text, index, count):
    start = max(round_half_even(index), 1) - 1
    n = max(round_half_even(count), 0)
    if start + n > len(text):
        n = len(text) - start
    return "" if n < 0 else text[start:start + n]


def delete(text, index, count):
    start = round_half_even(index) - 1
    count = round_half_even(count)
    if start < 0 or start >= len(text) or count <= 0:
        return text
    return text[:start] + text[start + count:]


def insert(piece, text, index):
    k = min(max(round_half_even(index) - 1, 0), len(text))
    return text[:k] + piece + text[k:]


def count_overlapping(needle, text):
    return sum(1 for i in range(len(text)) if text.startswith(needle, i))


def simple_case(text, fn):
    return "".join(fn(c) if len(fn(c)) == 1 else c for c in text)


# ---- output -----------------------------------------------------------------


def c_string(s):
    if s is None:
        return "nullptr"
    out = []
    for b in s.encode("utf-8"):
        if 32 <= b < 127 and chr(b) not in '"\\?':
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def c_arg(a):
    if isinstance(a, str):
        return "S(%s)" % c_string(a)
    return "R(%r)" % float(a)


def c_result(r):
    if r is None or isinstance(r, str):
        return "T(%s)" % c_string(r)
    return "R(%s)" % float(r).hex()


def case(name, args, result):
    return '    {"%s", %d, {%s}, %s},\n' % (name, len(args), ", ".join(c_arg(a) for a in args), c_result(result))


def main():
    math_cases = []
    for x in RADIANS:
        math_cases.append(case("sin", [x], trig(math.sin, x)))
        math_cases.append(case("cos", [x], trig(math.cos, x)))
        math_cases.append(case("tan", [x], trig(math.tan, x)))
        math_cases.append(case("arctan", [x], near_zero(f32(math.atan(f32(x))))))
        math_cases.append(case("darctan", [x], near_zero(r2d(f32(math.atan(f32(x)))))))
        math_cases.append(case("abs", [x], abs(f32(x))))
        math_cases.append(case("abs", [-x], abs(f32(-x))))
        math_cases.append(case("degtorad", [x], x * PI_F / 180))
        math_cases.append(case("radtodeg", [x], x * 180 / PI_F))
    for x in ANGLES:
        math_cases.append(case("dsin", [x], dtrig(math.sin, x)))
        math_cases.append(case("dcos", [x], dtrig(math.cos, x)))
        math_cases.append(case("dtan", [x], dtrig(math.tan, x)))
        for length in (1, 10, 2.5, -7):
            math_cases.append(case("lengthdir_x", [length, x], lengthdir_x(length, x)))
            math_cases.append(case("lengthdir_y", [length, x], lengthdir_y(length, x)))
        for b in (0, 90, 350, -180, 725.5):
            math_cases.append(case("angle_difference", [x, b], angle_difference(x, b)))
    for x in UNIT:
        math_cases.append(case("arcsin", [x], arc(math.asin, x, False)))
        math_cases.append(case("arccos", [x], arc(math.acos, x, False)))
        math_cases.append(case("darcsin", [x], arc(math.asin, x, True)))
        math_cases.append(case("darccos", [x], arc(math.acos, x, True)))
    for y, x in ((1, 1), (0, -1), (-1, 0), (0, 1), (1e-9, 1), (-2, -3), (3, -0.5)):
        math_cases.append(case("arctan2", [y, x], near_zero(f32(math.atan2(f32(y), f32(x))))))
        math_cases.append(case("darctan2", [y, x], near_zero(r2d(f32(math.atan2(f32(y), f32(x)))))))
    for p in POINTS:
        math_cases.append(case("point_direction", list(p), point_direction(*p)))
        math_cases.append(case("point_distance", list(p), point_distance(*p)))
        math_cases.append(case("point_distance_3d", [p[0], p[1], 2.5, p[2], p[3], -1],
                               point_distance_3d(p[0], p[1], 2.5, p[2], p[3], -1)))
        if (p[0], p[1]) != (0, 0):
            math_cases.append(case("dot_product_normalised", list(p), dot_normalised(*p)))
            math_cases.append(case("dot_product_3d_normalised", [p[0], p[1], 1, p[2], p[3], 2],
                                   dot_normalised(p[0], p[1], 1, p[2], p[3], 2)))
    for x in (2.5, 3.5, -2.5, -3.5, 0.5, 1.5, -0.5, 2.4999, 2.5001, 1e9 + 0.5, 2147483647.4, -2147483648.4):
        math_cases.append(case("round", [x], round_half_even(x)))

    s = []
    text = TEXT
    for needle in ("ü", "ße", "Ελ", "λ", "—", "日本", "テキスト", "ok", "€5", "ün", "zz", "Grüße, Ελλάδα! Привет — 日本語テキスト ok €5 ün ün!"):
        s.append(case("string_pos", [needle, text], text.find(needle) + 1))
        s.append(case("string_count", [needle, text], count_overlapping(needle, text)))
    for needle, hay in (("aa", "aaaa"), ("éé", "éééé"), ("€€", "€€€"), ("aé€", MIXED), ("€a", MIXED)):
        s.append(case("string_count", [needle, hay], count_overlapping(needle, hay)))
    for index, count in ((1, 5), (3, 4), (8, 6), (16, 8), (0, 3), (-4, 2), (2.5, 3), (3.5, 1.5), (len(text), 1),
                         (len(text) + 1, 1), (len(text) - 2, 10), (5, 0), (5, -3)):
        s.append(case("string_copy", [text, index, count], copy(text, index, count)))
        s.append(case("string_delete", [text, index, count], delete(text, index, count)))
    for index in (0, 1, 2, 3, 7, 9, 16, 20, 25, len(text), len(text) + 1, 1000, -5, 2.5):
        s.append(case("string_insert", ["«Ж€»", text, index], insert("«Ж€»", text, index)))
        i = max(round_half_even(index) - 1, 0)
        s.append(case("string_char_at", [text, index], text[i] if i < len(text) else None))
        s.append(case("string_ord_at", [text, index], ord(text[i]) if i < len(text) else -1))
    for old, new in (("ü", "ue"), ("ün", ""), ("ün", "ÜN€"), ("Ελλάδα", "Hellas"), ("日本語", "nihongo"), ("t", "TT"),
                     ("zz", "yy"), (" ", "  "), ("€", "€€")):
        s.append(case("string_replace", [text, old, new], text.replace(old, new, 1)))
        s.append(case("string_replace_all", [text, old, new], text.replace(old, new)))
    for old, new, hay in (("a", "aa", "aaa"), ("aa", "a", "aaaaa"), ("é", "éé", "éxé"), ("€€", "x", "€€€€€")):
        s.append(case("string_replace_all", [hay, old, new], hay.replace(old, new)))
    for t in (text, MIXED, "ǅǄǆ ÀÉÎÕÜ àéîõü ΣσςΩω ЖжЁё ĀāĲĳ ß ﬀ"):
        s.append(case("string_length", [t], len(t)))
        s.append(case("string_byte_length", [t], len(t.encode("utf-8"))))
        s.append(case("string_upper", [t], simple_case(t, str.upper)))
        s.append(case("string_lower", [t], simple_case(t, str.lower)))
    for cp in (1, 65, 126, 127, 128, 233, 255, 0x3A9, 0x7FF, 0x800, 0x20AC, 0x65E5, 0xFFFD, 0xFFFF):
        c = chr(cp)
        s.append(case("chr", [cp], c))
        s.append(case("ord", [c], cp))
        s.append(case("ord", [c + "xyz"], cp))
    for value, total, decimals in ((3.14159, 4, 2), (1.5, 1, 3), (-2.675, 0, 2), (0.125, 3, 2), (1e20, 2, 1),
                                   (-0.0001, 5, 3), (123456789.987654321, 0, 6), (2.5, 0, 0), (3.5, 0, 0), (7, 10, 0)):
        s.append(case("string_format", [value, total, decimals], "%*.*f" % (total + decimals, decimals, value)))

    root = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(root, "Function_expected.inc")
    with open(path, "w") as f:
        f.write("// Generated by tests/builtins/gen_expected.py; do not edit.\n")
        f.write("static const SCallCase kMathCases[] = {\n")
        f.writelines(math_cases)
        f.write("};\n")
        f.write("static const SCallCase kStringCases[] = {\n")
        f.writelines(s)
        f.write("};\n")
    print("wrote", path, len(math_cases), "math cases,", len(s), "string cases")


main()
