#pragma once
// GPU skinning of the GL core/ES device: bone matrices live in one of three storages (a uniform
// array, a uniform block or a ring of float textures), a generated vertex shader blends them per
// vertex, and transform feedback captures the deformed position, normal and tangent into the
// renderer's vertex buffer with rasterisation off. Programs are generated per combination of bone
// count, bones per vertex, bone storage and output channels and kept until the device goes.

#include "GfxDevice/GfxDeviceObjects.h"
#include "GfxDevice/opengles/GLESTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ApiGLES;
class DataBufferGLES;
struct GraphicsCapsGLES;

enum BoneStorageKindGLES
{
    kBoneStorageUniformArray = 0,
    kBoneStorageUniformBlock = 1,
    kBoneStorageTextureRing = 2,
};

// Output channel mask bits (the engine's channel numbers).
enum
{
    kSkinChannelPosition = 1 << 0,
    kSkinChannelNormal = 1 << 1,
    kSkinChannelTangent = 1 << 7,
};

class BoneStorageGLES
{
public:
    virtual ~BoneStorageGLES() {}
    // Room for the floats (12 per bone: three rows of four); the returned memory is written by the
    // caller and handed to GL by EndBoneUpdate.
    virtual float* BeginBoneUpdate(int floatCount) = 0;
    virtual void EndBoneUpdate(int boneCount) = 0;
    // Binds the bones for the program that is current: the uniform location (array) or nothing more.
    virtual void BindBones(GLint location) = 0;
    // After the skinning draw that read the bones.
    virtual void EndFrame() = 0;
    virtual bool CanHold(int boneCount) const = 0;
    virtual BoneStorageKindGLES GetKind() const = 0;
};

// The uniform-array limit of kind 0: ((vertex uniform components / 4) - 10) / 3 bones.
int BoneUniformArrayLimit(const GraphicsCapsGLES& caps);
// The storage a padded bone count goes to on a device: the uniform array below its limit, else a
// uniform block when uniform buffers exist and a block holds the bones, else the texture ring.
BoneStorageKindGLES ChooseBoneStorageKind(int paddedBoneCount, const GraphicsCapsGLES& caps);
BoneStorageGLES* CreateBoneStorageGLES(BoneStorageKindGLES kind, ApiGLES& api);

// The bone count padded up to a multiple of 8.
inline int PadBoneCount(int boneCount) { return (boneCount + 7) & ~7; }

// The device's skinning record: the padded bone count and the storage of the bones.
class GPUSkinningInfoGLES : public GPUSkinningInfo
{
public:
    ~GPUSkinningInfoGLES() override;
    int GetBoneCount() const override { return paddedBoneCount; }

    int paddedBoneCount = 0;
    BoneStorageGLES* storage = nullptr;
};

// Writes the bones as three rows of four floats each (the rows of the column-major matrices) into
// the info's storage, choosing or replacing the storage as the padded count demands.
void SetBoneMatricesGLES(GPUSkinningInfoGLES& info, const float* matrices, int boneCount, ApiGLES& api,
                         const GraphicsCapsGLES& caps);

// The generated shader texts.
std::string SkinningVertexShaderText(uint32_t channelMask, int bonesPerVertex, int boneCount, BoneStorageKindGLES kind,
                                     bool es);
std::string SkinningFragmentShaderText(bool es);
uint64_t SkinningProgramKey(uint32_t channelMask, int bonesPerVertex, int paddedBoneCount, BoneStorageKindGLES kind);
// Bytes one skinned vertex takes in the output buffer: 12 for the position, 12 with a normal, 16
// with a tangent.
int SkinningOutputStride(uint32_t channelMask);

struct SkinningProgramGLES
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    GLint bonesLocation = -1;  // uniform location (kinds 0 and 2) or block index (kind 1)
};

// The cache of skinning programs and the queue of skinning jobs of one device.
class SkinningProgramsGLES
{
public:
    // The cached program, or a new one; null (after the console error) when it cannot be built.
    const SkinningProgramGLES* GetSkinningProgram(ApiGLES& api, uint32_t channelMask, int bonesPerVertex,
                                                  int paddedBoneCount, BoneStorageKindGLES kind, bool es);
    // Deletes the shared fragment shader and every program with its vertex shader.
    void ReleaseSkinningPrograms(ApiGLES& api);
    size_t GetProgramCount() const { return m_Programs.size(); }

    struct Job
    {
        const SkinningProgramGLES* program;
        GfxBuffer* source;
        uint32_t sourceStride;
        GfxBuffer* skin;
        GPUSkinningInfoGLES* info;
        GfxBuffer* output;
        int vertexCount;
        int bonesPerVertex;
        uint32_t channelMask;
    };
    // Jobs wait here, grouped by program, until the device runs them.
    std::multimap<GLuint, Job> jobs;

private:
    std::map<uint64_t, SkinningProgramGLES> m_Programs;
    GLuint m_FragmentShader = 0;
};
