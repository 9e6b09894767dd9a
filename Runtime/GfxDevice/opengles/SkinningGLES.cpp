/*
 * Uploads bone matrices and builds the transform-feedback programs that read them.
 * SetBoneMatricesGLES picks a storage for the padded bone count and fills it between
 * BeginBoneUpdate and EndBoneUpdate; GetSkinningProgram generates, links and caches a program for
 * a bone count and storage kind. The two halves share a contract: twelve floats per bone, texture
 * unit or uniform-buffer binding 0, and a row count equal to the shader's max_bone_count. A change
 * to one storage class therefore needs the matching change in SkinningVertexShaderText and in the
 * set-up after linking. The storages expect the order update, BindBones with the program current,
 * draw, EndFrame.
 */
#include "GfxDevice/opengles/SkinningGLES.h"

#include "GfxDevice/opengles/ApiGLES.h"
#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// Kind 0: the bones in a CPU array, sent with glUniform4fv when a skinning program binds them.
class BoneUniformArrayGLES : public BoneStorageGLES
{
public:
    explicit BoneUniformArrayGLES(ApiGLES& api) : m_Api(api) {}
    float* BeginBoneUpdate(int floatCount) override
    {
        m_Floats.assign(static_cast<size_t>(floatCount), 0.0f);
        return m_Floats.data();
    }
    void EndBoneUpdate(int) override {}
    void BindBones(GLint location) override
    {
        // glUniform4fv writes to the current program, so the skinning program must be in use here.
        // A location of -1 or an array that was never filled sends nothing.
        if (location >= 0 && !m_Floats.empty())
            m_Api.glUniform4fv(location, static_cast<GLsizei>(m_Floats.size() / 4), m_Floats.data());
    }
    void EndFrame() override {}
    bool CanHold(int boneCount) const override
    {
        // Strictly below the limit, the same test as in ChooseBoneStorageKind. With 1024 vertex
        // uniform components the limit is (256 - 10) / 3 = 82, so 80 bones fit and the next padded
        // count, 88, does not.
        return boneCount < BoneUniformArrayLimit(GetGraphicsCapsGLES());
    }
    BoneStorageKindGLES GetKind() const override { return kBoneStorageUniformArray; }

private:
    ApiGLES& m_Api;
    std::vector<float> m_Floats;
};

// Kind 1: a constant buffer from the pool, replaced at every update so that the GPU never reads a
// buffer the CPU is writing; bound to uniform-buffer binding 0.
class BoneUniformBlockGLES : public BoneStorageGLES
{
public:
    explicit BoneUniformBlockGLES(ApiGLES& api) : m_Api(api) {}
    ~BoneUniformBlockGLES() override
    {
        if (m_Buffer != nullptr && HasDataBufferPoolGLES())
            DataBufferPoolGLES::Get().Release(m_Buffer);
    }
    float* BeginBoneUpdate(int floatCount) override
    {
        DataBufferPoolGLES& pool = DataBufferPoolGLES::Get();
        if (m_Buffer != nullptr)
            pool.Release(m_Buffer);
        m_Bytes = floatCount * 4;
        m_Buffer = pool.Acquire(m_Bytes, kDataBufferConstant, false);
        // Invalidation leaves the old contents undefined, so the caller has to write the whole
        // range, padding included. m_Mapped stays set until EndBoneUpdate, which reads it to tell
        // a mapping from the CPU copy.
        m_Mapped = static_cast<float*>(m_Buffer->Map(0, m_Bytes, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
        if (m_Mapped != nullptr)
            return m_Mapped;
        // Without a mapping the floats go through a CPU copy and one upload.
        m_Scratch.assign(static_cast<size_t>(floatCount), 0.0f);
        return m_Scratch.data();
    }
    void EndBoneUpdate(int) override
    {
        if (m_Buffer == nullptr)
            return;
        if (m_Mapped != nullptr)
            m_Buffer->Unmap();
        else
            m_Buffer->Upload(0, m_Bytes, m_Scratch.data());
        m_Mapped = nullptr;
    }
    void BindBones(GLint) override
    {
        if (m_Buffer != nullptr)
            m_Api.BindUniformBufferBase(0, m_Buffer->GetName());
    }
    void EndFrame() override
    {
        if (m_Buffer != nullptr)
            m_Buffer->RecordUse();
    }
    bool CanHold(int boneCount) const override
    {
        const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
        // A bone takes three vec4 of 16 bytes, 48 in all. A block limit of 16384 bytes holds 341
        // bones, so a padded count of 336 fits and 344 does not.
        return caps.hasUniformBuffers && caps.maxUniformBlockSize / 48 >= boneCount;
    }
    BoneStorageKindGLES GetKind() const override { return kBoneStorageUniformBlock; }

private:
    ApiGLES& m_Api;
    DataBufferGLES* m_Buffer = nullptr;
    float* m_Mapped = nullptr;
    int m_Bytes = 0;
    std::vector<float> m_Scratch;
};

// Kind 2: three float textures, 3 texels wide and one row per padded bone, used in turn so that an
// update never writes the texture the previous skinning draw reads. Sampled without filtering: the
// shader's coordinates name texels, a filter would blend neighbouring bones.
class BoneTextureRingGLES : public BoneStorageGLES
{
public:
    explicit BoneTextureRingGLES(ApiGLES& api) : m_Api(api) {}
    ~BoneTextureRingGLES() override
    {
        if (GetCurrentApiGLES() == nullptr)
            return;
        for (GLuint& texture : m_Textures)
            if (texture != 0)
                m_Api.DeleteTexture(texture);
    }
    float* BeginBoneUpdate(int floatCount) override
    {
        m_Floats.assign(static_cast<size_t>(floatCount), 0.0f);
        return m_Floats.data();
    }
    void EndBoneUpdate(int) override
    {
        // Twelve floats make one row of three RGBA texels: 96 floats give 8 rows. The height must
        // equal the program's max_bone_count, or the shader's row coordinates would miss the texel
        // centres.
        const int rows = static_cast<int>(m_Floats.size() / 12);
        if (rows == 0)
            return;
        // Each slot remembers its own row count. After the padded count changes, the three
        // textures are replaced one at a time as their turn comes; a slot that already has the
        // right height is only overwritten with glTexSubImage2D.
        GLuint& texture = m_Textures[m_Current];
        if (m_Rows[m_Current] != rows)
        {
            if (texture != 0)
                m_Api.DeleteTexture(texture);
            texture = m_Api.GenTexture(GL_TEXTURE_2D);
            m_Api.BindTexture(0, texture, GL_TEXTURE_2D);
            m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            m_Api.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, rows, 0, GL_RGBA, GL_FLOAT, m_Floats.data());
            m_Rows[m_Current] = rows;
            return;
        }
        m_Api.BindTexture(0, texture, GL_TEXTURE_2D);
        m_Api.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, rows, GL_RGBA, GL_FLOAT, m_Floats.data());
    }
    void BindBones(GLint) override
    {
        m_Api.BindTexture(0, m_Textures[m_Current], GL_TEXTURE_2D);
        // A sampler object left on unit 0 would override the texture's own nearest filtering, so
        // it is taken off.
        if (GetGraphicsCapsGLES().hasSamplerObjects)
            m_Api.BindSampler(0, 0);
    }
    void EndFrame() override
    {
        // The slot moves on only after the draw, so EndBoneUpdate and the BindBones that follows
        // it work on the same texture. m_Current runs 0, 1, 2, 0.
        m_Api.BindTexture(0, 0, GL_TEXTURE_2D);
        m_Current = (m_Current + 1) % 3;
    }
    bool CanHold(int boneCount) const override { return GetGraphicsCapsGLES().maxTextureSize >= boneCount; }
    BoneStorageKindGLES GetKind() const override { return kBoneStorageTextureRing; }

private:
    ApiGLES& m_Api;
    GLuint m_Textures[3] = {};
    int m_Rows[3] = {};
    int m_Current = 0;
    std::vector<float> m_Floats;
};

std::string Decimal(long value) { return std::to_string(value); }

// Compiles one stage and gives its name back in shader. DeleteShader overwrites the name with -1,
// so a failure sets it to 0, the value GetSkinningProgram takes as not built yet; a shared
// fragment shader that failed is thus tried again on the next call.
bool CompileStage(ApiGLES& api, GLenum type, const std::string& text, GLuint& shader)
{
    shader = api.glCreateShader(type);
    const char* source = text.c_str();
    api.glShaderSource(shader, 1, &source, nullptr);
    api.glCompileShader(shader);
    GLint status = 0;
    api.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != 0)
        return true;
    api.DeleteShader(shader);
    shader = 0;
    return false;
}
}  // namespace

int BoneUniformArrayLimit(const GraphicsCapsGLES& caps) { return ((caps.maxVertexUniforms / 4) - 10) / 3; }

BoneStorageKindGLES ChooseBoneStorageKind(int paddedBoneCount, const GraphicsCapsGLES& caps)
{
    if (paddedBoneCount < BoneUniformArrayLimit(caps))
        return kBoneStorageUniformArray;
    if (caps.hasUniformBuffers && caps.maxUniformBlockSize / 48 >= paddedBoneCount)
        return kBoneStorageUniformBlock;
    return kBoneStorageTextureRing;
}

BoneStorageGLES* CreateBoneStorageGLES(BoneStorageKindGLES kind, ApiGLES& api)
{
    switch (kind)
    {
        case kBoneStorageUniformArray: return QORVA_NEW(BoneUniformArrayGLES, kMemGfxDevice)(api);
        case kBoneStorageUniformBlock: return QORVA_NEW(BoneUniformBlockGLES, kMemGfxDevice)(api);
        default: return QORVA_NEW(BoneTextureRingGLES, kMemGfxDevice)(api);
    }
}

GPUSkinningInfoGLES::~GPUSkinningInfoGLES()
{
    if (storage != nullptr)
        QORVA_DELETE(storage, kMemGfxDevice);
}

void SetBoneMatricesGLES(GPUSkinningInfoGLES& info, const float* matrices, int boneCount, ApiGLES& api,
                         const GraphicsCapsGLES& caps)
{
    const int padded = PadBoneCount(boneCount);
    // The storage is looked at again only when the padded count changes, and it is kept as long as
    // it can hold the new count, even where ChooseBoneStorageKind would now pick another kind. A
    // program must therefore be asked for with the storage's GetKind(), not with a fresh choice.
    if (padded != info.paddedBoneCount && info.storage != nullptr && !info.storage->CanHold(padded))
    {
        QORVA_DELETE(info.storage, kMemGfxDevice);
        info.storage = nullptr;
    }
    if (info.storage == nullptr)
        info.storage = CreateBoneStorageGLES(ChooseBoneStorageKind(padded, caps), api);
    info.paddedBoneCount = padded;

    float* out = info.storage->BeginBoneUpdate(padded * 12);
    const int written = std::min(padded, boneCount);
    for (int bone = 0; bone < written; ++bone)
    {
        // The matrices are column-major, so a row is gathered in steps of 4: row 1 takes m[1],
        // m[5], m[9] and m[13], with the translation last. The bottom row is dropped, and the
        // shader puts back (0, 0, 0, 1).
        const float* m = matrices + bone * 16;
        float* rows = out + bone * 12;
        for (int row = 0; row < 3; ++row)
        {
            rows[row * 4 + 0] = m[row];
            rows[row * 4 + 1] = m[row + 4];
            rows[row * 4 + 2] = m[row + 8];
            rows[row * 4 + 3] = m[row + 12];
        }
    }
    // The padding bones are never indexed; they hold zeros rather than whatever a mapping held.
    std::memset(out + written * 12, 0, sizeof(float) * 12 * size_t(padded - written));
    info.storage->EndBoneUpdate(written);
}

// Each part has its own bits: channels below 16, bones per vertex 16 to 18, kind from 19, padded
// count from 25. Channel mask 3, 4 bones per vertex, kind 1 and 8 bones give 268435456 + 524288 +
// 262144 + 3 = 269221891. es is not in the key, so one SkinningProgramsGLES must be used with one
// value of it.
uint64_t SkinningProgramKey(uint32_t channelMask, int bonesPerVertex, int paddedBoneCount, BoneStorageKindGLES kind)
{
    return uint64_t(paddedBoneCount) * (uint64_t(1) << 25) + uint64_t(kind) * (uint64_t(1) << 19) +
           uint64_t(bonesPerVertex) * (uint64_t(1) << 16) + uint64_t(channelMask);
}

int SkinningOutputStride(uint32_t channelMask)
{
    return 12 + ((channelMask & kSkinChannelNormal) ? 12 : 0) + ((channelMask & kSkinChannelTangent) ? 16 : 0);
}

std::string SkinningFragmentShaderText(bool es)
{
    std::string text = std::string("#version ") + (es ? "300 es" : "150") + "\n" + "\n";
    // ES gives fragment shaders no default precision for float, so without this line the output
    // declaration would not compile there.
    if (es)
        text += "precision lowp float;\n";
    text += "out vec4 outcol;\n";
    text += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return text;
}

// Writes shader text whose interface other code depends on: attribute locations 0 and 2 to 5 for
// the vertex streams, the out_ names for GetSkinningProgram's varyings, and bones or MtxBlock for
// the storage. boneCount sets the array size or the texture's row spacing, so it has to be the
// padded count of the storage.
std::string SkinningVertexShaderText(uint32_t channelMask, int bonesPerVertex, int boneCount, BoneStorageKindGLES kind,
                                     bool es)
{
    const bool normals = (channelMask & kSkinChannelNormal) != 0;
    const bool tangents = (channelMask & kSkinChannelTangent) != 0;
    const char* precision = es ? " highp " : " ";
    std::string s = std::string("#version ") + (es ? "300 es\n" : "150\n") + "\n";
    if (!es)
        s += "#extension GL_ARB_explicit_attrib_location : enable\n";
    s += "const int max_bone_count = " + Decimal(boneCount) + ";\nconst" + precision +
         "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" + precision +
         "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=" + "0" + ") in vec3 in_vertex;\n";
    if (normals)
        s += std::string("layout(location=") + "2" + ") in vec3 in_normal;\n";
    if (tangents)
        s += std::string("layout(location=") + "3" + ") in vec4 in_tangent;\n";
    s += std::string("layout(location=") + "4";
    if (bonesPerVertex == 1)
        s += ") in int in_boneIndices;\n";
    else if (bonesPerVertex == 2)
        s += std::string(") in ivec2 in_boneIndices;\n") + "layout(location=" + "5" + ") in vec2  in_boneWeights;\n";
    else
        s += std::string(") in ivec4 in_boneIndices;\n") + "layout(location=" + "5" + ") in vec4  in_boneWeights;\n";
    s += "out vec3 out_pos;\n";
    if (normals)
        s += "out vec3 out_normal;\n";
    if (tangents)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    switch (kind)
    {
        case kBoneStorageUniformArray: s += "uniform vec4 bones[max_bone_count*3];\n"; break;
        case kBoneStorageUniformBlock: s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"; break;
        case kBoneStorageTextureRing: s += "uniform sampler2D bones;\n"; break;
    }
    s += "#define GET_MATRIX(idx) ";
    switch (kind)
    {
        case kBoneStorageUniformArray:
            s += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
            break;
        case kBoneStorageUniformBlock:
            s += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
            break;
        case kBoneStorageTextureRing:
            // The x values are the centres of three texels (1/6, 1/2, 5/6), and y is the centre of
            // the bone's row. Bone 3 of 8 gives 3 * 0.125 + 0.0625 = 0.4375, which is 3.5 / 8.
            s += std::string("mat4(") +
                 "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), " +
                 "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), " +
                 "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
            break;
    }
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 1)
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    else
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights[0];\n";
        s += "\tif(in_boneWeights[1] > 0.0)\n";
        s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * in_boneWeights[1] ;\n ";
        if (bonesPerVertex == 4)
        {
            s += "\tif(in_boneWeights[2] > 0.0)\n";
            s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.z) * in_boneWeights[2] ;\n ";
            s += "\tif(in_boneWeights[3] > 0.0)\n";
            s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights[3] ;\n ";
        }
    }
    // GET_MATRIX puts the stored rows into the columns of the mat4, so the vector stands on the
    // left: each output component is the dot product with one stored row. Normals and tangents use
    // w = 0, which leaves the translation out.
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    if (normals)
        s += "\tout_normal = normalize( ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix)).xyz;\n";
    if (tangents)
        s += "\tout_tangent = vec4( normalize( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix)).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

const SkinningProgramGLES* SkinningProgramsGLES::GetSkinningProgram(ApiGLES& api, uint32_t channelMask,
                                                                    int bonesPerVertex, int paddedBoneCount,
                                                                    BoneStorageKindGLES kind, bool es)
{
    const uint64_t key = SkinningProgramKey(channelMask, bonesPerVertex, paddedBoneCount, kind);
    auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return &found->second;

    if (m_FragmentShader == 0 && !CompileStage(api, GL_FRAGMENT_SHADER, SkinningFragmentShaderText(es), m_FragmentShader))
    {
        printf_console("ERROR: Unable to compile Transform Feedback fragment shader!\n");
        return nullptr;
    }
    SkinningProgramGLES entry;
    if (!CompileStage(api, GL_VERTEX_SHADER, SkinningVertexShaderText(channelMask, bonesPerVertex, paddedBoneCount, kind, es),
                      entry.vertexShader))
    {
        printf_console("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    entry.program = api.glCreateProgram();
    if (GetGraphicsCapsGLES().hasProgramBinaryRetrievableHint)
        api.glProgramParameteri(entry.program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    api.glAttachShader(entry.program, entry.vertexShader);
    api.glAttachShader(entry.program, m_FragmentShader);
    // The names must match the outputs of the vertex text, and their order is the layout in the
    // output buffer: position at byte 0, normal at 12, tangent at 24 when both are present,
    // matching the 40 bytes of SkinningOutputStride. They take effect at link time, so they are
    // set before glLinkProgram.
    const char* varyings[3];
    GLsizei varyingCount = 0;
    varyings[varyingCount++] = "out_pos";
    if (channelMask & kSkinChannelNormal)
        varyings[varyingCount++] = "out_normal";
    if (channelMask & kSkinChannelTangent)
        varyings[varyingCount++] = "out_tangent";
    api.glTransformFeedbackVaryings(entry.program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    api.glLinkProgram(entry.program);
    GLint linked = 0;
    api.glGetProgramiv(entry.program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        printf_console("ERROR: Unable to link Transform Feedback shader!\n");
        api.DeleteProgram(entry.program);
        api.DeleteShader(entry.vertexShader);
        return nullptr;
    }
    if (kind == kBoneStorageUniformBlock)
    {
        entry.bonesLocation = static_cast<GLint>(api.glGetUniformBlockIndex(entry.program, "MtxBlock"));
        api.glUniformBlockBinding(entry.program, static_cast<GLuint>(entry.bonesLocation), 0);
    }
    else
    {
        entry.bonesLocation = api.glGetUniformLocation(entry.program, "bones");
        if (kind == kBoneStorageTextureRing)
        {
            // glUniform1i acts on the current program, so the new program is made current first
            // and stays so. The sampler reads unit 0, where BoneTextureRingGLES binds its texture.
            api.UseProgram(entry.program, false);
            api.glUniform1i(entry.bonesLocation, 0);
        }
    }
    // Map entries do not move when others are added, so the pointer stays valid for queued jobs
    // until ReleaseSkinningPrograms. Failed builds are not stored, and the next request builds
    // again.
    return &m_Programs.emplace(key, entry).first->second;
}

void SkinningProgramsGLES::ReleaseSkinningPrograms(ApiGLES& api)
{
    // Jobs hold pointers into m_Programs, so the queue is emptied before the programs go. Jobs
    // still waiting are dropped, not run.
    jobs.clear();
    api.DeleteShader(m_FragmentShader);
    // DeleteShader leaves -1 in the name; 0 makes the next GetSkinningProgram compile the fragment
    // shader again.
    m_FragmentShader = 0;
    for (auto& entry : m_Programs)
    {
        api.DeleteProgram(entry.second.program);
        api.DeleteShader(entry.second.vertexShader);
    }
    m_Programs.clear();
}
