// GPU skinning on the GL core device (llvmpipe): 1, 2 and 4 bones per vertex on the uniform-array,
// uniform-block and texture-ring storages; the vertices transform feedback captures equal the CPU
// skinning kernel's within 1e-5 (normals and tangents normalised, as the shader writes them). Also:
// storage choice and program keys, the generated shader texts (checked by glslangValidator), and the
// skinning draw on the call log.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "GfxDevice/opengles/DataBufferGLES.h"
#include "GfxDevice/opengles/GraphicsCapsGLES.h"
#include "GfxDevice/opengles/SkinningGLES.h"
#include "Foundation/Log/Log.h"
#include "Platform/Windows/WinUser.h"
#include "Renderers/CpuSkinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace
{
// A rotation about a normalised axis, scaled, then translated: column-major like the engine's.
Matrix4x4f SkinBoneMatrix(std::mt19937& random)
{
    // Uses eight random numbers in a fixed order: three for the axis, one each for angle and
    // scale, three for the translation. Adding or reordering draws changes the data of everything
    // generated afterwards.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    float ax = unit(random), ay = unit(random), az = unit(random);
    // The small addend keeps the division below defined when all three components are zero.
    const float length = std::sqrt(ax * ax + ay * ay + az * az) + 1e-6f;
    ax /= length, ay /= length, az /= length;
    const float angle = unit(random) * 3.0f, c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    // Maps -1..1 to 0.75..1.25, so a bone never collapses or mirrors the mesh.
    const float scale = 0.75f + 0.5f * (unit(random) + 1.0f) * 0.5f;
    const float r[9] = {t * ax * ax + c,      t * ax * ay + s * az, t * ax * az - s * ay,   // column 0
                        t * ax * ay - s * az, t * ay * ay + c,      t * ay * az + s * ax,   // column 1
                        t * ax * az + s * ay, t * ay * az - s * ax, t * az * az + c};       // column 2
    // The loops and the lines after them write all 16 elements, so nothing depends on how the
    // matrix was constructed. Elements 12 to 14 hold the translation, each within -2..2.
    Matrix4x4f m;
    float* d = m.GetPtr();
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            d[column * 4 + row] = r[column * 3 + row] * scale;
        d[column * 4 + 3] = 0.0f;
    }
    d[12] = unit(random) * 2.0f;
    d[13] = unit(random) * 2.0f;
    d[14] = unit(random) * 2.0f;
    d[15] = 1.0f;
    return m;
}

// Source vertices (position, normal, tangent as the mask has them) and influences.
struct SkinMesh
{
    // Tightly packed floats: three for the position, then three for the normal and four for the
    // tangent if the mask has them.
    std::vector<float> vertices;
    // Raw records one after another: 4 bytes for one bone, 16 for two and 32 for four.
    std::vector<uint8_t> influences;
    // Bytes per vertex, so stride / 4 is the number of floats.
    int stride = 0;
};

// Builds a random mesh whose layout follows the mask. The source uses the stride of the skinning
// output, so one offset fits input, output and reference.
SkinMesh MakeSkinMesh(std::mt19937& random, int vertexCount, uint32_t mask, int bonesPerVertex, int boneCount)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // The range includes both ends, hence boneCount - 1; at least one bone is needed.
    std::uniform_int_distribution<int> bone(0, boneCount - 1);
    SkinMesh mesh;
    mesh.stride = SkinningOutputStride(mask);
    for (int v = 0; v < vertexCount; ++v)
    {
        for (int i = 0; i < 3; ++i)
            mesh.vertices.push_back(unit(random));
        auto unitVector = [&] {
            float x = unit(random), y = unit(random), z = unit(random);
            const float length = std::sqrt(x * x + y * y + z * z) + 1e-6f;
            mesh.vertices.insert(mesh.vertices.end(), {x / length, y / length, z / length});
        };
        if (mask & kSkinChannelNormal)
            unitVector();
        if (mask & kSkinChannelTangent)
        {
            unitVector();
            // The tangent's w is a sign that alternates from vertex to vertex, so both signs are
            // checked.
            mesh.vertices.push_back(v % 2 ? 1.0f : -1.0f);
        }
        // One bone needs just a 4-byte index. Otherwise a weight and an index of 4 bytes each are
        // stored per bone: 2 * 8 = 16 or 4 * 8 = 32.
        const int record = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
        std::vector<uint8_t> bytes(static_cast<size_t>(record));
        if (bonesPerVertex == 1)
        {
            const int32_t index = bone(random);
            std::memcpy(bytes.data(), &index, 4);
        }
        else
        {
            float weights[4] = {};
            int32_t indices[4] = {};
            float sum = 0.0f;
            for (int b = 0; b < bonesPerVertex; ++b)
            {
                // Every third vertex leaves its last influence unused (weight 0), as meshes do.
                weights[b] = (b == bonesPerVertex - 1 && v % 3 == 0) ? 0.0f : 0.1f + 0.5f * (unit(random) + 1.0f);
                indices[b] = bone(random);
                sum += weights[b];
            }
            // Makes the weights add up to 1. The sum cannot be zero, because just the last weight
            // may be 0 and the others are at least 0.1. With two bones, vertex 0 ends up with the
            // weights 1 and 0.
            for (int b = 0; b < bonesPerVertex; ++b)
                weights[b] /= sum;
            // The weights come first and the indices follow them, at byte 8 for two bones and byte
            // 16 for four.
            std::memcpy(bytes.data(), weights, 4 * size_t(bonesPerVertex));
            std::memcpy(bytes.data() + 4 * bonesPerVertex, indices, 4 * size_t(bonesPerVertex));
        }
        mesh.influences.insert(mesh.influences.end(), bytes.begin(), bytes.end());
    }
    return mesh;
}

// Skins the same mesh with the CPU kernel and then normalises as the shader does, so the result
// can be compared float by float with the captured buffer. For a mask with tangents it also needs
// normals, because the tangent is expected at byte 24.
std::vector<float> CpuSkinReference(const SkinMesh& mesh, const std::vector<Matrix4x4f>& bones, int vertexCount,
                                    uint32_t mask, int bonesPerVertex)
{
    std::vector<float> out(mesh.vertices.size(), 0.0f);
    SkinMeshInfo* info = SkinMeshInfo::Allocate(static_cast<int>(bones.size()), 0, false);
    std::copy(bones.begin(), bones.end(), info->skinningMatrices);
    info->bonesPerVertex = bonesPerVertex;
    // The info merely points into mesh and out, so both must stay alive until the kernel has run.
    info->influences = mesh.influences.data();
    info->boneCount = static_cast<int>(bones.size());
    info->sourceVertices = mesh.vertices.data();
    info->destinationVertices = out.data();
    info->sourceStride = info->destinationStride = mesh.stride;
    info->hasNormals = (mask & kSkinChannelNormal) != 0;
    info->hasTangents = (mask & kSkinChannelTangent) != 0;
    // Byte offsets: the normal follows the 12 bytes of position, and the tangent follows the 12
    // bytes of normal.
    info->normalOffset = 12;
    info->tangentOffset = 24;
    info->vertexCount = vertexCount;
    info->freeAfterJob = 0;
    CpuSkinVertices(*info, mesh.vertices.data(), out.data(), vertexCount);
    SkinMeshInfo::Release(info);
    // The shader writes unit normals and tangents (the tangent's w kept).
    const int floats = mesh.stride / 4;
    // Offsets 3 and 6 count floats and are the same places as bytes 12 and 24 above. Three
    // components are divided, so the tangent's w at float 9 is left alone.
    for (int v = 0; v < vertexCount; ++v)
        for (int offset : {3, 6})
        {
            if ((offset == 3 && !(mask & kSkinChannelNormal)) || (offset == 6 && !(mask & kSkinChannelTangent)))
                continue;
            float* n = &out[size_t(v) * floats + size_t(offset)];
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            for (int i = 0; i < 3; ++i)
                n[i] /= length;
        }
    return out;
}

// Returns the largest absolute difference. Vectors of unequal length give at least 1e9, so a size
// mismatch cannot pass as equal.
float LargestSkinDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = a.size() == b.size() ? 0.0f : 1e9f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// One row per storage kind. 37 bones pad to 40 and fit the uniform array. 90 pad to 96, which is
// too many for it and needs 96 * 48 = 4608 bytes in a uniform block. A block limit of 2048 rules
// that out too and leaves the texture ring.
struct SkinStorageCase
{
    // The count before padding, as passed to UpdateSkinBonePoses.
    int boneCount;
    int maxUniformBlockSize;  // 0: the driver's
    // The kind the device is expected to choose by itself; the test checks it and does not set it.
    BoneStorageKindGLES kind;
};
// With 1024 vertex uniform components the uniform array holds fewer than 82 bones.
const SkinStorageCase kSkinStorageCases[] = {
    {37, 0, kBoneStorageUniformArray},
    {90, 0, kBoneStorageUniformBlock},
    {90, 2048, kBoneStorageTextureRing},
};

// Counts logged calls that begin with the prefix, not those that contain it elsewhere. A prefix
// cut off after some arguments ignores the remaining ones.
int CountSkinCalls(const std::string& prefix)
{
    const std::vector<std::string>& log = GetGLCallLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}
}  // namespace

TEST(GLESSkinningChild, CapturedVerticesMatchCpuSkinning)
{
    GLES_CHILD_ONLY();
    SetGLCallLogging(true);
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, 16, 16);
    // A reference to the capabilities the device itself reads, so changes made here steer its
    // choices. The copy in saved is used to put them back at the end.
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    ASSERT_GT(caps.transformFeedbackBuffers, 0);
    const GraphicsCapsGLES saved = caps;
    // Fixes the uniform limit, so that the choice of storage does not vary with the driver.
    caps.maxVertexUniforms = 1024;
    device->BeginFrame();

    // A fixed seed repeats the same meshes and poses from run to run.
    std::mt19937 random(46);
    const int vertexCount = 97;
    struct Combination
    {
        int bones;
        uint32_t mask;
    };
    // Mask 131 has position, normal and tangent, 3 has position and normal, 1 has the position
    // alone. Five combinations on three storages with two poses make 30 comparisons.
    const Combination combinations[] = {{1, 131}, {2, 131}, {4, 131}, {4, 1}, {2, 3}};
    for (const SkinStorageCase& storage : kSkinStorageCases)
        for (const Combination& combination : combinations)
        {
            SCOPED_TRACE(testing::Message() << "bones " << storage.boneCount << " kind " << storage.kind << " per vertex "
                                            << combination.bones << " mask " << combination.mask);
            caps.maxUniformBlockSize = storage.maxUniformBlockSize != 0 ? storage.maxUniformBlockSize
                                                                         : saved.maxUniformBlockSize;
            const SkinMesh mesh = MakeSkinMesh(random, vertexCount, combination.mask, combination.bones, storage.boneCount);
            GfxBuffer* source = device->CreateVertexBuffer();
            device->UpdateBuffer(source, 0, 0, mesh.vertices.size() * 4, mesh.vertices.data(), 0);
            GfxBuffer* skin = device->CreateVertexBuffer();
            device->UpdateBuffer(skin, 0, 0, mesh.influences.size(), mesh.influences.data(), 0);
            GfxBuffer* output = device->CreateVertexBuffer();
            const uint64_t outputSize = uint64_t(vertexCount) * uint64_t(mesh.stride);
            // Passing no data allocates the space only. Transform feedback cannot enlarge a
            // buffer, so it must already hold vertexCount * stride bytes, here 97 * 40 = 3880 for
            // mask 131.
            device->UpdateBuffer(output, 0, 3, outputSize, nullptr, 0);
            GPUSkinningInfo* info = device->CreateGPUSkinningInfo();
            ASSERT_NE(info, nullptr);

            // Two poses in a row: the second goes to another texture of the ring or another buffer.
            for (int pose = 0; pose < 2; ++pose)
            {
                std::vector<Matrix4x4f> bones;
                for (int b = 0; b < storage.boneCount; ++b)
                    bones.push_back(SkinBoneMatrix(random));
                device->UpdateSkinBonePoses(info, storage.boneCount, bones.data());
                // Checked after the poses are uploaded, because the bone count that decides the
                // storage is known from that call.
                ASSERT_EQ(static_cast<GPUSkinningInfoGLES*>(info)->storage->GetKind(), storage.kind);
                EXPECT_EQ(info->GetBoneCount(), PadBoneCount(storage.boneCount));
                const VertexStreamSource stream = {source, uint32_t(mesh.stride)};
                // The last argument makes the queued work run now. With false the job would just
                // wait, and the read below would find no skinned vertices.
                device->SkinOnGPU(&stream, output, info, skin, vertexCount, combination.bones, int(combination.mask), true);

                std::vector<float> captured(size_t(outputSize / 4));
                const GLuint name = static_cast<BufferGLES*>(output)->data->GetName();
                // Reads the buffer by name without binding it, so the device's remembered bindings
                // stay true for the next pose.
                glGetNamedBufferSubData(name, 0, GLsizeiptr(outputSize), captured.data());
                const std::vector<float> expected =
                    CpuSkinReference(mesh, bones, vertexCount, combination.mask, combination.bones);
                EXPECT_LT(LargestSkinDifference(captured, expected), 1e-5f);
            }
            device->DeleteGPUSkinningInfo(info);
            for (GfxBuffer* buffer : {source, skin, output})
                device->DeleteBuffer(buffer);
        }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // One job of one bone a vertex on the call log: rasterisation off around one captured point
    // draw, no weights attribute (location 5), the bindings put back afterwards.
    caps.maxUniformBlockSize = saved.maxUniformBlockSize;
    // Eight vertices with positions only and one bone each: 12 bytes per vertex and 4 bytes per
    // influence, as the expected calls below show.
    const SkinMesh mesh = MakeSkinMesh(random, 8, 1, 1, 8);
    GfxBuffer* source = device->CreateVertexBuffer();
    device->UpdateBuffer(source, 0, 0, mesh.vertices.size() * 4, mesh.vertices.data(), 0);
    GfxBuffer* skin = device->CreateVertexBuffer();
    device->UpdateBuffer(skin, 0, 0, mesh.influences.size(), mesh.influences.data(), 0);
    GfxBuffer* output = device->CreateVertexBuffer();
    device->UpdateBuffer(output, 0, 3, 8 * 12, nullptr, 0);
    GPUSkinningInfo* info = device->CreateGPUSkinningInfo();
    std::vector<Matrix4x4f> bones(8, Matrix4x4f::identity);
    device->UpdateSkinBonePoses(info, 8, bones.data());
    const VertexStreamSource stream = {source, 12};
    device->SkinOnGPU(&stream, output, info, skin, 8, 1, 1, false);
    device->SkinOnGPU(&stream, output, info, skin, 8, 1, 1, false);
    // Emptied after two jobs have been queued and before the third call runs them, so the log
    // holds that one batch. Had the first two been drawn early, the counts of three below would
    // not be reached.
    ClearGLCallLog();
    device->SkinOnGPU(&stream, output, info, skin, 8, 1, 1, true);  // runs the three queued jobs together
    EXPECT_EQ(CountSkinCalls("glEnable(35977)"), 1);   // GL_RASTERIZER_DISCARD
    EXPECT_EQ(CountSkinCalls("glDisable(35977)"), 1);
    // Capturing starts once per job, while state that the jobs share, such as the program and the
    // index attribute, is set once for the batch.
    EXPECT_EQ(CountSkinCalls("glBeginTransformFeedback(0)"), 3);  // GL_POINTS
    EXPECT_EQ(CountSkinCalls("glDrawArrays(0, 0, 8)"), 3);
    EXPECT_EQ(CountSkinCalls("glVertexAttribIPointer(4, 1, 5124, 4, "), 1);  // GL_INT indices, set once
    EXPECT_EQ(CountSkinCalls("glVertexAttribPointer(5,"), 0);
    EXPECT_EQ(CountSkinCalls("glUseProgram("), 1);
    EXPECT_EQ(CountSkinCalls("glBindBufferBase(35982, 0, 0)"), 1);  // transform feedback binding emptied
    // No job may stay queued, because the buffers it refers to are deleted next.
    EXPECT_EQ(device->GetSkinningPrograms().jobs.size(), 0u);
    device->DeleteGPUSkinningInfo(info);
    for (GfxBuffer* buffer : {source, skin, output})
        device->DeleteBuffer(buffer);

    // Restored before the device is destroyed, so the teardown runs with the driver's real limits.
    caps = saved;
    device->EndFrame();
    DestroyTestDevice(device);
    SetGLCallLogging(false);
    DestroyWindow(window);
}

// Runs the child by name. Its output is also searched for a message text, which would reveal a
// program that failed to build.
TEST(GLESSkinning, CapturedVerticesMatchCpuSkinning)
{
    const std::string output = RunGLESChild("GLESSkinningChild.CapturedVerticesMatchCpuSkinning", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    EXPECT_EQ(output.find("Transform Feedback"), std::string::npos) << "every skinning program compiled and linked";
}

// Works on a capabilities object of its own, so it needs no device, context or child process.
TEST(GLESSkinning, StorageChoiceAndProgramKeys)
{
    GraphicsCapsGLES caps;
    caps.maxVertexUniforms = 1024;
    caps.hasUniformBuffers = true;
    // A bone takes 48 bytes, three vec4 rows, so this is exactly enough for 96 bones.
    caps.maxUniformBlockSize = 96 * 48;
    EXPECT_EQ(PadBoneCount(37), 40);
    EXPECT_EQ(PadBoneCount(40), 40);
    // At 12 components per bone, 1024 components would have room for 85 bones; the limit is lower
    // than that.
    EXPECT_EQ(BoneUniformArrayLimit(caps), 82);
    EXPECT_EQ(ChooseBoneStorageKind(PadBoneCount(37), caps), kBoneStorageUniformArray);
    // 96 bones are too many for the array and fill the block to the last byte, so an exact fit
    // still counts. One byte less, as tested next, moves the choice to the texture ring.
    EXPECT_EQ(ChooseBoneStorageKind(PadBoneCount(90), caps), kBoneStorageUniformBlock);
    caps.maxUniformBlockSize = 96 * 48 - 1;
    EXPECT_EQ(ChooseBoneStorageKind(PadBoneCount(90), caps), kBoneStorageTextureRing);
    // Without uniform buffers the block is ruled out however large the reported size is.
    caps.hasUniformBuffers = false;
    caps.maxUniformBlockSize = 1 << 20;
    EXPECT_EQ(ChooseBoneStorageKind(96, caps), kBoneStorageTextureRing);

    // Keys: padded count × 2^25 + kind × 2^19 + bones per vertex × 2^16 + mask, in 64 bits.
    EXPECT_EQ(SkinningProgramKey(131, 4, 216, kBoneStorageTextureRing),
              216ull * 33554432ull + 2ull * 524288ull + 4ull * 65536ull + 131ull);
    // These two counts differ by 128, and 128 * 2^25 is 2^32. A key cut to 32 bits would be the
    // same for both, and a program made for 88 bones would be used for 216.
    EXPECT_NE(SkinningProgramKey(131, 4, 88, kBoneStorageUniformBlock), SkinningProgramKey(131, 4, 216, kBoneStorageUniformBlock));
    // Position takes 12 bytes, the normal 12 and the tangent 16. So 131 gives 40, and 129, tangent
    // without normal, gives 28.
    EXPECT_EQ(SkinningOutputStride(1), 12);
    EXPECT_EQ(SkinningOutputStride(3), 24);
    EXPECT_EQ(SkinningOutputStride(131), 40);
    EXPECT_EQ(SkinningOutputStride(129), 28);
}

TEST(GLESSkinning, ShaderTexts)
{
    // Each program declares its own bone count.
    EXPECT_NE(SkinningVertexShaderText(131, 4, 88, kBoneStorageUniformBlock, false).find("const int max_bone_count = 88;\n"),
              std::string::npos);
    EXPECT_NE(SkinningVertexShaderText(131, 4, 216, kBoneStorageUniformBlock, false).find("const int max_bone_count = 216;\n"),
              std::string::npos);
    // Positions only: one output, no normal or tangent input.
    const std::string positions = SkinningVertexShaderText(1, 1, 8, kBoneStorageUniformArray, false);
    // The whole text is compared, spaces and line breaks included, so any edit to the generator
    // must be repeated here. GET_MATRIX puts the three stored rows into the columns of a mat4,
    // which is why the shader multiplies with the vector on the left.
    EXPECT_EQ(positions,
              "#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\n"
              "const int max_bone_count = 8;\nconst float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
              "const float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=0) in vec3 in_vertex;\n"
              "layout(location=4) in int in_boneIndices;\nout vec3 out_pos;\n\n"
              "uniform vec4 bones[max_bone_count*3];\n"
              "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2], "
              "vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
              " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"
              "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n}\n");
    const std::string es = SkinningVertexShaderText(131, 2, 16, kBoneStorageTextureRing, true);
    // Searching backwards from position 0 can match at the start alone, so this checks how the
    // text begins.
    EXPECT_EQ(es.rfind("#version 300 es\n\nconst int max_bone_count = 16;\nconst highp float", 0), 0u);
    // A bone takes one row of the texture and its three vectors lie side by side; 0.833 is about
    // 5/6, the centre of the third texel. Half a texel is added downwards for the same reason:
    // with 16 bones, bone 5 is read at 5/16 + 1/32 = 0.34375.
    EXPECT_NE(es.find("textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) "), std::string::npos);
    EXPECT_EQ(SkinningFragmentShaderText(true),
              "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n");
}

TEST(GLESSkinning, GeneratedShadersPassGlslangValidator)
{
    if (system("command -v glslangValidator > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "glslangValidator is not installed (scripts/install-deps.sh installs glslang-tools)";
    // This must be a writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/qorva_skin_glsl_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Every combination written out, then one run of the validator over all of them (each file on
    // its own, stage by extension).
    std::string files;
    int written = 0;
    for (bool es : {false, true})
    {
        // The fragment shader does not depend on mask, bones or storage, so one file per language
        // is enough. It is not counted in written.
        const std::string fragmentPath = std::string(folder) + (es ? "/es.frag" : "/core.frag");
        FILE* f = fopen(fragmentPath.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(SkinningFragmentShaderText(es).c_str(), f);
        fclose(f);
        files += " " + fragmentPath;
        for (uint32_t mask : {1u, 3u, 129u, 131u})
            for (int bones : {1, 2, 4})
                for (BoneStorageKindGLES kind : {kBoneStorageUniformArray, kBoneStorageUniformBlock, kBoneStorageTextureRing})
                {
                    // The name spells out the whole combination, so no file overwrites another and
                    // a message from the validator points to its case. The ending tells the
                    // validator the stage.
                    const std::string path = std::string(folder) + "/skin_" + (es ? "es_" : "core_") + std::to_string(mask) +
                                             "_" + std::to_string(bones) + "_" + std::to_string(int(kind)) + ".vert";
                    FILE* file = fopen(path.c_str(), "w");
                    ASSERT_NE(file, nullptr);
                    fputs(SkinningVertexShaderText(mask, bones, 96, kind, es).c_str(), file);
                    fclose(file);
                    files += " " + path;
                    ++written;
                }
    }
    // Two languages, four masks, three bone counts and three storages: 2 * 4 * 3 * 3 = 72. This
    // catches a loop that skips cases, which the validator could not notice.
    EXPECT_EQ(written, 72);
    const std::string log = std::string(folder) + "/validator.log";
    // The error stream is redirected after the output, so both end up in the log.
    const int status = system(("glslangValidator" + files + " > " + log + " 2>&1").c_str());
    std::string text;
    if (FILE* f = fopen(log.c_str(), "r"))
    {
        char line[512];
        while (fgets(line, sizeof(line), f))
            text += line;
        fclose(f);
    }
    // These checks do not stop the test on failure, so the folder below is still removed. The log
    // has already been read into text by then.
    EXPECT_EQ(status, 0) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    std::filesystem::remove_all(folder);
}
