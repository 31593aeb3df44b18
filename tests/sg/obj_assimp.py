#!/usr/bin/env python3
"""Writes OBJ files of every face form into a folder and reads each back with
Assimp (pyassimp), printing what Assimp made of it, face by face:
  file NAME OK FACES
  face CORNERS
  corner X Y Z HAS_NORMAL NX NY NZ HAS_UV U V
Assimp's OBJ reader is written apart from ours; the test compares the two."""
import os
import sys

import pyassimp
from pyassimp import core

FILES = {
    # Every face form, comments, a group line, a fourth vertex number, tabs
    # between and after entries, CR LF line ends.
    "forms.obj": (
        "# written by the test\r\n"
        "o forms\r\n"
        "v 0 0 0\r\nv 1 0 0\r\nv 1 1 0\r\nv 0 1 0\r\nv 2 0 0 1\r\nv 2 1 0.5\r\n"
        "v 0.5 2 0.25\r\nv -1 1.5 0\r\nv -1 -1 1\r\n"
        "vt 0 0\r\nvt 1 0\r\nvt 1 1 0\r\nvt 0 1\r\n"
        "vn 0 0 1\r\nvn 0 0.6 0.8\r\n"
        "# plain, v/vt, v//vn, v/vt/vn, a quad and a pentagon\r\n"
        "f 1 2 3\r\n"
        "f 1/1\t3/3\t4/4\t\r\n"
        "f 2//1 5//2 6//1\r\n"
        "f 3/3/2 6/2/1 7/4/2\r\n"
        "f 1/1/1 4/4/1 8/2/2 9/3/2\r\n"
        "f 4 3 7 8 \r\n"
        "v 5 0 0\r\nv 6 0 0\r\nv 6.5 1 0\r\nv 5.5 2 0\r\nv 4.5 1 0\r\n"
        "f 10 11 12 13 14\r\n"
    ),
    # Relative indices count back from the entries read so far.
    "relative.obj": (
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvt 0.25 0.75\n"
        "f -3/-1/-1 -2/-1/-1 -1/-1/-1\n"
        "v 1 1 0\nv 2 2 1\nvt 0.5 0.5\n"
        "f -4 -2 -1\n"
        "f 2/2 -2/-1 3/1\n"
    ),
    # A generated grid written with mixed separators.
    "grid.obj": "".join(
        ["v %d %d %.3f\n" % (i % 7, i // 7, (i * 37 % 11) / 10.0) for i in range(49)]
        + ["vn 0 0 1\n"]
        + [
            "f %d//1%s%d//1%s%d//1%s%d//1\n"
            % (j * 7 + i + 1, sep, j * 7 + i + 2, sep, j * 7 + i + 9, sep, j * 7 + i + 8)
            for j in range(6)
            for i in range(6)
            for sep in [" \t"[(i + j) % 2]]
        ]
    ),
    # A face index past the vertex list, and index 0.
    "bad_index.obj": "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 7\n",
    "zero_index.obj": "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n",
}


def main():
    folder = sys.argv[1]
    for name, text in FILES.items():
        path = os.path.join(folder, name)
        with open(path, "w", newline="") as f:
            f.write(text)
        try:
            faces = read(path)
        except pyassimp.errors.AssimpError:  # Assimp refused the file
            print("file %s 0 0" % name)
            continue
        print("file %s 1 %d" % (name, len(faces)))
        for corners in faces:
            print("face %d" % len(corners))
            print("\n".join(corners))


def read(path):
    # The raw structures of the scene: pyassimp's own conversion to arrays
    # refuses meshes whose faces differ in corner count.
    scene = core._assimp_lib.load(path.encode(), 0)
    if not scene:
        raise pyassimp.errors.AssimpError("Could not import file")
    faces = []
    try:
        s = scene.contents
        for m in range(s.mNumMeshes):
            mesh = s.mMeshes[m].contents
            for f in range(mesh.mNumFaces):
                face = mesh.mFaces[f]
                corners = []
                for k in range(face.mNumIndices):
                    i = face.mIndices[k]
                    p = mesh.mVertices[i]
                    has_n = bool(mesh.mNormals)
                    has_t = bool(mesh.mTextureCoords[0])
                    n = mesh.mNormals[i] if has_n else None
                    t = mesh.mTextureCoords[0][i] if has_t else None
                    corners.append("corner %r %r %r %d %r %r %r %d %r %r" % (
                        p.x, p.y, p.z, has_n, n.x if n else 0.0, n.y if n else 0.0, n.z if n else 0.0,
                        has_t, t.x if t else 0.0, t.y if t else 0.0))
                faces.append(corners)
    finally:
        core._assimp_lib.release(scene)
    return faces


if __name__ == "__main__":
    main()
