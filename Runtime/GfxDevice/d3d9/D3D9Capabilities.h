#pragma once
// The Direct3D 9 capabilities: the shared record filled from the device caps and format checks, the
// part of it kept for this back end (the caps copy, per-format support and the driver-format flags),
// the "Direct3D:" block in the log and the vendor workarounds.

#include "GfxDevice/GraphicsCaps.h"
#include "Platform/Direct3D9/D3D9.h"

struct D3D9Capabilities
{
    D3DCAPS9 caps{};
    bool supportsTextureFormat[22] = {};
    bool hasA8 = false, hasL8 = false, hasA8L8 = false, hasL16 = false;
    bool hasDF16 = false, hasINTZ = false, hasNULL = false, hasRESZ = false, hasATOC = false;
    bool isATI = false, slowINTZ = false;
    // Shared-record fields this back end owns that the shared record has no member for.
    int maxVSyncInterval = 0;
    bool has16BitFloatVertex = false;
    bool hasVertexTextures = false;
    bool hasIndependentMRTBitDepths = false;
    bool hasAutoMipMapGeneration = false;
    bool hasBlendSquare = false;
    bool hasNativeDepthTexture = false;
    bool hasStencilInDepthTexture = false;
    bool hasShadows = false;
    bool hasRawShadowDepth = false;
    bool lacksINTZ = true;
    bool fullscreenAAWorkaround = false;
};
D3D9Capabilities& GetD3D9Capabilities();

// The Direct3D format of an engine texture format 0..21 (0 for none).
D3DFORMAT GetD3D9TextureFormat(int format);
// The Direct3D format of a render-texture format 0..22 (0 for none).
D3DFORMAT GetD3D9RenderTextureFormat(int format);

void InitD3D9GraphicsCaps(GraphicsCapabilities& caps);
void ApplyD3D9VendorWorkarounds(GraphicsCapabilities& caps, int vendorID, uint32_t driverVersionHigh, uint32_t driverVersionLow);
bool IsD3D9SRGBReadFormat(D3DFORMAT format);
