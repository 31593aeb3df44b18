"""Independent ray tests for the picking tests, in NumPy float32.

Input lines: "tri ox oy oz dx dy dz ax ay az bx by bz cx cy cz" asks for the
ray parameter of one ray-triangle test; "mesh n min_distance ox oy oz dx dy dz"
followed by n lines "ax ay az bx by bz cx cy cz" asks for the nearest
accepted hit of the ray with those triangles. Output: one line per request,
"t" for a triangle, "1 x y z" or "0" for a mesh.
"""
import sys

import numpy as np

f32 = np.float32


def mt(o, d, a, b, c):
    o, d, a, b, c = (np.asarray(v, dtype=f32) for v in (o, d, a, b, c))
    e1 = b - a
    e2 = c - a
    p = np.cross(d, e2).astype(f32)
    det = f32(e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2])
    if abs(det) < f32(1e-5):
        return f32(0)
    inv = f32(1) / det
    s = o - a
    u = f32(s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv
    if u < 0 or u > 1:
        return f32(0)
    q = np.cross(s, e1).astype(f32)
    v = f32(d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv
    if v < 0 or u + v > 1:
        return f32(0)
    t = f32(e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv
    return t if abs(t) > f32(1e-5) else f32(0)


def main():
    lines = sys.stdin.read().split("\n")
    i = 0
    out = []
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if not words:
            continue
        if words[0] == "tri":
            v = [float(w) for w in words[1:]]
            out.append(repr(float(mt(v[0:3], v[3:6], v[6:9], v[9:12], v[12:15]))))
        elif words[0] == "mesh":
            n = int(words[1])
            md = float(words[2])
            v = [float(w) for w in words[3:]]
            o, d = np.array(v[0:3]), np.array(v[3:6])
            best = None
            hit = None
            for _ in range(n):
                t3 = [float(w) for w in lines[i].split()]
                i += 1
                t = float(mt(o, d, t3[0:3], t3[3:6], t3[6:9]))
                if t == 0:
                    continue
                if not (t > 0 or md < 0) or not (abs(t) > md or md < 0):
                    continue
                if best is not None and not abs(t) < best:
                    continue
                best = abs(t)
                hit = o + t * d
            out.append("0" if hit is None else "1 %r %r %r" % tuple(hit))
    print("\n".join(out))


main()
