#!/usr/bin/env python3
"""Independent writer of the demo's AnimatorController asset in its stored (streamed) form.

The controller: layer "Base Layer" over one state machine with the states "Idle" and "Move" (one
clip each, one-leaf trees); Idle -> Move at exit time 0.75 with duration 0.25; Move -> Idle on the
trigger "Go" with duration 0.1; the float "Speed" (default 1) multiplies Move's speed. The blob
rules and the constant's types come from make_controller.py; this file adds the asset around it:
the name, "m_ControllerSize" (the relocatable image's size), the constant, "m_TOS", the clip
references (file id, path id), the behaviour description, the behaviours and the threading flag.

Run from this folder: python3 make_animator_controller.py  (writes demo_controller.le.bin with
null clip references, the form the unit tests write). The demo tool's end-to-end test imports
asset_bytes() and passes the clip references the demo file holds.
"""
import struct

import make_controller as mc

crc = mc.crc
SPEED, GO = "Speed", "Go"
FULL_BODY = dict(word0=0xFFFFFFFF, word1=0xFFFFFFFF, word2=3)


def leaf(clip):
    n = mc.node(clip=clip, duration=1.0)
    n.update(m_Blend1dData=None, m_Blend2dData=None, m_BlendDirectData=None)
    return n


def demo_state(name, clip, transitions, speed_param):
    s = mc.state(name, transitions, [[leaf(clip)]], loop=True)
    s.update(m_TagID=0, m_SpeedParamID=crc(speed_param) if speed_param else 0, m_WriteDefaultValues=True, m_CycleOffset=0.0)
    return s


def demo_transition(destination, conditions, name, **kw):
    t = mc.transition(destination, conditions, name, **kw)
    t.update(m_FullPathID=crc(name), m_ID=crc(name))
    return t


def demo_content():
    idle = demo_state("Idle", 0, [demo_transition(1, [], "Idle -> Move", m_HasExitTime=True, m_ExitTime=0.75, m_TransitionDuration=0.25)], None)
    move = demo_state("Move", 1, [demo_transition(0, [mc.condition(1, GO)], "Move -> Idle", m_TransitionDuration=0.1)], SPEED)
    machine = dict(m_StateConstantArray=[idle, move], m_AnyStateTransitionConstantArray=[], m_SelectorStateConstantArray=[],
                   m_DefaultState=0, m_MotionSetCount=1)
    layer = dict(m_StateMachineIndex=0, m_StateMachineMotionSetIndex=0, m_BodyMask=FULL_BODY, m_SkeletonMask=None,
                 m_Binding=crc("Base Layer"), **{"(int&)m_LayerBlendingMode": 0}, m_DefaultWeight=1.0, m_IKPass=True,
                 m_SyncedLayerAffectsTiming=False)
    values = dict(m_ValueArray=[dict(m_ID=crc(SPEED), m_TypeID=0, m_Type=1, m_Index=0), dict(m_ID=crc(GO), m_TypeID=0, m_Type=9, m_Index=0)])
    defaults = dict(m_BoolValues=[False], m_IntValues=[], m_FloatValues=[1.0], m_PositionValues=[], m_QuaternionValues=[],
                    m_ScaleValues=[])
    return dict(m_LayerArray=[layer], m_StateMachineArray=[machine], m_Values=values, m_DefaultValues=defaults)


NAMES = ["Base Layer", "Idle", "Move", "Base Layer.Idle", "Base Layer.Move", SPEED, GO]


class NullablePtr(mc.Ptr):
    """A pointer the run-time builders leave null: no target in the image, a default one in streams."""

    def __init__(self, target, default):
        super().__init__(target)
        self.default = default

    def stream(self, s, v):
        self.target.stream(s, self.default if v is None else v)

    def image(self, img, at, v):
        if v is None:
            img.pointer(at, None)
        else:
            super().image(img, at, v)


# The builders leave a leaf's blend data and a layer's skeleton mask null.
for node_field, default in (("m_Blend1dData", mc.EMPTY_1D), ("m_Blend2dData", mc.EMPTY_2D), ("m_BlendDirectData", mc.EMPTY_DIRECT)):
    i = [n for n, _ in mc.NODE.fields].index(node_field)
    mc.NODE.fields[i] = (node_field, NullablePtr(mc.NODE.fields[i][1].target, default))
    mc.NODE.layout = [(n, NullablePtr(t.target, default) if n == node_field else t, a, b) for n, t, a, b in mc.NODE.layout]
i = [n for n, _ in mc.LAYER.fields].index("m_SkeletonMask")
mc.LAYER.fields[i] = ("m_SkeletonMask", NullablePtr(mc.MASK, dict(m_Data=[])))
mc.LAYER.layout = [(n, NullablePtr(mc.MASK, dict(m_Data=[])) if n == "m_SkeletonMask" else t, a, b) for n, t, a, b in mc.LAYER.layout]


def image_size(content):
    img = mc.Image()
    img.block(mc.CONTROLLER.size, mc.CONTROLLER.alignment)
    mc.CONTROLLER.image(img, 0, content)
    return len(img.b)


def asset_bytes(name="DemoController", clips=((0, 0), (0, 0)), endian="<", behaviours=(), ranges=(), indices=()):
    """`behaviours`: (file id, path id) each; `ranges`: (state path, layer, start, count) each, stored
    sorted by the path's hash (unsigned) then the layer; `indices`: positions in `behaviours`."""
    content = demo_content()
    s = mc.Stream(endian)
    encoded = name.encode()
    s.pack("i", len(encoded))
    s.b += encoded
    s.align()
    s.pack("I", image_size(content))
    mc.CONTROLLER.stream(s, content)
    table = sorted((crc(n), n) for n in NAMES)
    s.pack("i", len(table))
    for key, text in table:
        s.pack("I", key)
        s.pack("i", len(text))
        s.b += text.encode()
        s.align()
    s.pack("i", len(clips))
    for file_id, path_id in clips:
        s.pack("i", file_id)
        s.pack("q", path_id)
    keyed = sorted((crc(path), layer, start, count) for path, layer, start, count in ranges)
    s.pack("i", len(keyed))
    for key, layer, start, count in keyed:
        s.pack("I", key)
        s.pack("i", layer)
        s.pack("I", start)
        s.pack("I", count)
    s.pack("i", len(indices))
    for index in indices:
        s.pack("I", index)
    s.pack("i", len(behaviours))
    for file_id, path_id in behaviours:
        s.pack("i", file_id)
        s.pack("q", path_id)
    s.b.append(1)  # multi-threaded state machine
    s.align()
    return bytes(s.b)


if __name__ == "__main__":
    with open("demo_controller.le.bin", "wb") as f:
        f.write(asset_bytes())
    print("image", image_size(demo_content()), "asset", len(asset_bytes()))
