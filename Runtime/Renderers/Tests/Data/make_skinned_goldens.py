#!/usr/bin/env python3
"""Writes the golden file of the SkinnedMeshRenderer serialization test, encoded with Python's
struct module from the stored layout: the component part, the renderer part (alignment after the
switches, after the references and after the sorting fields), then the skinned renderer's own
fields: quality, the two switches, alignment, the mesh, the bone list, alignment, the blend-shape
weights, the root bone, the bounds (centre, extent) and the dirty flag, alignment.

Run from this folder: python3 make_skinned_goldens.py

  skinnedmeshrenderer_le.bin   one renderer, little-endian
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
from stored_form_goldens import Writer, write  # noqa: E402


def encode(order):
    w = Writer(order)
    w.pptr()                                   # m_GameObject
    w.put('B', 1)                              # m_Enabled
    w.put('BBBBB', 1, 1, 0, 1, 1)              # shadows cast, receive, motion vectors, probes
    w.align()
    w.put('HH', 0xFFFF, 0xFFFF)                # lightmap indices
    w.put('ffff', 1.0, 1.0, 0.0, 0.0)
    w.put('ffff', 1.0, 1.0, 0.0, 0.0)
    w.put('i', 1)                              # one material slot
    w.pptr()
    w.put('i', 0)                              # no subset indices
    w.pptr()                                   # m_StaticBatchRoot
    w.pptr()                                   # m_ProbeAnchor
    w.pptr()                                   # m_LightProbeVolumeOverride
    w.align()
    w.put('i', 0)                              # m_SortingLayerID
    w.put('h', 3)                              # m_SortingOrder
    w.align()
    w.put('i', 2)                              # m_Quality
    w.put('B', 1)                              # m_UpdateWhenOffscreen
    w.put('B', 0)                              # m_SkinnedMotionVectors
    w.align()
    w.pptr()                                   # m_Mesh
    w.put('i', 3)                              # m_Bones: three references
    for _ in range(3):
        w.pptr()
    w.align()
    weights = [0.25, 0.0, 75.5]
    w.put('i', len(weights))
    for x in weights:
        w.put('f', x)
    w.pptr()                                   # m_RootBone
    w.put('fff', 1.5, -2.0, 0.5)               # m_AABB centre
    w.put('fff', 3.0, 4.0, 0.125)              # m_AABB extent
    w.put('B', 0)                              # m_DirtyAABB
    w.align()
    return bytes(w.out)


if __name__ == '__main__':
    write(HERE, 'skinnedmeshrenderer_le.bin', encode('<'))
