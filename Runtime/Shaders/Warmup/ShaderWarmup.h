#pragma once

// Warm-up of shader variants: each variant of interest is applied and draws a triangle of three
// zeroed vertices once, inside a device frame, before a frame needs it.

#include "GfxDevice/ShaderKeywords.h"

#include <set>

class GfxDevice;
class DeviceMatrixScope;
class Shader;
struct DynamicVBOChunkHandle;
struct ShaderPassContext;
class ShaderPropertySheet;
namespace Tinctor
{
class Pass;
class ShaderProgram;
class RuntimeShader;
}  // namespace Tinctor

// Takes 3 vertices of stride 60 from the dynamic vertex buffer, zeroed and kept drawable; false on
// the null device or when the buffer refuses.
bool PrepareWarmupTriangle(GfxDevice& device, DynamicVBOChunkHandle& chunk);
// Applies the pass with the keywords and draws the triangle; true when the application gave
// channel assignments.
bool DrawWarmupVariant(GfxDevice& device, Tinctor::Pass& pass, const ShaderPropertySheet* sheet, ShaderPassContext& context,
                       const ShaderKeywordSet& keywords, const DynamicVBOChunkHandle* chunk);

typedef std::set<const Tinctor::Pass*> WarmupPassSet;
typedef std::set<const Tinctor::ShaderProgram*> WarmupProgramSet;

int WarmupPass(Tinctor::Pass& pass, const ShaderPropertySheet* sheet, const DynamicVBOChunkHandle* chunk, WarmupPassSet& passes,
               WarmupProgramSet& programs, ShaderPassContext& context);
int WarmupAllVariants(Tinctor::RuntimeShader& shader, const DynamicVBOChunkHandle* chunk, WarmupPassSet& passes,
                      WarmupProgramSet& programs);

// Every program variant of every loaded shader; logs "Shader warmup: ..." with the counts.
void WarmupAllShaders();

// The frame and matrices around a warm-up: begins a frame when none is open (false when the device
// cannot render), saves the matrices and loads a full-screen orthographic projection.
class WarmupFrameScope
{
public:
    explicit WarmupFrameScope(GfxDevice& device);
    ~WarmupFrameScope();
    bool CanDraw() const { return m_CanDraw; }

private:
    GfxDevice& m_Device;
    bool m_BeganFrame = false;
    bool m_CanDraw = false;
    DeviceMatrixScope* m_Matrices = nullptr;
};
