#!/usr/bin/env python3
"""Writes the golden files of the light and render settings serialization tests, encoded
independently with Python's struct module from the stored layouts.

Run from this folder: python3 make_lighting_golden.py

  light_le.bin / light_be.bin     one light of the current version (7), little- and big-endian:
                                  the behaviour part (game object reference, enabled flag,
                                  alignment), then the light's 16 fields with their alignment points
  light_typetree.bin              the light's type tree (nested stored form of file version 9)
  light_v2_le.bin + _typetree     version 2: no cookie size, "m_ActuallyLightmapped" (true) in place
                                  of the baked index, intensity 0.25
  light_v5_le.bin + _typetree     version 5: cookie size, "m_ActuallyLightmapped" true, intensity 0.25
  light_v6_le.bin + _typetree     version 6: "m_ActuallyLightmapped" false, intensity 0.25
  rendersettings_le.bin           render settings of version 7 (no base fields), little-endian
  rendersettings_typetree.bin     its type tree
  rendersettings_v1_le.bin + _typetree   version 1: "m_AmbientLight" (0.2, 0.3, 0.4, 1), intensity 1,
                                  no ambient colours or mode
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
from stored_form_goldens import ALIGN, Writer, node, type_tree  # noqa: E402
from stored_form_goldens import pptr_node as pptr, write as write_golden  # noqa: E402

SIMPLE_EDITOR = 0x800
MASK = 0x400001
BAKED = 0x800001


def write(name, data):
    write_golden(HERE, name, data)


# ---- Light ----------------------------------------------------------------------------------

SHADOWS = [('m_Type', 'int', 2), ('m_Resolution', 'int', 1), ('m_CustomResolution', 'int', 512), ('m_Strength', 'float', 0.75),
           ('m_Bias', 'float', 0.125), ('m_NormalBias', 'float', 0.5), ('m_NearPlane', 'float', 0.25)]

# (name, kind, value, flags, aligned after)
LIGHT_V7 = [
    ('m_Type', 'int', 0, SIMPLE_EDITOR, False),
    ('m_Color', 'ColorRGBA', (0.5, 0.25, 0.125, 1.0), SIMPLE_EDITOR, False),
    ('m_Intensity', 'float', 1.5, 0, False),
    ('m_Range', 'float', 12.5, SIMPLE_EDITOR, False),
    ('m_SpotAngle', 'float', 45.0, SIMPLE_EDITOR, False),
    ('m_CookieSize', 'float', 6.0, 0, False),
    ('m_Shadows', 'ShadowSettings', None, 0, False),
    ('m_Cookie', 'PPtr<Texture>', (0, 0), 0, False),
    ('m_DrawHalo', 'bool', True, SIMPLE_EDITOR, True),
    ('m_BakedIndex', 'int', 3, BAKED, True),
    ('m_Flare', 'PPtr<Flare>', (0, 0), 0, False),
    ('m_RenderMode', 'int', 2, 0, False),
    ('m_CullingMask', 'BitField', 0x00FF00FF, 0, False),
    ('m_Lightmapping', 'int', 1, 0, False),
    ('m_AreaSize', 'Vector2f', (2.0, 3.0), 0, False),
    ('m_BounceIntensity', 'float', 0.5, 0, False),
]


def light_fields(version, intensity=None, lightmapped=None):
    fields = []
    for name, kind, value, flags, aligned in LIGHT_V7:
        if name == 'm_CookieSize' and version <= 2:
            continue
        if name == 'm_Intensity' and intensity is not None:
            value = intensity
        if name == 'm_BakedIndex' and version <= 6:
            fields.append(('m_ActuallyLightmapped', 'bool', lightmapped, 0, True))
            continue
        fields.append((name, kind, value, flags, aligned))
    return fields


def encode_light(order, fields):
    w = Writer(order)
    w.put('iq', 0, 0)
    w.put('B', 1)
    w.align()
    for name, kind, value, flags, aligned in fields:
        if kind in ('int',):
            w.put('i', value)
        elif kind == 'BitField':
            w.put('I', value)
        elif kind == 'float':
            w.put('f', value)
        elif kind == 'bool':
            w.put('B', 1 if value else 0)
        elif kind == 'ColorRGBA':
            w.put('ffff', *value)
        elif kind == 'Vector2f':
            w.put('ff', *value)
        elif kind.startswith('PPtr'):
            w.put('iq', *value)
        elif kind == 'ShadowSettings':
            for _, k, v in SHADOWS:
                w.put('i' if k == 'int' else 'f', v)
        if aligned:
            w.align()
    return bytes(w.out)


def light_tree(version, fields):
    children = [pptr('PPtr<GameObject>', 'm_GameObject', flags=0x10041), node('bool', 'm_Enabled', 1, flags=0x101 | ALIGN)]
    for name, kind, value, flags, aligned in fields:
        f = flags | (ALIGN if aligned else 0)
        if kind in ('int', 'float'):
            children.append(node(kind, name, 4, flags=f))
        elif kind == 'bool':
            children.append(node('bool', name, 1, flags=f))
        elif kind == 'ColorRGBA':
            children.append(node('ColorRGBA', name, flags=f, children=[node('float', c, 4) for c in 'rgba']))
        elif kind == 'Vector2f':
            children.append(node('Vector2f', name, flags=f, children=[node('float', c, 4) for c in 'xy']))
        elif kind.startswith('PPtr'):
            children.append(pptr(kind, name, flags=f))
        elif kind == 'BitField':
            children.append(node('BitField', name, version=2, flags=f, children=[node('unsigned int', 'm_Bits', 4, flags=MASK)]))
        elif kind == 'ShadowSettings':
            children.append(node('ShadowSettings', name, flags=f, children=[node(k, n, 4) for n, k, _ in SHADOWS]))
    return type_tree(node('Light', 'Base', version=version, children=children))


v7 = light_fields(7)
write('light_le.bin', encode_light('<', v7))
write('light_be.bin', encode_light('>', v7))
write('light_typetree.bin', light_tree(7, v7))
for version, lightmapped in ((2, True), (5, True), (6, False)):
    fields = light_fields(version, intensity=0.25, lightmapped=lightmapped)
    write('light_v%d_le.bin' % version, encode_light('<', fields))
    write('light_v%d_typetree.bin' % version, light_tree(version, fields))

# ---- RenderSettings -------------------------------------------------------------------------

PROBE = tuple(0.01 * (i + 1) for i in range(27))
RS_V7 = [
    ('m_Fog', 'bool', True, SIMPLE_EDITOR, True),
    ('m_FogColor', 'ColorRGBA', (0.25, 0.5, 0.75, 1.0), SIMPLE_EDITOR, False),
    ('m_FogMode', 'int', 1, SIMPLE_EDITOR, False),
    ('m_FogDensity', 'float', 0.125, SIMPLE_EDITOR, False),
    ('m_LinearFogStart', 'float', 2.0, SIMPLE_EDITOR, False),
    ('m_LinearFogEnd', 'float', 40.0, SIMPLE_EDITOR, False),
    ('m_AmbientSkyColor', 'ColorRGBA', (0.5, 0.625, 0.75, 1.0), 0, False),
    ('m_AmbientEquatorColor', 'ColorRGBA', (0.25, 0.375, 0.5, 1.0), 0, False),
    ('m_AmbientGroundColor', 'ColorRGBA', (0.125, 0.0625, 0.03125, 1.0), 0, False),
    ('m_AmbientIntensity', 'float', 1.25, 0, False),
    ('m_AmbientMode', 'int', 1, 0, True),
    ('m_SkyboxMaterial', 'PPtr<Material>', (0, 0), SIMPLE_EDITOR, False),
    ('m_HaloStrength', 'float', 0.75, 0, False),
    ('m_FlareStrength', 'float', 0.5, 0, False),
    ('m_FlareFadeSpeed', 'float', 2.0, 0, False),
    ('m_HaloTexture', 'PPtr<Texture2D>', (0, 0), 0, False),
    ('m_SpotCookie', 'PPtr<Texture2D>', (0, 0), 0, False),
    ('m_DefaultReflectionMode', 'int', 1, 0, False),
    ('m_DefaultReflectionResolution', 'int', 256, 0, False),
    ('m_ReflectionBounces', 'int', 3, 0, False),
    ('m_ReflectionIntensity', 'float', 0.875, 0, False),
    ('m_CustomReflection', 'PPtr<Cubemap>', (0, 0), SIMPLE_EDITOR, False),
    ('m_AmbientProbe', 'SphericalHarmonicsL2', PROBE, 0, False),
    ('m_GeneratedSkyboxReflection', 'PPtr<Cubemap>', (0, 0), SIMPLE_EDITOR, False),
    ('m_Sun', 'PPtr<Light>', (0, 0), 0, False),
    ('m_IndirectSpecularColor', 'ColorRGBA', (0.0, 0.0, 0.0, 1.0), 0, False),
]


def encode_rs(order, fields):
    w = Writer(order)
    for name, kind, value, flags, aligned in fields:
        if kind == 'int':
            w.put('i', value)
        elif kind == 'float':
            w.put('f', value)
        elif kind == 'bool':
            w.put('B', 1 if value else 0)
        elif kind == 'ColorRGBA':
            w.put('ffff', *value)
        elif kind.startswith('PPtr'):
            w.put('iq', *value)
        elif kind == 'SphericalHarmonicsL2':
            w.put('f' * 27, *value)
        if aligned:
            w.align()
    return bytes(w.out)


def rs_tree(version, fields):
    children = []
    for name, kind, value, flags, aligned in fields:
        f = flags | (ALIGN if aligned else 0)
        if kind in ('int', 'float'):
            children.append(node(kind, name, 4, flags=f))
        elif kind == 'bool':
            children.append(node('bool', name, 1, flags=f))
        elif kind == 'ColorRGBA':
            children.append(node('ColorRGBA', name, flags=f, children=[node('float', c, 4) for c in 'rgba']))
        elif kind.startswith('PPtr'):
            children.append(pptr(kind, name, flags=f))
        elif kind == 'SphericalHarmonicsL2':
            children.append(node('SphericalHarmonicsL2', name, flags=f,
                                 children=[node('float', 'sh[%2d]' % i, 4) for i in range(27)]))
    return type_tree(node('RenderSettings', 'Base', version=version, children=children))


write('rendersettings_le.bin', encode_rs('<', RS_V7))
write('rendersettings_typetree.bin', rs_tree(7, RS_V7))
# Version 1: one ambient colour and no gradient colours, intensity or mode.
V1_SKIP = {'m_AmbientSkyColor', 'm_AmbientEquatorColor', 'm_AmbientGroundColor', 'm_AmbientMode'}
v1 = [f for f in RS_V7 if f[0] not in V1_SKIP]
v1 = [(n, k, (1.0 if n == 'm_AmbientIntensity' else v), fl, al) for n, k, v, fl, al in v1]
v1.append(('m_AmbientLight', 'ColorRGBA', (0.2, 0.3, 0.4, 1.0), 0, False))
write('rendersettings_v1_le.bin', encode_rs('<', v1))
write('rendersettings_v1_typetree.bin', rs_tree(1, v1))
