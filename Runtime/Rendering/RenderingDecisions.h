#pragma once
// How a camera renders, decided from its settings, the quality level and the device's
// capabilities: rendering path, HDR, whether an intermediate render texture is needed, its
// anti-aliasing, and whether the screen is used for compositing. Missing capabilities lower the
// path to forward, HDR to off and anti-aliasing to 1, silently; GetHDRWarnings says why.

#include "Foundation/Strings/QorvaString.h"

#include <vector>

struct GraphicsCapabilities;

struct RenderingDecisionInputs
{
    int renderingPath;            // the camera's, -1 for the player setting's
    int playerRenderingPath;
    bool orthographic;
    bool obliqueProjection;       // projection element (2,0) or (2,1) is not 0
    bool hdr;                     // the camera asks for HDR
    bool hdrFormatSupported;      // the device's default HDR render texture format is supported
    int qualityAntiAliasing;
    bool hasTargetTexture;
    int targetTextureAntiAliasing;
    bool colorSurface0Set;        // the camera has its own colour buffer 0
    bool colorSurface0IsBackBuffer;
    int clearMode;
    bool hasAfterOpaqueFilters;
    bool hasFinalFilters;
    int opaqueSortMode;
    const GraphicsCapabilities* caps;
};

namespace RenderingDecisions
{
int RenderingPath(const RenderingDecisionInputs& in);
// HDR with the path already chosen.
bool UsingHDR(const RenderingDecisionInputs& in, int path);
std::vector<QorvaStr> HDRWarnings(const RenderingDecisionInputs& in, int path);
bool NeedsToRenderIntoRT(const RenderingDecisionInputs& in, int path);
int AntiAliasingForRT(const RenderingDecisionInputs& in, int path);
bool UsesScreenForCompositing(const RenderingDecisionInputs& in, bool forceIntoRT);
bool ShouldUseOpaqueDepthSorting(const RenderingDecisionInputs& in);
}  // namespace RenderingDecisions
