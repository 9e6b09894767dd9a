#!/usr/bin/env python3
"""Writes the golden files of the Font serialization tests, encoded with Python's struct module
from the stored layout of a Font: the name, the spacing fields, the default material, the glyph
table (uint32 index, uv and vert rectangles, advance, flipped byte, alignment), the texture, the
kerning pairs (two uint16 codes and a float), the pixel scale, the file bytes, the size as a float,
ascent, descent, default style, family names, fallback fonts and the rendering mode. Older
versions come with their type trees (nested stored form of file version 9).

Run from this folder: python3 make_font_goldens.py

  font_static_le.bin / _be.bin     a static font of the current version, little- and big-endian
  font_size_12_7_le.bin            the same with the size stored as 12.7 (and _m3_5 as -3.5)
  font_dynamic_le.bin              a dynamic font that still carries one stored glyph and 5 file bytes
  font_dynamic_written_le.bin      what writing it gives: an empty glyph table
  font_v1_typetree.bin / _le.bin   version 1: glyphs without advance (vert width 7), line spacing 15
  font_v3_typetree.bin / _le.bin   version 3: a 16 x 16 grid, start offset 32, one kerning pair (65, 0.5)
  font_v3_huge_typetree.bin / _le.bin   a grid of 70000 x 70000 cells
  font_v4_typetree.bin / _le.bin   version 4 without m_Descent: ascent 14, line spacing 16
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'Serialization', 'Tests', 'Data'))
from stored_form_goldens import ALIGN, HIDDEN, Writer, array_node, node, string_node, type_tree  # noqa: E402
from stored_form_goldens import pptr_node as pptr, vector_node as vector  # noqa: E402
from stored_form_goldens import write as write_golden  # noqa: E402

STATIC_GLYPHS = [
    dict(index=33, uv=(0.25, 0.5, 0.125, 0.25), vert=(1.0, 12.0, 7.0, -13.0), advance=8.0, flipped=0),
    dict(index=65, uv=(0.5, 0.75, 0.25, -0.125), vert=(0.0, 10.0, 9.0, -11.0), advance=10.0, flipped=1),
]
STATIC = dict(name='Grid Sans', ascii=32, tracking=1.5, line_spacing=14.0, spacing=2, padding=1, convert=1,
              glyphs=STATIC_GLYPHS, kerning=[(65, 86, -1.5), (86, 65, -0.75)], pixel_scale=0.1, data=b'',
              size=12.0, ascent=11.0, descent=-3.0, style=0, names=['Grid Sans', 'Fallback'], fallbacks=0,
              mode=2)


def glyph(w, g, version=2):
    w.put('I', g['index'])
    w.put('ffff', *g['uv'])
    w.put('ffff', *g['vert'])
    if version >= 2:
        w.put('f', g['advance'])
    w.put('B', g['flipped'])
    w.align()


def encode(f, order='<', version=5, grid=None, glyph_version=2):
    w = Writer(order)
    w.string(f['name'])
    w.put('i', f['ascii'])
    w.put('f', f['tracking'])
    w.put('f', f['line_spacing'])
    w.put('i', f['spacing'])
    w.put('i', f['padding'])
    w.put('i', f['convert'])
    w.pptr()
    w.put('i', len(f['glyphs']))
    for g in f['glyphs']:
        glyph(w, g, glyph_version)
    w.pptr()
    w.put('i', len(f['kerning']))
    for first, second, amount in f['kerning']:
        w.put('HHf', first, second, amount)
    w.put('f', f['pixel_scale'])
    w.align()
    if version <= 3:
        # The stored tree holds the grid fields whether or not the font is a grid.
        w.put('B', 1 if grid else 0)
        w.align()
        grid = grid or dict(x=0, y=0, kerning=[])
        w.put('ii', grid['x'], grid['y'])
        w.put('i', len(grid['kerning']))
        for code, amount in grid['kerning']:
            w.put('if', code, amount)
    w.put('i', len(f['data']))
    w.out += f['data']
    w.align()
    w.put('f', f['size'])
    w.put('f', f['ascent'])
    if version >= 5:
        w.put('f', f['descent'])
    w.put('I', f['style'])
    w.put('i', len(f['names']))
    for name in f['names']:
        w.string(name)
    w.put('i', f['fallbacks'])
    w.align()
    w.put('i', f['mode'])
    return bytes(w.out)


def rectf(name):
    return node('Rectf', name, version=2, children=[node('float', c, 4) for c in ('x', 'y', 'width', 'height')])


def glyph_node(version):
    children = [node('unsigned int', 'index', 4), rectf('uv'), rectf('vert')]
    if version >= 2:
        children.append(node('float', 'advance', 4))
    children.append(node('bool', 'flipped', 1, flags=ALIGN))
    return node('CharacterInfo', 'data', version=version, children=children)


def font_tree(version, glyph_version=2):
    children = [string_node('m_Name'), node('int', 'm_AsciiStartOffset', 4), node('float', 'm_Tracking', 4),
                node('float', 'm_LineSpacing', 4), node('int', 'm_CharacterSpacing', 4), node('int', 'm_CharacterPadding', 4),
                node('int', 'm_ConvertCase', 4), pptr('PPtr<Material>', 'm_DefaultMaterial'),
                vector('m_CharacterRects', glyph_node(glyph_version)), pptr('PPtr<Texture>', 'm_Texture', flags=HIDDEN)]
    pair = node('pair', 'data', children=[node('pair', 'first', children=[node('UInt16', 'first', 2), node('UInt16', 'second', 2)]),
                                          node('float', 'second', 4)])
    children.append(node('map', 'm_KerningValues', flags=HIDDEN, children=[array_node(pair)]))
    children.append(node('float', 'm_PixelScale', 4, flags=HIDDEN | ALIGN))
    if version <= 3:
        children.append(node('bool', 'm_GridFont', 1, flags=ALIGN))
        children.append(node('int', 'm_FontCountX', 4))
        children.append(node('int', 'm_FontCountY', 4))
        children.append(vector('m_PerCharacterKerning', node('pair', 'data', children=[node('int', 'first', 4), node('float', 'second', 4)])))
    children.append(vector('m_FontData', node('char', 'data', 1), flags=HIDDEN, array_flags=ALIGN))
    children.append(node('float', 'm_FontSize', 4, flags=HIDDEN))
    children.append(node('float', 'm_Ascent', 4, flags=HIDDEN))
    if version >= 5:
        children.append(node('float', 'm_Descent', 4, flags=HIDDEN))
    children.append(node('unsigned int', 'm_DefaultStyle', 4, flags=HIDDEN))
    children.append(vector('m_FontNames', string_node('data'), flags=HIDDEN))
    children.append(vector('m_FallbackFonts', pptr('PPtr<Font>', 'data'), flags=HIDDEN | ALIGN))
    children.append(node('int', 'm_FontRenderingMode', 4))
    return node('Font', 'Base', version=version, children=children)


def write(name, data):
    write_golden(HERE, name, data)


write('font_static_le.bin', encode(STATIC))
write('font_static_be.bin', encode(STATIC, '>'))
write('font_size_12_7_le.bin', encode(dict(STATIC, size=12.7)))
write('font_size_m3_5_le.bin', encode(dict(STATIC, size=-3.5)))
dynamic = dict(STATIC, name='Liberation Sans', convert=-2, data=b'abcde', names=['Liberation Sans'], kerning=[])
write('font_dynamic_le.bin', encode(dynamic))
write('font_dynamic_written_le.bin', encode(dict(dynamic, glyphs=[])))

v1_glyphs = [dict(index=0xFFFFFFFF, uv=(0.0, 0.0, 0.5, 0.5), vert=(0.0, 0.0, 7.0, -9.0), advance=0.0, flipped=0)]
v1 = dict(STATIC, glyphs=v1_glyphs, line_spacing=15.0, convert=0, kerning=[], ascent=14.0)
write('font_v1_typetree.bin', type_tree(font_tree(1, glyph_version=1)))
write('font_v1_le.bin', encode(v1, version=1, grid=None, glyph_version=1))

grid_font = dict(STATIC, glyphs=[], convert=0, kerning=[], pixel_scale=0.1, line_spacing=16.0, ascent=14.0, ascii=32)
write('font_v3_typetree.bin', type_tree(font_tree(3)))
write('font_v3_le.bin', encode(grid_font, version=3, grid=dict(x=16, y=16, kerning=[(65, 0.5)])))
write('font_v3_huge_typetree.bin', type_tree(font_tree(3)))
write('font_v3_huge_le.bin', encode(grid_font, version=3, grid=dict(x=70000, y=70000, kerning=[])))

v4 = dict(STATIC, ascent=14.0, line_spacing=16.0)
write('font_v4_typetree.bin', type_tree(font_tree(4)))
write('font_v4_le.bin', encode(v4, version=4))
