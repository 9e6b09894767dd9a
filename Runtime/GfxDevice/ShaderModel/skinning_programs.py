"""The GPU skinning programs of the Shader Model 4/5 devices, written once for both.

One vertex program per channel set (1 position; 3 with the normal; 131 with the normal and tangent;
129 with the tangent) and bone count (1, 2, 4): the vertex's position (w = 1), normal and tangent are
turned by each bone's first three matrix rows and summed by the bone weights. The devices differ only
in where the bone rows come from and where the skinned vertex goes, which is the target:

- D3D11 (Shader Model 4.0, stream output): bone k's rows are elements 3k to 3k + 2 of a typed bone
  buffer (t0); the vertex leaves as outputs in the stream-output order POSITION, then TEXCOORD0
  (normal), then TEXCOORD1 or TEXCOORD0 (tangent, its w copied).
- D3D12 (Shader Model 5.0, unordered access): bone k is element k of a structured bone buffer (t0,
  48 bytes: the three rows); the vertex (position, then normal, then tangent with its w copied) is
  stored at element SV_VertexID of a structured output buffer (u0), normals and tangents normalised.
"""

LAYOUTS = (1, 3, 131, 129)
BONE_COUNTS = (1, 2, 4)


def program_name(mask, bones):
    return "skin_%d_%d" % (mask, bones)


def output_stride(mask):
    return 12 + (12 if mask & 2 else 0) + (16 if mask & 128 else 0)


class Vertex:
    """The input registers of one channel set and bone count, in the order the inputs are declared."""

    def __init__(self, mask, bones):
        self.mask = mask
        self.normal = bool(mask & 2)
        self.tangent = bool(mask & 128)
        self.bones = bones
        self.comps = "xyzw"[:bones]
        # (semantic, register, components, type) of each input.
        self.inputs = []

        def add(semantic, comps, kind):
            self.inputs.append((semantic, len(self.inputs), comps, kind))
            return len(self.inputs) - 1
        self.position = add("POSITION", "xyz", "float")
        if self.normal:
            self.normal_in = add("NORMAL", "xyz", "float")
        if self.tangent:
            self.tangent_in = add("TANGENT", "xyzw", "float")
        if bones == 1:
            self.index_in = add("BONEINDEX", "x", "int")
        else:
            self.weight_in = add("BLENDWEIGHT", self.comps, "float")
            self.index_in = add("BLENDINDICES", self.comps, "int")
        self.next_free = len(self.inputs)

    def input_signature(self):
        return ["sig_input %s 0 v%d.%s %s" % entry for entry in self.inputs]

    def input_declarations(self):
        return ["dcl_input v%d.%s" % (reg, comps) for _, reg, comps, _ in self.inputs]

    def turned(self):
        """(input register, sum register) of the directions the bones turn: normal r7, tangent r8."""
        turned = []
        if self.normal:
            turned.append(("v%d" % self.normal_in, "r7"))
        if self.tangent:
            turned.append(("v%d" % self.tangent_in, "r8"))
        return turned


# A target gives the program's profile and title, the signature entries and declarations after the
# vertex inputs' signature (signature, declarations), the loads of one bone's rows into r1 to r3 from
# its index (bone_rows) and what is done with the sums r6 to r8 at the end (write_vertex).
class StreamOutputTarget:
    """Direct3D 11: bone rows from a typed buffer, the vertex written as stream-output outputs."""

    profile = "vs_4_0"
    title = "Stream-output skinning"

    def __init__(self, vertex):
        self.v = vertex
        # (semantic, semantic index, components, sum register) of each output, register oN for entry N.
        self.outputs = [("POSITION", 0, "xyz", "r6")]
        if vertex.normal:
            self.outputs.append(("TEXCOORD", 0, "xyz", "r7"))
        if vertex.tangent:
            self.outputs.append(("TEXCOORD", 1 if vertex.normal else 0, "xyzw", "r8"))

    def signature(self):
        return ["sig_output %s %d o%d.%s float" % (semantic, index, reg, comps)
                for reg, (semantic, index, comps, _) in enumerate(self.outputs)]

    def declarations(self):
        return (["dcl_resource_buffer (float,float,float,float) t0"] + self.v.input_declarations() +
                ["dcl_output o%d.%s" % (reg, comps) for reg, (_, _, comps, _) in enumerate(self.outputs)])

    def bone_rows(self, index):
        return ["imul null, r0.x, %s, l(3)" % index,
                "iadd r0.y, r0.x, l(1)",
                "iadd r0.z, r0.x, l(2)",
                "ld r1.xyzw, r0.xxxx, t0.xyzw",
                "ld r2.xyzw, r0.yyyy, t0.xyzw",
                "ld r3.xyzw, r0.zzzz, t0.xyzw"]

    def write_vertex(self):
        lines = ["mov o%d.xyz, %s.xyzx" % (reg, total) for reg, (_, _, _, total) in enumerate(self.outputs)]
        if self.v.tangent:
            lines.append("mov o%d.w, v%d.w" % (len(self.outputs) - 1, self.v.tangent_in))
        return lines


class StructuredBufferTarget:
    """Direct3D 12: bone rows from a structured buffer, the vertex stored into an unordered-access
    buffer at its vertex id."""

    profile = "vs_5_0"
    title = "GPU skinning into a structured buffer"

    def __init__(self, vertex):
        self.v = vertex
        self.vertex_id = vertex.next_free

    def signature(self):
        return ["sig_input SV_VertexID 0 v%d.x uint" % self.vertex_id]

    def declarations(self):
        return (["dcl_globalFlags refactoringAllowed", "dcl_resource_structured t0, 48",
                 "dcl_uav_structured u0, %d" % output_stride(self.v.mask)] + self.v.input_declarations() +
                ["dcl_input_sgv v%d.x, vertex_id" % self.vertex_id])

    def bone_rows(self, index):
        return ["ld_structured r%d.xyzw, %s, l(%d), t0.xyzw" % (row + 1, index, row * 16) for row in range(3)]

    def write_vertex(self):
        v = self.v
        lines = ["store_structured u0.xyz, v%d.x, l(0), r6.xyzx" % self.vertex_id]
        offset = 12
        for _, target in v.turned():
            lines.append("dp3 r0.x, %s.xyzx, %s.xyzx" % (target, target))
            lines.append("rsq r0.x, r0.x")
            lines.append("mul %s.xyz, %s.xyzx, r0.xxxx" % (target, target))
            if target == "r8":
                lines.append("mov r8.w, v%d.w" % v.tangent_in)
                lines.append("store_structured u0.xyzw, v%d.x, l(%d), r8.xyzw" % (self.vertex_id, offset))
            else:
                lines.append("store_structured u0.xyz, v%d.x, l(%d), r7.xyzx" % (self.vertex_id, offset))
            offset += 12
        return lines


TARGETS = {"d3d11": StreamOutputTarget, "d3d12": StructuredBufferTarget}


def skinning_program(device, mask, bones):
    """The program text of one channel set and bone count for the device ("d3d11" or "d3d12")."""
    v = Vertex(mask, bones)
    target = TARGETS[device](v)
    lines = ["// %s, channel set %d, %d bone%s a vertex (written by ShaderModel/skinning_programs.py)."
             % (target.title, mask, bones, "" if bones == 1 else "s"), target.profile]
    lines += v.input_signature() + target.signature() + target.declarations()
    lines.append("dcl_temps 9")
    # r4 = (position, 1); r5 one bone's result; r6 position sum, r7 normal sum, r8 tangent sum.
    lines.append("mov r4.xyz, v%d.xyzx" % v.position)
    lines.append("mov r4.w, l(1.000000)")
    for k, c in enumerate(v.comps):
        lines += target.bone_rows("v%d.%s" % (v.index_in, c))
        lines += ["dp4 r5.%s, r%d.xyzw, r4.xyzw" % ("xyz"[row], row + 1) for row in range(3)]
        weight = "l(1.000000)" if bones == 1 else "v%d.%s" % (v.weight_in, c * 4)

        def accumulate(total):
            if k == 0:
                lines.append("mul %s.xyz, r5.xyzx, %s" % (total, weight))
            else:
                lines.append("mad %s.xyz, r5.xyzx, %s, %s.xyzx" % (total, weight, total))
        accumulate("r6")
        for source, total in v.turned():
            lines += ["dp3 r5.%s, r%d.xyzx, %s.xyzx" % ("xyz"[row], row + 1, source) for row in range(3)]
            accumulate(total)
    lines += target.write_vertex()
    lines.append("ret")
    return "\n".join(lines) + "\n"


def all_programs(device):
    """[(name, text)] of the device's twelve programs, channel set major, bone count minor."""
    return [(program_name(mask, bones), skinning_program(device, mask, bones)) for mask in LAYOUTS for bones in BONE_COUNTS]
