#!/usr/bin/env python3
"""Fixtures of the survey and CAD imports, written by tools apart from ours.
  import_fixtures.py write DIR   DXF drawings (ezdxf) and point files in DIR
  import_fixtures.py assimp OBJ  Assimp's reading of an OBJ file, one line per
                                 face corner: corner X Y Z HAS_N NX NY NZ HAS_UV U V"""
import os
import sys

import ezdxf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))


def write_dxf(folder):
    # R12 with handles and R2010 with owners and subclass markers; both
    # right-align their group codes.
    for name, version in (("right.dxf", "R12"), ("r2010.dxf", "R2010")):
        doc = ezdxf.new(version)
        msp = doc.modelspace()
        msp.add_point((1, 2, 3))
        msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 1)])
        msp.add_point((-4, 5.5, 0.25))
        msp.add_3dface([(2, 0, 0), (3, 0, 0), (3, 1, 2)])
        doc.saveas(os.path.join(folder, name))
    # The same drawing with its group codes left-aligned: codes stand on
    # the even lines of a DXF.
    with open(os.path.join(folder, "right.dxf")) as f:
        lines = f.read().split("\n")
    with open(os.path.join(folder, "left.dxf"), "w") as f:
        f.write("\n".join(l.lstrip() if i % 2 == 0 else l for i, l in enumerate(lines)))


def write_points(folder):
    with open(os.path.join(folder, "survey.idx"), "w") as f:
        f.write("survey\nDATABASE\ncolumns\n")
        f.write("1 P Q 1.5 X 2.5 Y 3.5\n2 P Q -1 X 0 Y 4\n\n")
        f.write("ignored 1 2 3\nDATABASE\ncolumns\n3 P Q 7 X 8 Y 9\nTHEMINFO\n")
    with open(os.path.join(folder, "points.igs"), "w") as f:
        f.write("header 1\nheader 2\nheader 3\n")
        f.write("116,0.0,0.0,0.0;\n116,1.0,2.0,3.0;\n116,\n")
        f.write("".join("116,%d.5,%d,-1;\n" % (i, i) for i in range(1, 1000)))
    with open(os.path.join(folder, "three.led"), "w") as f:
        f.write("LED_XYZUV\n2\n1 2 3 0.1 0.2\n4 5 6\n0.3 0.4\n7 8 9 0.5 0.6\n")
    with open(os.path.join(folder, "two.led"), "w") as f:
        f.write("LED_XYZUV\n2\n1 2 3 0.1 0.2\n4 5 6 0.3 0.4\n")
    with open(os.path.join(folder, "points.xml"), "w") as f:
        f.write("<?xml version=\"1.0\"?>\n<Doc>\n<CgPoints>\n")
        f.write("<CgPoint name=\"a\">1 2 3</CgPoint>\n")
        f.write("<CgPoint name=\"b\">4 5 6</CgPoint><CgPoint name=\"c\">7 8 9</CgPoint>\n")
        f.write("</CgPoints>\n<CgPoints>\n<CgPoint>10 11 12</CgPoint>\n</CgPoints>\n</Doc>\n")
    # About 13 MiB, so three 5 MiB chunks; lines straddle the chunk ends and
    # the last line has no line end.
    with open(os.path.join(folder, "cloud.xyz"), "w") as f:
        count = 330000
        f.write("".join("%d %d %d %d %d %d          \n" % (i, i % 1000, -i, i % 256, i * 7 % 256, i * 13 % 256)
                        for i in range(count - 1)))
        f.write("1 2 3 4 5 6")


def assimp(path):
    from obj_assimp import read
    for corners in read(path):
        print("face %d" % len(corners))
        print("\n".join(corners))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write_dxf(sys.argv[2])
        write_points(sys.argv[2])
    else:
        assimp(sys.argv[2])
