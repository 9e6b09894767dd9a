#pragma once
// What the legacy desktop OpenGL device knows of its context: the shared capability record filled
// from the GL strings, the extension list and the limits, the part only this device reads, and the
// driver workarounds. The strings come in as values so that the rules can run on any driver's.

#include "GfxDevice/GraphicsCaps.h"

#include <functional>
#include <string>
#include <vector>

struct GraphicsCapsGL
{
    int glVersion = 0;  // 10 x major + first minor digit
    bool isNVIDIA = false, isAMD = false, isIntel = false;
    bool hasSeamlessCubeMap = false;
    bool hasBufferRangeMapping = false;
    bool hasBufferInvalidation = false;
    bool hasFramebufferBlit = false;
    bool hasFloatTextures = false;
    bool hasStereo = false;
    bool uploadParametersAlways = true;  // every value uploaded, the per-parameter cache unused (not AMD)
    bool has16BitFloatVertex = false;
    bool hasBlendSquare = false;
    bool hasSRGBReadWrite = false;
    bool hasShadows = false;
    bool hasAutoMipMapGeneration = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    int maxVertexAttributes = 0;
    int maxSamples = 1;
    // Workarounds.
    bool useDummyColorForDepthOnly = false;
    bool use24BitFor16BitDepth = false;
    bool usePlainDepthForDepthTextures = false;
};
GraphicsCapsGL& GetGraphicsCapsGL();

// What the driver says: its strings, the integer limits and the compressed formats it lists.
struct GLDriverDescription
{
    std::string version, renderer, vendor, extensions;
    std::function<int(unsigned name)> getInteger;  // GL integer queries (0 when the query gives nothing)
    std::vector<int> compressedFormats;
    bool stereo = false;
    float videoMemoryMB = 0.0f;
    std::string videoMemorySource;
    std::string driver;  // display driver name and version; empty when unknown
    int vendorID = 0, rendererID = 0;
};

bool HasGLExtension(const std::string& extensions, const char* name);
// "QORVA_DISABLE_GRAPHICS_DRIVER_WORKAROUNDS" set to "yes" in any case.
bool AreGLDriverWorkaroundsDisabled();
// Fills the shared record and the GL part, prints the device banner and applies the workarounds.
void FillGLGraphicsCaps(const GLDriverDescription& driver, GraphicsCapabilities& caps, GraphicsCapsGL& gl);
void ApplyGLDriverWorkarounds(GraphicsCapabilities& caps, GraphicsCapsGL& gl);
