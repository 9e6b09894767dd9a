// The kit's runtime inputs, its radiosity solve and its outputs.
#include "GIKit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Enlighten
{
namespace
{
// Keeps material state in memory supplied by the caller and turns it into the per-cluster arrays
// that the solve reads. Textures and per-instance colours go into a material workspace, and the
// two update calls carry them on into the albedo and emissive buffers. The caller asks for a size,
// provides that much memory and creates the object in it, so each size function must agree with
// its creation function on the same 16-byte blocks. On the output side a solution space holds
// staged texels until they are copied into its textures, while a system ties together its spaces,
// its input buffers and its solved light.
size_t Align16(size_t n) { return (n + 15) & ~(size_t)15; }
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
}  // namespace

// Adds up the blocks in the order in which CreateDynamicMaterialWorkspace lays them out: the
// header, albedo and emission at 12 bytes per cluster, a flag byte per instance and 16 bytes of
// colour per instance. Five clusters need 60 bytes, rounded up to 64, for each of the first two
// arrays. A change here must be made there too.
size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* m)
{
    if (m == nullptr)
        return 0;
    return Align16(sizeof(DynamicMaterialWorkspace)) + Align16((size_t)m->clusterCount * 12) * 2 + Align16((size_t)m->instanceCount) +
           Align16((size_t)m->instanceCount * 16);
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* m, void* memory)
{
    if (m == nullptr || memory == nullptr)
        return nullptr;
    uint8_t* p = static_cast<uint8_t*>(memory);
    // The object and its arrays share the caller's block and point into it, so the block must
    // outlive the workspace and cannot be moved by copying its bytes.
    DynamicMaterialWorkspace* w = new (p) DynamicMaterialWorkspace();
    p += Align16(sizeof(DynamicMaterialWorkspace));
    w->clusterCount = m->clusterCount;
    w->instanceCount = m->instanceCount;
    w->albedo = reinterpret_cast<float*>(p);
    p += Align16((size_t)m->clusterCount * 12);
    w->emission = reinterpret_cast<float*>(p);
    p += Align16((size_t)m->clusterCount * 12);
    w->instanceDynamic = p;
    p += Align16((size_t)m->instanceCount);
    w->instanceEmission = reinterpret_cast<float*>(p);
    if (m->clusterCount > 0)
    {
        // Clusters that no texture overrides keep these precomputed defaults.
        memcpy(w->albedo, m->defaultAlbedo, (size_t)m->clusterCount * 12);
        memcpy(w->emission, m->defaultEmission, (size_t)m->clusterCount * 12);
    }
    if (m->instanceCount > 0)
    {
        // No instance starts out dynamic, and one made dynamic before its colour is set emits
        // black.
        memset(w->instanceDynamic, 0, (size_t)m->instanceCount);
        memset(w->instanceEmission, 0, (size_t)m->instanceCount * 16);
    }
    return w;
}

size_t CalcAlbedoBufferSize(const InputWorkspace* w) { return w == nullptr ? 0 : Align16(sizeof(AlbedoBuffer)) + Align16((size_t)w->clusterCount * 12); }
// One size serves both because CreateEmissiveBuffer builds its buffer through CreateAlbedoBuffer.
size_t CalcEmissiveBufferSize(const InputWorkspace* w) { return CalcAlbedoBufferSize(w); }

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* w, void* memory)
{
    if (w == nullptr || memory == nullptr)
        return nullptr;
    AlbedoBuffer* b = new (memory) AlbedoBuffer();
    b->clusterCount = w->clusterCount;
    b->values = reinterpret_cast<float*>(static_cast<uint8_t*>(memory) + Align16(sizeof(AlbedoBuffer)));
    // The buffer is black until an update call copies the workspace into it.
    memset(b->values, 0, (size_t)w->clusterCount * 12);
    return b;
}
EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* w, void* memory) { return CreateAlbedoBuffer(w, memory); }

bool GetTextureSize(const RadSystemCore* core, int shift, int32_t& width, int32_t& height)
{
    if (core == nullptr || core->outputWidth <= 0 || core->outputHeight <= 0 || shift < 0 || shift > 16)
    {
        width = -1;
        height = -1;
        return false;
    }
    // Each shift step halves the size and rounds down: 100 >> 3 is 12. A small image can come out
    // as 0 with a true result, while a failure gives -1.
    width = core->outputWidth >> shift;
    height = core->outputHeight >> shift;
    return true;
}

namespace
{
// The texel under a cluster's centre, or null outside the image.
const uint8_t* TexelAt(const InputTextureSamplePointer& t, const float* uv)
{
    // The stride is in bytes, so a row must hold at least four per texel. An unusable image is the
    // one case that returns null.
    if (t.pixels == nullptr || t.width <= 0 || t.height <= 0 || t.stride < t.width * 4)
        return nullptr;
    int x = (int)std::floor(uv[0] * t.width);
    int y = (int)std::floor(uv[1] * t.height);
    // Coordinates outside 0..1 take the nearest border texel. A coordinate of exactly 1 would
    // otherwise land one past the last column; in an image 8 wide, 0.3125 gives column 2.
    x = std::min(std::max(x, 0), t.width - 1);
    y = std::min(std::max(y, 0), t.height - 1);
    return static_cast<const uint8_t*>(t.pixels) + (size_t)y * t.stride + (size_t)x * 4;
}

// buffer is untyped so that both kinds of buffer can be passed. Callers compare the buffer's own
// count after this call, once it is known not to be null.
bool Matches(const DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m, const void* buffer)
{
    return w != nullptr && m != nullptr && buffer != nullptr && w->clusterCount == m->clusterCount;
}
}  // namespace

bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m,
                                       const InputTextureSamplePointer& t, int, AlbedoBuffer* buffer)
{
    if (!Matches(w, m, buffer) || buffer->clusterCount != m->clusterCount)
        return false;
    for (int32_t i = 0; i < m->clusterCount; ++i)
    {
        const uint8_t* texel = TexelAt(t, m->clusterUV + 2 * i);
        // A texel with zero alpha, or an image that cannot be read, leaves the albedo already in
        // the workspace as it was.
        if (texel != nullptr && texel[3] != 0)
            for (int c = 0; c < 3; ++c)
                w->albedo[3 * i + c] = texel[c] / 255.0f;
    }
    // The texture goes into the workspace first, so a later UpdateAlbedoBuffer gives the same
    // result without the texture.
    return UpdateAlbedoBuffer(w, m, buffer);
}

bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m,
                                         const InputTextureSamplePointer& t, float maxValue, int, EmissiveBuffer* buffer)
{
    if (!Matches(w, m, buffer) || buffer->clusterCount != m->clusterCount)
        return false;
    for (int32_t i = 0; i < m->clusterCount; ++i)
    {
        const uint8_t* texel = TexelAt(t, m->clusterUV + 2 * i);
        // Alpha scales the brightness: a byte of 255 with alpha 51 and maxValue 10 gives 1 * 0.2 *
        // 10 = 2. Unlike albedo, an unreadable image sets the emission to 0.
        for (int c = 0; c < 3; ++c)
            w->emission[3 * i + c] = texel != nullptr ? texel[c] / 255.0f * (texel[3] / 255.0f) * maxValue : 0.0f;
    }
    return UpdateEmissiveBuffer(w, m, buffer);
}

bool UpdateAlbedoBuffer(const DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m, AlbedoBuffer* buffer)
{
    if (!Matches(w, m, buffer) || buffer->clusterCount != m->clusterCount)
        return false;
    if (m->clusterCount > 0)
        memcpy(buffer->values, w->albedo, (size_t)m->clusterCount * 12);
    return true;
}

bool UpdateEmissiveBuffer(const DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m, EmissiveBuffer* buffer)
{
    if (!Matches(w, m, buffer) || buffer->clusterCount != m->clusterCount)
        return false;
    for (int32_t i = 0; i < m->clusterCount; ++i)
    {
        const int32_t instance = m->clusterInstance[i];
        // The index is checked against the range first, so a cluster with a negative instance uses
        // its own emission.
        const bool dynamic = instance >= 0 && instance < w->instanceCount && w->instanceDynamic[instance] != 0;
        // A dynamic instance's colour replaces the cluster's emission and is not added to it. It
        // is stored as four floats, of which three are read.
        for (int c = 0; c < 3; ++c)
            buffer->values[3 * i + c] = dynamic ? w->instanceEmission[4 * instance + c] : w->emission[3 * i + c];
    }
    return true;
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* m)
{
    // The extra 16 bytes keep the size above 0 when there are no instances, so 0 means null
    // material data.
    return m == nullptr ? 0 : Align16((size_t)m->instanceCount * 4 + 16);
}

namespace
{
// An invalid system id matches whichever system the data belongs to; a valid one must be equal to
// it. The search is linear and the first match wins.
int FindInstance(const ClusterAlbedoWorkspaceMaterialData* m, const GeoGuid& instance, const GeoGuid& system)
{
    if (m == nullptr || m->systemId == GeoGuid::Invalid() || (system != GeoGuid::Invalid() && system != m->systemId))
        return -1;
    for (int32_t i = 0; i < m->instanceCount; ++i)
        if (m->instanceGuids[i] == instance)
            return i;
    return -1;
}
}  // namespace

bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m, const GeoGuid& instance,
                                         const GeoGuid& system, const GeoGuid&, void* lookup)
{
    const int i = FindInstance(m, instance, system);
    // FindInstance returns -1 for null material data, so i < 0 has to be tested before m is read.
    if (w == nullptr || lookup == nullptr || i < 0 || w->instanceCount != m->instanceCount)
        return false;
    // The flag reaches an emissive buffer at the next UpdateEmissiveBuffer.
    w->instanceDynamic[i] = 1;
    return true;
}

bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* w, const ClusterAlbedoWorkspaceMaterialData* m, const GeoGuid& instance,
                               const GeoGuid& system, const GeoGuid&, const float colour[4], void* lookup)
{
    const int i = FindInstance(m, instance, system);
    // The instance must have been made dynamic beforehand, or the colour is refused.
    if (w == nullptr || lookup == nullptr || i < 0 || w->instanceCount != m->instanceCount || w->instanceDynamic[i] == 0)
        return false;
    memcpy(w->instanceEmission + 4 * i, colour, 16);
    return true;
}

uint32_t EncodeRealtimeRGBM(const float value[3], bool linear)
{
    float v[3];
    for (int c = 0; c < 3; ++c)
    {
        const float x = value[c] > 0.0f ? value[c] : 0.0f;
        v[c] = linear ? x : std::pow(x, 1.0f / 2.2f);
    }
    // The shader gives 5 m' rgb with m' = a (linear) or a^(1/2.2) (gamma); m' is rounded up to a step of a.
    const float largest = std::max(std::max(v[0], v[1]), v[2]) / 5.0f;
    // Black becomes 0 in all four bytes and leaves before the division by m.
    if (largest <= 0.0f)
        return 0;
    // A largest channel above 5 saturates here, and the colour bytes are clamped below.
    float a = linear ? Clamp01(largest) : Clamp01(std::pow(std::min(largest, 1.0f), 2.2f));
    // Rounding up keeps m at or above the largest channel, so no channel within range is clipped.
    // In linear form (2, 1, 0) gives largest 0.4, ab 102 and colour bytes 255, 128 and 0.
    uint32_t ab = (uint32_t)std::ceil(a * 255.0f);
    // A tiny value can underflow to 0 in pow, and m would then be 0 as well.
    if (ab == 0)
        ab = 1;
    const float m = linear ? ab / 255.0f : std::pow(ab / 255.0f, 1.0f / 2.2f);
    uint32_t rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] = (uint32_t)std::lround(Clamp01(v[c] / (5.0f * m)) * 255.0f);
    return rgb[0] | (rgb[1] << 8) | (rgb[2] << 16) | (ab << 24);
}

SolutionSpace::SolutionSpace(const RadSystemCore* core, IGpuTexture* const outputs[2], int format) : m_Core(core), m_Format(format)
{
    m_Outputs[0] = outputs[0];
    m_Outputs[1] = outputs[1];
}

// The textures given to the constructor are released here, so the space owns one reference to
// each.
SolutionSpace::~SolutionSpace()
{
    for (IGpuTexture* output : m_Outputs)
        if (output != nullptr)
            output->Release();
}

void SolutionSpace::CommitOutput()
{
    for (int o = 0; o < 2; ++o)
    {
        ITextureUpdater* updater = m_Outputs[o] != nullptr ? m_Outputs[o]->GetUpdater() : nullptr;
        uint8_t* dest = updater != nullptr ? static_cast<uint8_t*>(updater->GetTextureDestination()) : nullptr;
        if (dest == nullptr || m_Staged[o].empty())
            continue;
        // Copies the part that both images share, row by row, because a destination row may be
        // longer than the staged one. The staged texels are kept, so another commit without a new
        // solve copies them again.
        const int w = std::min(updater->m_Width, m_Core->outputWidth);
        const int h = std::min(updater->m_Height, m_Core->outputHeight);
        const int pitch = updater->GetRowPitch();
        if (w <= 0 || h <= 0 || pitch < w * 4)
            continue;
        for (int y = 0; y < h; ++y)
            memcpy(dest + (size_t)y * pitch, m_Staged[o].data() + (size_t)y * m_Core->outputWidth, (size_t)w * 4);
    }
    m_Pending = false;
}

// A counter of -1 makes the update manager solve this system just when it is dirty.
CpuSystem::CpuSystem(const InputWorkspace* workspace, const PrecomputedVisibilityData* visibility, int)
    : m_Workspace(workspace), m_Visibility(visibility), m_UpdateCounter(-1)
{
    if (workspace != nullptr)
        m_Id = workspace->systemId;
}

// The spaces belong to the system. They were built by placement new in GeoAlloc memory, hence the
// explicit destructor call and GeoFree.
CpuSystem::~CpuSystem()
{
    for (SolutionSpace* space : m_Spaces)
    {
        space->~SolutionSpace();
        Geo::GeoFree(space, "SolutionSpace");
    }
}

void CpuSystem::UpdateSolution()
{
    for (SolutionSpace* space : m_Spaces)
        space->CommitOutput();
}

void CpuSystem::SetSolutionSpace(SolutionSpace* space)
{
    // A new space goes to the front, and Solve writes its results to the front one. A space
    // already listed keeps its place, and null does no more than mark the system dirty.
    if (space != nullptr && std::find(m_Spaces.begin(), m_Spaces.end(), space) == m_Spaces.end())
        m_Spaces.insert(m_Spaces.begin(), space);
    m_Dirty = true;
}

// Null keeps the buffer set before. The pointers are stored as given, so the buffers must live as
// long as the system can solve.
void CpuSystem::SetInputBuffers(const AlbedoBuffer* albedo, const EmissiveBuffer* emission)
{
    if (albedo != nullptr)
        m_Albedo = albedo;
    if (emission != nullptr)
        m_Emission = emission;
    m_Dirty = true;
}

std::vector<float> CpuSystem::CopyInputLighting() const
{
    std::vector<float> out;
    const int n = m_Workspace != nullptr ? m_Workspace->clusterCount : 0;
    out.reserve((size_t)n * 6);
    for (int i = 0; i < n; ++i)
    {
        // Six floats per cluster: direct light, then position. The light reads as 0 until a solve
        // has filled m_D.
        for (int c = 0; c < 3; ++c)
            out.push_back(m_D.size() == (size_t)n * 3 ? m_D[3 * i + c] : 0.0f);
        for (int c = 0; c < 3; ++c)
            out.push_back(m_Workspace->positions[3 * i + c]);
    }
    return out;
}

// output is written in place and needs 27 floats per probe, whatever the coefficient count.
ProbeSet::ProbeSet(const RadProbeSetCore* core, const void* positions, int coefficientCount, float* output)
    : m_Core(core), m_Positions(positions), m_CoefficientCount(coefficientCount), m_Output(output) {}
}  // namespace Enlighten
