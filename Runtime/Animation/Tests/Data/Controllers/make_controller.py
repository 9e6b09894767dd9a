#!/usr/bin/env python3
"""Independent writer of a stored controller constant (run from this folder).

A generic model of the blob rules: every type knows its in-memory size and alignment; the stream
form writes members in order (4-byte values, bools as bytes, float3 as 12 bytes, an alignment to 4
where a type marks it, arrays as a count and the elements, pointers as their targets inline); the
relocatable image places the root at 0 and every pointer target or array element block at the next
multiple of its alignment after the end of the output, depth first in member order, pointers
holding (target - own location).

controller.<le|be>.bin: the holder stream "m_ControllerSize" (the image size), then the constant:
two layers (one with a two-element skeleton mask, one with an empty mask), two state machines with
states, transitions, conditions, any-state transitions, an entry and an exit selector, one-, two-
dimensional and direct blend trees, a parameter layout and default values.
controller.image.bin: its relocatable image.
controller-old.<le|be>.bin: the same controller in an older layout: "m_HumanLayerArray" for the
layers, states of version 2 with "m_ID" for "m_PathID" and a leaf table (stored clip ids 1000+,
renumbered to 0.. by the table), blend-tree nodes of version 1 holding "m_ChildThresholdArray"
instead of "m_Blend1dData". Read with the tolerant reader it is the same controller.
state-v1.le.bin: one state of version 1 (its cycle offset 0.75 is dropped).
state-v2-leaves.le.bin: one state of version 2 with blend-tree index array {0}, one node of clip
id 9 and a leaf table {IDArray {7, 9}, IndexOffset 4}: the node's clip becomes 5, the index array
keeps its one entry.
../Fuzz/controller_constant/: the fuzz target's seeds, the controller files padded so that each
reaches each of its three readers (length % 3).
"""
import struct
import zlib


def crc(text):
    return zlib.crc32(text.encode()) & 0xFFFFFFFF


def align(n, a):
    return (n + a - 1) // a * a


# ---- types --------------------------------------------------------------------------------
class Scalar:
    def __init__(self, fmt):
        self.fmt = fmt
        self.size = 1 if fmt == "?" else 4
        self.alignment = self.size

    def stream(self, s, v):
        s.pack(self.fmt, v)

    def image(self, img, at, v):
        img.put(at, self.fmt, v)


U32, I32, F32, BOOL = Scalar("I"), Scalar("i"), Scalar("f"), Scalar("?")


class Floats:
    def __init__(self, stored, size, alignment):
        self.stored, self.size, self.alignment = stored, size, alignment

    def stream(self, s, v):
        for x in v[:self.stored]:
            s.pack("f", x)

    def image(self, img, at, v):
        vals = list(v) + [0.0] * (self.size // 4 - len(v))
        img.put(at, "%df" % (self.size // 4), *vals)


FLOAT3, FLOAT4, VECTOR2 = Floats(3, 16, 16), Floats(4, 16, 16), Floats(2, 8, 4)


class Ptr:
    size = alignment = 8

    def __init__(self, target):
        self.target = target

    def stream(self, s, v):
        self.target.stream(s, v)

    def image(self, img, at, v):
        t = img.block(self.target.size, self.target.alignment)
        img.pointer(at, t)
        self.target.image(img, t, v)


class Array:
    """One-member array (count at the unit's start) or, split, a count sharing the unit before."""

    def __init__(self, element, aligned_after=False):
        self.element = element
        self.aligned_after = aligned_after

    def stream(self, s, v):
        s.pack("i", len(v))
        for e in v:
            self.element.stream(s, e)
        if self.aligned_after:
            s.align()

    def image_at(self, img, count_at, pointer_at, v):
        img.put(count_at, "I", len(v))
        if not v:
            img.pointer(pointer_at, None)
            return
        e = self.element
        elements = img.block(e.size * len(v), e.alignment)
        img.pointer(pointer_at, elements)
        for i, x in enumerate(v):
            e.image(img, elements + i * e.size, x)


class Struct:
    """fields: (name, type) with type an Array (one member), ("split", Array), or "align"."""

    def __init__(self, name, fields):
        self.name = name
        self.fields = fields
        self.layout = []
        off, top = 0, 1
        for name_, t in fields:
            if t == "align":
                continue
            if isinstance(t, tuple):  # split array: a 4-byte count, then the pointer
                count_at = align(off, 4)
                pointer_at = align(count_at + 4, 8)
                self.layout.append((name_, t[1], count_at, pointer_at))
                off, top = pointer_at + 8, max(top, 8)
            elif isinstance(t, Array):
                at = align(off, 8)
                self.layout.append((name_, t, at, at + 8))
                off, top = at + 16, max(top, 8)
            else:
                at = align(off, t.alignment)
                self.layout.append((name_, t, at, None))
                off, top = at + t.size, max(top, t.alignment)
        self.size, self.alignment = align(off, top), top

    def stream(self, s, v):
        for name_, t in self.fields:
            if t == "align":
                s.align()
            elif isinstance(t, tuple):
                t[1].stream(s, v[name_])
            else:
                t.stream(s, v[name_])

    def image(self, img, at, v):
        for name_, t, a, b in self.layout:
            if isinstance(t, Array):
                t.image_at(img, at + a, at + b, v[name_])
            else:
                t.image(img, at + a, v[name_])


class Stream:
    def __init__(self, endian):
        self.e = endian
        self.b = bytearray()

    def pack(self, fmt, v):
        self.b += struct.pack(self.e + fmt, v)

    def align(self):
        while len(self.b) % 4:
            self.b.append(0)


class Image:
    def __init__(self):
        self.b = bytearray()

    def block(self, size, alignment):
        start = align(len(self.b), alignment)
        self.b += bytes(start + size - len(self.b))
        return start

    def put(self, at, fmt, *values):
        struct.pack_into("<" + fmt, self.b, at, *values)

    def pointer(self, at, target):
        self.put(at, "q", 0 if target is None else target - at)


# ---- the controller's types, current layout -----------------------------------------------------
CONDITION = Struct("ConditionConstant", [("m_ConditionMode", U32), ("m_EventID", U32), ("m_EventThreshold", F32), ("m_ExitTime", F32)])
TRANSITION = Struct("TransitionConstant", [
    ("m_ConditionConstantArray", Array(Ptr(CONDITION))), ("m_DestinationState", U32), ("m_FullPathID", U32), ("m_ID", U32),
    ("m_UserID", U32), ("m_TransitionDuration", F32), ("m_TransitionOffset", F32), ("m_ExitTime", F32), ("m_HasExitTime", BOOL),
    ("m_HasFixedDuration", BOOL), ("", "align"), ("m_InterruptionSource", I32), ("m_OrderedInterruption", BOOL),
    ("m_CanTransitionToSelf", BOOL), ("", "align")])
SELECTOR_TRANSITION = Struct("SelectorTransitionConstant", [("m_Destination", U32), ("m_ConditionConstantArray", ("split", Array(Ptr(CONDITION))))])
SELECTOR = Struct("SelectorStateConstant", [("m_TransitionConstantArray", Array(Ptr(SELECTOR_TRANSITION))), ("m_FullPathID", U32),
                                            ("m_IsEntry", BOOL), ("", "align")])
BLEND1D = Struct("Blend1dDataConstant", [("m_ChildThresholdArray", Array(F32))])
NEIGHBORS = Struct("MotionNeighborList", [("m_NeighborArray", Array(U32))])
BLEND2D = Struct("Blend2dDataConstant", [("m_ChildPositionArray", Array(VECTOR2)), ("m_ChildMagnitudeArray", Array(F32)),
                                         ("m_ChildPairVectorArray", Array(VECTOR2)), ("m_ChildPairAvgMagInvArray", Array(F32)),
                                         ("m_ChildNeighborListArray", Array(NEIGHBORS))])
DIRECT = Struct("BlendDirectDataConstant", [("m_ChildBlendEventIDArray", Array(U32)), ("m_NormalizedBlendValues", BOOL), ("", "align")])
NODE_HEAD = [("m_BlendType", U32), ("m_BlendEventID", U32), ("m_BlendEventYID", U32), ("m_ChildIndices", ("split", Array(U32)))]
NODE_TAIL = [("m_ClipID", U32), ("m_Duration", F32), ("m_CycleOffset", F32), ("m_Mirror", BOOL), ("", "align")]
NODE = Struct("BlendTreeNodeConstant", NODE_HEAD + [("m_Blend1dData", Ptr(BLEND1D)), ("m_Blend2dData", Ptr(BLEND2D)),
                                                    ("m_BlendDirectData", Ptr(DIRECT))] + NODE_TAIL)
TREE = Struct("BlendTreeConstant", [("m_NodeArray", Array(Ptr(NODE)))])
STATE_FIELDS = [("m_TransitionConstantArray", Array(Ptr(TRANSITION))), ("m_BlendTreeConstantIndexArray", Array(I32)),
                ("m_BlendTreeConstantArray", Array(Ptr(TREE))), ("m_NameID", U32), ("m_PathID", U32), ("m_FullPathID", U32),
                ("m_TagID", U32), ("m_SpeedParamID", U32), ("m_MirrorParamID", U32), ("m_CycleOffsetParamID", U32), ("m_Speed", F32),
                ("m_CycleOffset", F32), ("m_IKOnFeet", BOOL), ("m_WriteDefaultValues", BOOL), ("m_Loop", BOOL), ("m_Mirror", BOOL),
                ("", "align")]
STATE = Struct("StateConstant", STATE_FIELDS)
MACHINE = Struct("StateMachineConstant", [("m_StateConstantArray", Array(Ptr(STATE))),
                                          ("m_AnyStateTransitionConstantArray", Array(Ptr(TRANSITION))),
                                          ("m_SelectorStateConstantArray", Array(Ptr(SELECTOR))), ("m_DefaultState", U32),
                                          ("m_MotionSetCount", U32)])
BODY = Struct("HumanPoseMask", [("word0", U32), ("word1", U32), ("word2", U32)])
MASK_ELEMENT = Struct("SkeletonMaskElement", [("m_PathHash", U32), ("m_Weight", F32)])
MASK = Struct("SkeletonMask", [("m_Data", Array(MASK_ELEMENT))])
LAYER = Struct("LayerConstant", [("m_StateMachineIndex", U32), ("m_StateMachineMotionSetIndex", U32), ("m_BodyMask", BODY),
                                 ("m_SkeletonMask", Ptr(MASK)), ("m_Binding", U32), ("(int&)m_LayerBlendingMode", I32),
                                 ("m_DefaultWeight", F32), ("m_IKPass", BOOL), ("m_SyncedLayerAffectsTiming", BOOL), ("", "align")])
VALUE = Struct("ValueConstant", [("m_ID", U32), ("m_TypeID", U32), ("m_Type", U32), ("m_Index", U32)])
VALUES = Struct("ValueArrayConstant", [("m_ValueArray", Array(VALUE))])
VALUE_ARRAY = Struct("ValueArray", [("m_BoolValues", Array(BOOL, aligned_after=True)), ("m_IntValues", Array(I32)),
                                    ("m_FloatValues", Array(F32)), ("m_PositionValues", Array(FLOAT3)),
                                    ("m_QuaternionValues", Array(FLOAT4)), ("m_ScaleValues", Array(FLOAT3))])
CONTROLLER = Struct("ControllerConstant", [("m_LayerArray", Array(Ptr(LAYER))), ("m_StateMachineArray", Array(Ptr(MACHINE))),
                                           ("m_Values", Ptr(VALUES)), ("m_DefaultValues", Ptr(VALUE_ARRAY))])

# ---- the older layout ---------------------------------------------------------------------
LEAF = Struct("LeafInfoConstant", [("m_IDArray", Array(U32)), ("m_IndexOffset", U32)])
OLD_NODE = Struct("BlendTreeNodeConstant", NODE_HEAD + [("m_ChildThresholdArray", Array(F32)), ("m_Blend2dData", Ptr(BLEND2D)),
                                                        ("m_BlendDirectData", Ptr(DIRECT))] + NODE_TAIL)
OLD_TREE = Struct("BlendTreeConstant", [("m_NodeArray", Array(Ptr(OLD_NODE)))])
OLD_STATE = Struct("StateConstant", [(n if n != "m_PathID" else "m_ID", t if n != "m_BlendTreeConstantArray" else Array(Ptr(OLD_TREE)))
                                     for n, t in STATE_FIELDS] + [("m_LeafInfoArray", Array(LEAF))])
OLD_MACHINE = Struct("StateMachineConstant", [("m_StateConstantArray", Array(Ptr(OLD_STATE)))] + MACHINE.fields[1:])
OLD_CONTROLLER = Struct("ControllerConstant", [("m_HumanLayerArray", Array(Ptr(LAYER))), ("m_StateMachineArray", Array(Ptr(OLD_MACHINE))),
                                               ("m_Values", Ptr(VALUES)), ("m_DefaultValues", Ptr(VALUE_ARRAY))])


# ---- content --------------------------------------------------------------------------------
def condition(mode, name, threshold=0.0, exit_time=0.0):
    return dict(m_ConditionMode=mode, m_EventID=crc(name), m_EventThreshold=threshold, m_ExitTime=exit_time)


def transition(destination, conditions, name, **kw):
    t = dict(m_ConditionConstantArray=conditions, m_DestinationState=destination, m_FullPathID=crc("Base Layer." + name),
             m_ID=crc(name), m_UserID=0, m_TransitionDuration=0.25, m_TransitionOffset=0.0, m_ExitTime=0.9, m_HasExitTime=False,
             m_HasFixedDuration=False, m_InterruptionSource=0, m_OrderedInterruption=True, m_CanTransitionToSelf=False)
    t.update(kw)
    return t


EMPTY_1D = dict(m_ChildThresholdArray=[])
EMPTY_2D = dict(m_ChildPositionArray=[], m_ChildMagnitudeArray=[], m_ChildPairVectorArray=[], m_ChildPairAvgMagInvArray=[],
                m_ChildNeighborListArray=[])
EMPTY_DIRECT = dict(m_ChildBlendEventIDArray=[], m_NormalizedBlendValues=False)


def node(kind=0, event="", children=(), clip=0xFFFFFFFF, d1=None, d2=None, direct=None, duration=0.0, cycle=0.0, mirror=False, event_y=""):
    return dict(m_BlendType=kind, m_BlendEventID=crc(event) if event else 0xFFFFFFFF, m_BlendEventYID=crc(event_y) if event_y else 0xFFFFFFFF,
                m_ChildIndices=list(children), m_Blend1dData=d1 or EMPTY_1D, m_Blend2dData=d2 or EMPTY_2D,
                m_BlendDirectData=direct or EMPTY_DIRECT, m_ClipID=clip, m_Duration=duration, m_CycleOffset=cycle, m_Mirror=mirror)


def state(name, transitions, trees, cycle=0.0, loop=False, speed=1.0):
    return dict(m_TransitionConstantArray=transitions, m_BlendTreeConstantIndexArray=list(range(len(trees))),
                m_BlendTreeConstantArray=[dict(m_NodeArray=t) for t in trees], m_NameID=crc(name), m_PathID=crc("Base Layer." + name),
                m_FullPathID=crc("Base Layer." + name), m_TagID=crc("tag") if loop else 0, m_SpeedParamID=crc("Speed") if loop else 0,
                m_MirrorParamID=0, m_CycleOffsetParamID=0, m_Speed=speed, m_CycleOffset=cycle, m_IKOnFeet=True, m_WriteDefaultValues=not loop,
                m_Loop=loop, m_Mirror=False)


IDLE = state("Idle", [transition(1, [condition(1, "Jump"), condition(3, "Speed", 0.5)], "Idle -> Run", m_HasExitTime=True,
                                 m_InterruptionSource=3, m_CanTransitionToSelf=True)],
             [[node(clip=0, duration=1.0, cycle=0.25, mirror=True)]], cycle=0.1)
RUN = state("Run", [], [[node(0, "Speed", (1, 2), d1=dict(m_ChildThresholdArray=[0.0, 1.0])), node(clip=1, duration=1.0),
                         node(clip=2, duration=0.5)]], loop=True, speed=1.5, cycle=0.5)
AIM = state("Aim", [transition(0, [condition(4, "Speed", 0.1), condition(7, "Mode", 2.0)], "Aim -> Idle", m_HasFixedDuration=True,
                               m_OrderedInterruption=False)],
            [[node(3, "AimX", (1, 2), event_y="AimY",
                   d2=dict(m_ChildPositionArray=[(0.0, 0.0), (1.0, 0.5)], m_ChildMagnitudeArray=[0.0, 1.118034],
                           m_ChildPairVectorArray=[(0.0, 0.0), (1.0, 0.5), (-1.0, -0.5), (0.0, 0.0)],
                           m_ChildPairAvgMagInvArray=[0.0, 0.8, 0.8, 0.0],
                           m_ChildNeighborListArray=[dict(m_NeighborArray=[1]), dict(m_NeighborArray=[0])])),
              node(clip=3, duration=1.0), node(4, children=(3,), direct=dict(m_ChildBlendEventIDArray=[crc("Speed")], m_NormalizedBlendValues=True)),
              node(clip=4, duration=2.0)]], cycle=0.3)
BASE = dict(m_StateConstantArray=[IDLE, RUN],
            m_AnyStateTransitionConstantArray=[transition(30000, [], "Any -> Entry", m_ExitTime=0.75)],
            m_SelectorStateConstantArray=[
                dict(m_TransitionConstantArray=[dict(m_Destination=0, m_ConditionConstantArray=[condition(2, "Jump")]),
                                                dict(m_Destination=1, m_ConditionConstantArray=[])],
                     m_FullPathID=crc("Base Layer"), m_IsEntry=True),
                dict(m_TransitionConstantArray=[], m_FullPathID=crc("Base Layer"), m_IsEntry=False)],
            m_DefaultState=0, m_MotionSetCount=1)
UPPER = dict(m_StateConstantArray=[AIM], m_AnyStateTransitionConstantArray=[], m_SelectorStateConstantArray=[],
             m_DefaultState=0, m_MotionSetCount=1)
LAYERS = [dict(m_StateMachineIndex=0, m_StateMachineMotionSetIndex=0, m_BodyMask=dict(word0=0xFFFFFFFF, word1=0x3, word2=0),
               m_SkeletonMask=dict(m_Data=[dict(m_PathHash=crc("Hips"), m_Weight=1.0), dict(m_PathHash=crc("Hips/Spine"), m_Weight=0.0)]),
               m_Binding=crc("Base Layer"), **{"(int&)m_LayerBlendingMode": 0}, m_DefaultWeight=1.0, m_IKPass=True,
               m_SyncedLayerAffectsTiming=False),
          dict(m_StateMachineIndex=1, m_StateMachineMotionSetIndex=0, m_BodyMask=dict(word0=0, word1=0, word2=0),
               m_SkeletonMask=dict(m_Data=[]), m_Binding=crc("Upper"), **{"(int&)m_LayerBlendingMode": 1}, m_DefaultWeight=0.5,
               m_IKPass=False, m_SyncedLayerAffectsTiming=True)]
CONTENT = dict(m_LayerArray=LAYERS, m_StateMachineArray=[BASE, UPPER],
               m_Values=dict(m_ValueArray=[dict(m_ID=crc("Speed"), m_TypeID=0, m_Type=1, m_Index=0),
                                           dict(m_ID=crc("Jump"), m_TypeID=0, m_Type=9, m_Index=0),
                                           dict(m_ID=crc("Grounded"), m_TypeID=0, m_Type=4, m_Index=1),
                                           dict(m_ID=crc("Mode"), m_TypeID=0, m_Type=3, m_Index=0)]),
               m_DefaultValues=dict(m_BoolValues=[False, True], m_IntValues=[2], m_FloatValues=[0.25],
                                    m_PositionValues=[(1.0, 2.0, 3.0)], m_QuaternionValues=[(0.0, 0.0, 0.0, 1.0)],
                                    m_ScaleValues=[(1.0, 1.0, 1.0)]))


def old_content():
    """The same controller as an older writer stored it: clip ids through a leaf table."""
    def old_state(s):
        o = dict(s)
        o["m_ID"] = o.pop("m_PathID")
        trees = []
        for t in s["m_BlendTreeConstantArray"]:
            nodes = []
            for n in t["m_NodeArray"]:
                m = dict(n)
                m["m_ChildThresholdArray"] = m.pop("m_Blend1dData")["m_ChildThresholdArray"]
                if m["m_ClipID"] != 0xFFFFFFFF:
                    m["m_ClipID"] += 1000
                nodes.append(m)
            trees.append(dict(m_NodeArray=nodes))
        o["m_BlendTreeConstantArray"] = trees
        o["m_LeafInfoArray"] = [dict(m_IDArray=[1000, 1001, 1002], m_IndexOffset=0), dict(m_IDArray=[1003, 1004], m_IndexOffset=3)]
        return o
    c = dict(CONTENT)
    c["m_HumanLayerArray"] = c.pop("m_LayerArray")
    c["m_StateMachineArray"] = [dict(m, m_StateConstantArray=[old_state(s) for s in m["m_StateConstantArray"]]) for m in c["m_StateMachineArray"]]
    return c


def holder(endian, size, root_type, root):
    s = Stream(endian)
    s.pack("I", size)
    root_type.stream(s, root)
    return bytes(s.b)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    img = Image()
    img.block(CONTROLLER.size, CONTROLLER.alignment)
    CONTROLLER.image(img, 0, CONTENT)
    size = len(img.b)
    write("controller.image.bin", bytes(img.b))
    write("controller.le.bin", holder("<", size, CONTROLLER, CONTENT))
    write("controller.be.bin", holder(">", size, CONTROLLER, CONTENT))
    write("controller-old.le.bin", holder("<", size, OLD_CONTROLLER, old_content()))
    write("controller-old.be.bin", holder(">", size, OLD_CONTROLLER, old_content()))
    v1 = dict(state("Old", [], [], cycle=0.75))
    v1["m_ID"] = v1.pop("m_PathID")
    write("state-v1.le.bin", holder("<", 0, Struct("StateConstant", [(n if n != "m_PathID" else "m_ID", t) for n, t in STATE_FIELDS]), v1))
    v2 = dict(state("Leaves", [], [[node(clip=9, duration=1.0)]]))
    v2["m_ID"] = v2.pop("m_PathID")
    v2["m_BlendTreeConstantArray"][0]["m_NodeArray"][0]["m_ChildThresholdArray"] = []
    v2["m_BlendTreeConstantArray"][0]["m_NodeArray"][0].pop("m_Blend1dData")
    v2["m_LeafInfoArray"] = [dict(m_IDArray=[7, 9], m_IndexOffset=4)]
    write("state-v2-leaves.le.bin", holder("<", 0, OLD_STATE, v2))
    for name in ["controller.le.bin", "controller.be.bin", "controller-old.le.bin", "state-v1.le.bin"]:
        data = open(name, "rb").read()
        for residue in range(3):
            write("../Fuzz/controller_constant/%s.%d" % (name, residue), data + bytes((residue - len(data)) % 3))
    print("image", size, "stream", len(holder("<", size, CONTROLLER, CONTENT)))
