#pragma once
// GLSL programs of the GL core/ES device: one text holding every stage is split, patched for the
// driver, compiled and linked with fixed vertex attribute locations, and reflected into the engine's
// parameter layout; before each draw the values the engine packed are uploaded, skipping those a
// per-program shadow copy says are unchanged.

#include "GfxDevice/CameraMatrixParams.h"
#include "GfxDevice/GpuProgram.h"
#include "GfxDevice/opengles/GLESTypes.h"
#include "GfxDevice/opengles/GLSLReflectionGLES.h"

#include <string>
#include <vector>

class ApiGLES;
class GfxDeviceGLES;

enum { kGpuProgramTypeGLSL = 6 };

class GpuProgramGLES : public GpuProgram
{
public:
    GpuProgramGLES();
    ~GpuProgramGLES() override;

    GLuint GetProgram() const { return m_Program; }
    bool HasGeometry() const { return m_HasGeometry; }
    bool IsTessellated() const { return m_HasHull || m_HasDomain; }
    int GetPatchVertices() const { return m_PatchVertices; }
    const GpuProgramParameters& GetParameters() const { return m_Parameters; }
    // Makes the program current; a tessellated one also sets the patch vertex count (both cached).
    void Use(ApiGLES& api) const;

    // Binds the program and uploads the packed values (globals, then each constant buffer); returns
    // the cursor after the value sections (where the texture bindings start).
    const uint8_t* ApplyValues(GfxDeviceGLES& device, const uint8_t* data);
    // Forgets the shadow copies so the next values reach GL again (state invalidation).
    void ResetValueShadow();
    // Uploads again the camera matrices among `changed` (bits by built-in matrix index) that the
    // program reads, from the device's current values.
    void ApplyCameraMatrices(GfxDeviceGLES& device, const BuiltinShaderParamValues& builtins, uint32_t changed);

    // Instance-matrix locations, filled by reflection (-1 where the program has none).
    const GpuProgramInstanceMatrixBinding& GetInstanceMatrix(int index) const
    {
        return m_Parameters.GetInstanceMatrixBinding(index);
    }

    GLuint m_Shaders[5] = {};  // vertex, fragment, geometry, hull, domain
    GLuint m_Program = 0;
    bool m_HasGeometry = false, m_HasHull = false, m_HasDomain = false;
    int m_GeometryInput = 0;
    int m_PatchVertices = 0;  // vertices per patch a tessellated program reads (0 when not tessellated)
    GpuProgramParameters m_Parameters;
    std::vector<std::vector<float>> m_Shadow;      // per global value parameter
    std::vector<int> m_ConstantBufferBindings;     // binding point per constant buffer
    std::vector<GLSLBufferSlotGLES> m_BufferSlots; // storage-buffer table by binding
    int m_ShadowGeneration = -1;
    // The parameters that read camera matrices, found on first use.
    std::vector<CameraMatrixParam> m_CameraMatrices;
    uint32_t m_CameraMatrixBits = 0;
    bool m_CameraMatricesFound = false;
};

// Builds the program of a GLSL text (never null; check IsSupported). Fills the channel assignment
// of the output and a copy of the parameters.
GpuProgramGLES* CreateGpuProgramGLES(const std::string& source, CreateGpuProgramOutput& output, const char* shaderName);

// The patching rules of the driver, as plain text operations.
void SplitAfterDirectives(const std::string& source, std::string& head, std::string& tail);
// The vertex text as compiled, or empty when the stage is refused.
bool PatchVertexSource(const std::string& source, std::string& patched);
std::string PatchFragmentSource(const std::string& source);

// One stage compiled for the device's own programs (blit, compute): the shader name, or 0 after the
// compile errors were logged and the shader deleted.
GLuint CompileCheckedShaderGLES(GLenum type, int stage, const std::string& source);
// Links; false after the link errors were logged and the program deleted (the name becomes 0).
bool LinkCheckedProgramGLES(GLuint& program);

// Prints a long text one console entry per line, blank lines skipped, lines cut at 1023 characters.
void PrintSourceLines(const std::string& text);
