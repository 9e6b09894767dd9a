#!/usr/bin/env python3
"""Writes the golden files of the lightmap settings serialization tests, encoded independently
with Python's struct module from the stored layout (the real-time GI scene mapping first, then the
probes reference, the lightmaps, the mode with its alignment, the GI settings with theirs and the
CPU share).

Run from this folder: python3 make_lightmap_settings_golden.py

  lightmapsettings_le.bin / _be.bin   version 7, little- and big-endian; baked lightmaps off, so the
                                      environment lighting mode 1 is stored as 0
  lightmapsettings_typetree.bin       its type tree (nested stored form of file version 9)
  lightmapsettings_v3_le.bin + _typetree   version 3: lightmaps mode 2 stored (read as 1)
  lightmapsettings_v1_le.bin + _typetree   version 1 with GI settings of version 1: no mapping,
                                      "m_DynamicEnv" false, baked off and realtime on stored
  lightmapsettings_badmapping_le.bin  version 7 whose first renderer names system 5 of 2
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
from stored_form_goldens import ALIGN, Writer, node, type_tree  # noqa: E402
from stored_form_goldens import pptr_node as pptr, vector_node as vector, write as write_golden  # noqa: E402


def h(seed):
    return bytes((seed * 17 + i * 3) & 0xFF for i in range(16))


# (renderer (file, path), st, systemId, instanceHash)
RENDERERS = [((0, 0), (0.5, 0.25, 0.125, 0.0625), 0, h(1)), ((0, 0), (1.0, 1.0, 0.0, 0.0), 1, h(2))]
# (rendererIndex, rendererSize, atlasIndex, atlasOffsetX, atlasOffsetY, input hash, radiosity hash)
SYSTEMS = [(0, 1, 0, 4, 8, h(3), h(4)), (1, 1, 0, 12, 16, h(5), h(6))]
PROBESETS = [h(7), h(8)]
ATLASES = [(256, h(9), 0)]
CHUNKS = [(1, 1, 1)]
LIGHTMAPS = 2
MODE = 2
GI = (1.5, 2.5, 3.5, 0.75)  # bounce, indirect output, albedo boost, temporal coherence
CPU = 40


class SettingsWriter(Writer):
    def raw(self, data):
        self.out += data


def encode(order, version=7, gi_version=2, renderers=RENDERERS, dynamic_env=False, baked=False, realtime=True):
    w = SettingsWriter(order)
    if version >= 7:
        w.put('i', len(renderers))
        for ref, st, system, instance in renderers:
            w.put('iq', *ref)
            w.put('ffff', *st)
            w.put('i', system)
            w.raw(instance)
        w.put('i', len(SYSTEMS))
        for index, size, atlas, x, y, input_hash, radiosity in SYSTEMS:
            w.put('IIiii', index, size, atlas, x, y)
            w.raw(input_hash)
            w.raw(radiosity)
        w.put('i', len(PROBESETS))
        for probeset in PROBESETS:
            w.raw(probeset)
        w.put('i', len(ATLASES))
        for size, atlas_hash, first in ATLASES:
            w.put('i', size)
            w.raw(atlas_hash)
            w.put('i', first)
        w.put('i', len(CHUNKS))
        for chunk in CHUNKS:
            w.put('iii', *chunk)
    w.put('iq', 0, 0)
    w.put('i', LIGHTMAPS)
    for _ in range(LIGHTMAPS):
        w.put('iqiq', 0, 0, 0, 0)
    w.put('i', MODE)
    w.align()
    w.put('ffff', *GI)
    if gi_version >= 2:
        w.put('I', 0)
    else:
        w.put('B', 1 if dynamic_env else 0)
    w.put('BB', 1 if baked else 0, 1 if realtime else 0)
    w.align()
    w.put('i', CPU)
    return bytes(w.out)


def hash128(name):
    return node('Hash128', name, children=[node('UInt8', 'bytes[%d]' % i, 1) for i in range(16)])


def vector4(name):
    return node('Vector4f', name, children=[node('float', c, 4) for c in 'xyzw'])


def mapping():
    renderer = node('EnlightenRendererInformation', 'data', children=[
        pptr('PPtr<Object>', 'renderer'), vector4('dynamicLightmapSTInSystem'), node('int', 'systemId', 4), hash128('instanceHash')])
    system = node('EnlightenSystemInformation', 'data', children=[
        node('unsigned int', 'rendererIndex', 4), node('unsigned int', 'rendererSize', 4), node('int', 'atlasIndex', 4),
        node('int', 'atlasOffsetX', 4), node('int', 'atlasOffsetY', 4), hash128('inputSystemHash'), hash128('radiositySystemHash')])
    atlas = node('EnlightenSystemAtlasInformation', 'data', children=[
        node('int', 'atlasSize', 4), hash128('atlasHash'), node('int', 'firstSystemId', 4)])
    chunk = node('EnlightenTerrainChunksInformation', 'data', children=[
        node('int', 'firstSystemId', 4), node('int', 'numChunksInX', 4), node('int', 'numChunksInY', 4)])
    return node('EnlightenSceneMapping', 'm_EnlightenSceneMapping', children=[
        vector('m_Renderers', renderer), vector('m_Systems', system), vector('m_Probesets', hash128('data')),
        vector('m_SystemAtlases', atlas), vector('m_TerrainChunks', chunk)])


def tree(version=7, gi_version=2):
    lightmap = node('LightmapData', 'data', children=[pptr('PPtr<Texture2D>', 'm_Lightmap'), pptr('PPtr<Texture2D>', 'm_IndirectLightmap')])
    gi = [node('float', n, 4) for n in ('m_BounceScale', 'm_IndirectOutputScale', 'm_AlbedoBoost', 'm_TemporalCoherenceThreshold')]
    gi.append(node('unsigned int', 'm_EnvironmentLightingMode', 4) if gi_version >= 2 else node('bool', 'm_DynamicEnv', 1))
    gi += [node('bool', 'm_EnableBakedLightmaps', 1), node('bool', 'm_EnableRealtimeLightmaps', 1, flags=ALIGN)]
    children = [mapping()] if version >= 7 else []
    children += [pptr('PPtr<LightProbes>', 'm_LightProbes'), vector('m_Lightmaps', lightmap), node('int', 'm_LightmapsMode', 4, flags=ALIGN),
                 node('GISettings', 'm_GISettings', version=gi_version, children=gi), node('int', 'm_RuntimeCPUUsage', 4)]
    return type_tree(node('LightmapSettings', 'Base', version=version, children=children))


def write(name, data):
    write_golden(HERE, name, data)


write('lightmapsettings_le.bin', encode('<'))
write('lightmapsettings_be.bin', encode('>'))
write('lightmapsettings_typetree.bin', tree())
write('lightmapsettings_v3_le.bin', encode('<', version=3))
write('lightmapsettings_v3_typetree.bin', tree(version=3))
write('lightmapsettings_v1_le.bin', encode('<', version=1, gi_version=1, dynamic_env=False, baked=False, realtime=True))
write('lightmapsettings_v1_typetree.bin', tree(version=1, gi_version=1))
bad = [RENDERERS[0][:2] + (5,) + RENDERERS[0][3:], RENDERERS[1]]
write('lightmapsettings_badmapping_le.bin', encode('<', renderers=bad))
