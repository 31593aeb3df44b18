#!/usr/bin/env python3
"""Writes the seeds of fuzz_scene_import into fuzz/corpus/scene_import: one
file per reader, its first byte choosing the reader (0 .xsi, 1 .dxf, 2 .idx,
3 .igs, 4 .led, 5 .xml, 6 .xyz)."""
import io
import os

import ezdxf

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "scene_import")

XSI = (
    "xsi 0360txt 0032\r\n\r\n"
    "SI_Model MDL-m {\r\n SI_Transform SRT-m {\r\n 1.0,\r\n 1.0,\r\n 1.0,\r\n 0.0,\r\n 0.0,\r\n 0.0,\r\n"
    " 1.0,\r\n 2.0,\r\n 3.0,\r\n }\r\n SI_Mesh MSH-m {\r\n  SI_Shape SHP-m {\r\n   4,\r\n   \"POSITION\",\r\n"
    "   0,0,0,\r\n   1,0,0,\r\n   1,1,0,\r\n   0,1,0,\r\n   1,\r\n   \"NORMAL\",\r\n   0,0,1,\r\n"
    "   2,\r\n   \"TEX_COORD_UV0\",\r\n   \"p\",\r\n   0,0,\r\n   1,1,\r\n  }\r\n"
    "  SI_TriangleList {\r\n   2,\r\n   \"NORMAL|TEX_COORD_UV\",\r\n   \"m\",\r\n\r\n"
    "   0,1,2,\r\n   0,2,3,\r\n\r\n   0,0,0,\r\n   0,0,0,\r\n\r\n   0,1,1,\r\n   0,1,0,\r\n  }\r\n }\r\n}\r\n"
)
XSI_LISTS = (
    "xsi 0360txt 0032\n"
    "SI_Model L {\n SI_Mesh L {\n  SI_Shape S {\n   6,\n   \"POSITION\",\n"
    "   0,0,0,\n   2,0,0,\n   2,1,0,\n   1,1,0,\n   1,2,0,\n   0,2,0,\n  }\n"
    "  SI_PolygonList {\n   1,\n   \"\",\n   \"m\",\n\n   6,\n\n   0,1,2,3,4,5,\n\n   -1,-1,-1,-1,-1,-1,\n\n"
    "   -1,-1,-1,-1,-1,-1,\n  }\n  SI_TriStripList {\n   1,\n   \"\",\n   SI_TriStrip {\n   4,\n"
    "   0,1,\n   2,3,\n   -1,-1,-1,-1,\n   -1,-1,-1,-1,\n  }\n  }\n }\n}\n"
    "SI_Model MDL-station_0 {\n    SI_Transform SRT-station_0 {\n       1.000000,\n       1.000000,\n"
    "       1.000000,\n       0.000000,\n       0.000000,\n       0.000000,\n       1.5000,\n       2.0000,\n"
    "       -3.2500,\n    }\n}\n"
)


def dxf():
    doc = ezdxf.new("R12")
    msp = doc.modelspace()
    msp.add_point((1, 2, 3))
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 1)])
    text = io.StringIO()
    doc.write(text)
    # Only the entities: the header and tables would crowd out the mutations.
    body = text.getvalue()
    return body[body.index("ENTITIES") - 20:]


SEEDS = {
    "xsi_triangles": (0, XSI),
    "xsi_lists": (0, XSI_LISTS),
    "dxf_entities": (1, None),
    "idx_sections": (2, "h\nDATABASE\nc\n1 P Q 1.5 X 2.5 Y 3.5\n\nDATABASE\nc\n3 P Q 7 X 8 Y 9\nTHEMINFO\n"),
    "igs_points": (3, "a\nb\nc\n116,0.0,0.0,0.0;\n116,1.0,2.0,3.0;\n116,\n"),
    "led_list": (4, "LED_XYZUV\n2\n1 2 3 0.1 0.2\n4 5 6 0.3 0.4\n7 8 9 0.5 0.6\n"),
    "cgpoints": (5, "<Doc>\n<CgPoints>\n<CgPoint n=\"a\">1 2 3</CgPoint>\n</CgPoints>\n</Doc>\n"),
    "xyz_cloud": (6, "".join("%d %d %d 10 20 30\n" % (i, -i, i * 2) for i in range(20))),
}

os.makedirs(OUT, exist_ok=True)
for name, (reader, text) in SEEDS.items():
    if text is None:
        text = dxf()
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(bytes([reader]) + text.encode())
