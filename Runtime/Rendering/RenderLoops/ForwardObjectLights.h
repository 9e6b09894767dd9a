#pragma once
// Forward lighting of one render object: which of the lights that touch it is its main light,
// which are drawn per pixel in additive passes, which become its four per-vertex lights and which
// are folded into its spherical harmonics, with the fades that hide a light moving between those
// classes; and the built-in values and keywords the base, additive and vertex-lit passes read.
// Every object's result is one block in a byte array of the loop, built once while the loop
// collects its objects and read by the drawing jobs.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Geometry/AABB.h"
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Math/SphericalHarmonicsL2.h"
#include "Rendering/RenderLoops/PerObjectShaderState.h"
#include "Rendering/RenderLoops/RenderLights.h"
#include "Rendering/RenderNodes/SharedRendererScene.h"

#include <cstdint>

class GfxDevice;
struct RenderNode;
struct ShaderPassContext;

enum ForwardLightOptionFlags
{
    kForwardLightLightmapped = 1 << 0,
    kForwardLightVertexLit = 1 << 1,
    kForwardLightNoAddPass = 1 << 2,
    kForwardLightOnlyDirectional = 1 << 3
};

struct ForwardLightOptions
{
    uint32_t flags = 0;
    int32_t pixelLightCount = 0;
    LightProbeContext probeContext;
};

struct alignas(8) ForwardObjectLights
{
    SphericalHarmonicsL2 sh;
    const RenderLight* mainLight;
    int32_t pixelLightCount;
    int32_t vertexLightCount;
    float pixelFade;
    float vertexFade;
    float mainLightOcclusion;

    // The pixel lights, then the vertex lights (pixelLightCount + vertexLightCount pointers).
    const RenderLight* const* GetLights() const { return reinterpret_cast<const RenderLight* const*>(this + 1); }
    const RenderLight* const* GetVertexLights() const { return GetLights() + pixelLightCount; }
    size_t GetByteSize() const { return sizeof(ForwardObjectLights) + sizeof(const RenderLight*) * (size_t)(pixelLightCount + vertexLightCount); }
};

inline const ForwardObjectLights& GetForwardObjectLights(const dynamic_array<uint8_t>& blocks, uint32_t offset)
{
    return *reinterpret_cast<const ForwardObjectLights*>(blocks.data() + offset);
}

// Whether the node is lit by light probes (no lightmap, and probe usage with probes present).
bool RenderNodeUsesProbeLighting(const RenderNode& node, bool hasCells, bool hasProbes);

// Appends one block; returns its byte offset. entries: (light index, importance), most important
// first.
uint32_t BuildForwardObjectLights(dynamic_array<uint8_t>& blocks, const PerObjectLightEntry* entries, int count, const RenderLightSet& lights,
                                  const RenderNode& node, bool dropOffscreen, const ForwardLightOptions& options);

// An object lit exactly like the one before it shares that object's block: when the block just
// appended at offset equals the one at previous (the block right before it), it is dropped and
// previous is returned; else offset. The draw jobs then see one block for a run of such objects.
enum : uint32_t { kNoForwardObjectLights = 0xFFFFFFFFu };
uint32_t ShareForwardObjectLights(dynamic_array<uint8_t>& blocks, uint32_t offset, uint32_t previous);

void AddLightToSH(const AABB& bounds, const RenderLight& light, SphericalHarmonicsL2& sh, float weight);
ColorRGBAf GetLightColorForSH(const RenderLight& light, const AABB& bounds);

// True when both blocks light an object the same way (SH and occlusion are not compared).
bool CompareForwardObjectLights(const ForwardObjectLights& a, const ForwardObjectLights& b);

// Pass set-up.
void SetupForwardBaseLights(const ForwardObjectLights& block, GfxDevice& device, ShaderPassContext& context, const LightTextureBinding& spotCookie,
                            const LightTextureBinding& attenuation);
void SetupForwardAddLight(const RenderLight& light, float fade, GfxDevice& device, ShaderPassContext& context, const LightTextureBinding& spotCookie,
                          const LightTextureBinding& attenuation);
void SetupLightColorAndCookie(const RenderLight& light, float fade, GfxDevice& device, ShaderPassContext& context,
                              const LightTextureBinding& spotCookie, const LightTextureBinding& attenuation);
// False for the lights that write no world-to-light matrix (directional without cookie, area).
bool CalculateWorldToLightMatrix(const RenderLight& light, Matrix4x4f& out);
void SetLightKeywords(ShaderPassContext& context, const RenderLight& light);
void SetupVertexLitLights(int count, const RenderLight* const* lights, GfxDevice& device, ShaderPassContext& context);
void SetupVertexLightParams(int count, const VertexLightRecord* records, GfxDevice& device, ShaderPassContext& context);

// Scissor of the additive passes of local lights.
void SetLightScissorRect(const Rectf* lightRects, bool perEye, const Rectf& renderRect, bool noOffset, GfxDevice& device);
void RestoreScissorState(bool wasEnabled, const RectInt& saved, GfxDevice& device);
