#!/usr/bin/env python3
"""Writes the FBX fixtures of the FBX import test into a folder: OBJ and
COLLADA sources written here, turned into ASCII FBX by Assimp's exporter (its
binary FBX does not read back in this Assimp; through pyassimp's raw binding),
and one edited to a Z-up axis system.
  corner_uv.fbx   two triangles sharing an edge, UVs per corner
  point.fbx       the same, with one UV and normal per vertex
  point.3ds       the same as a 3DS file
  zup.fbx         a triangle in a file whose axis system is Z-up
  chain.fbx       three nested mesh nodes A > B > C, translated
  chain_flat.fbx  the same file, with "flat" in its name
  anim.fbx        node A moving 3 along X over one second, at 30 fps"""
import os
import shutil
import sys

from pyassimp import core

OBJ_CORNER = """o Q
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vt 0.5 0.5
vn 0 0 1
f 1/1/1 2/2/1 3/3/1
f 1/5/1 3/5/1 4/4/1
"""

OBJ_POINT = """o P
v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 1
f 1/1/1 2/2/1 3/3/1
f 1/1/1 3/3/1 4/4/1
"""

OBJ_TRI = """o T
v 0 0 0
v 1 0 0
v 0 1 2
f 1 2 3
"""

DAE_HEAD = """<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit meter="1" name="meter"/><up_axis>Y_UP</up_axis></asset>
<library_geometries>
<geometry id="tri" name="tri"><mesh>
<source id="tri-pos"><float_array id="tri-pos-a" count="9">0 0 0 1 0 0 0 1 0</float_array>
<technique_common><accessor source="#tri-pos-a" count="3" stride="3">
<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
</accessor></technique_common></source>
<vertices id="tri-v"><input semantic="POSITION" source="#tri-pos"/></vertices>
<triangles count="1"><input semantic="VERTEX" source="#tri-v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry>
</library_geometries>
"""

DAE_CHAIN = DAE_HEAD + """<library_visual_scenes><visual_scene id="s" name="s">
<node id="A" name="A"><translate sid="trans">1 0 0</translate><instance_geometry url="#tri"/>
<node id="B" name="B"><translate>0 2 0</translate><instance_geometry url="#tri"/>
<node id="C" name="C"><translate>0 0 3</translate><instance_geometry url="#tri"/></node>
</node>
</node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
"""

DAE_ANIM = DAE_HEAD + """<library_animations><animation id="move">
<source id="t"><float_array id="t-a" count="2">0 1</float_array>
<technique_common><accessor source="#t-a" count="2" stride="1"><param name="TIME" type="float"/></accessor></technique_common></source>
<source id="v"><float_array id="v-a" count="6">0 0 0 3 0 0</float_array>
<technique_common><accessor source="#v-a" count="2" stride="3">
<param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
</accessor></technique_common></source>
<source id="i"><Name_array id="i-a" count="2">LINEAR LINEAR</Name_array>
<technique_common><accessor source="#i-a" count="2" stride="1"><param name="INTERPOLATION" type="name"/></accessor></technique_common></source>
<sampler id="smp"><input semantic="INPUT" source="#t"/><input semantic="OUTPUT" source="#v"/><input semantic="INTERPOLATION" source="#i"/></sampler>
<channel source="#smp" target="A/trans"/>
</animation></library_animations>
<library_visual_scenes><visual_scene id="s" name="s">
<node id="A" name="A"><translate sid="trans">0 0 0</translate><instance_geometry url="#tri"/></node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
"""


def convert(src, dst, fmt=b"fbxa"):
    scene = core._assimp_lib.load(src.encode(), 0)
    if not scene:
        raise RuntimeError("assimp cannot read " + src)
    try:
        if core._assimp_lib.export(scene, fmt, dst.encode(), 0) != 0:
            raise RuntimeError("assimp cannot write " + dst)
    finally:
        core._assimp_lib.release(scene)


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def main(folder):
    convert(write(folder, "corner_uv.obj", OBJ_CORNER), os.path.join(folder, "corner_uv.fbx"))
    convert(write(folder, "point.obj", OBJ_POINT), os.path.join(folder, "point.fbx"))
    convert(os.path.join(folder, "point.obj"), os.path.join(folder, "point.3ds"), b"3ds")
    ascii_path = os.path.join(folder, "tri_ascii.fbx")
    convert(write(folder, "tri.obj", OBJ_TRI), ascii_path, b"fbxa")
    with open(ascii_path) as f:
        text = f.read()
    for key, value in (("UpAxis", 2), ("FrontAxis", 1), ("FrontAxisSign", -1)):
        old = '"%s", "int", "Integer", "", ' % key
        start = text.index(old) + len(old)
        end = text.index("\n", start)
        text = text[:start] + str(value) + text[end:]
    write(folder, "zup.fbx", text)
    convert(write(folder, "chain.dae", DAE_CHAIN), os.path.join(folder, "chain.fbx"))
    shutil.copy(os.path.join(folder, "chain.fbx"), os.path.join(folder, "chain_flat.fbx"))
    anim_path = os.path.join(folder, "anim.fbx")
    convert(write(folder, "anim.dae", DAE_ANIM), anim_path)
    with open(anim_path) as f:
        text = f.read()
    # The exporter writes key times a thousand times too large (1 s as
    # 46186158000000 FBX ticks instead of 46186158000), and 24 fps: mended
    # here, and the time mode set to 30 fps.
    text = text.replace("46186158000000", "46186158000")
    old = '"TimeMode", "enum", "", "", '
    start = text.index(old) + len(old)
    text = text[:start] + "6" + text[text.index("\n", start):]
    write(folder, "anim.fbx", text)


if __name__ == "__main__":
    main(sys.argv[1])
