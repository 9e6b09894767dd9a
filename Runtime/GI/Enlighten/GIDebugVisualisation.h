#pragma once
// The real-time GI debug view: one GI renderer selected (by hand or on a timer), one of its system's
// GI textures shown as an overlay in the corner of the screen. Main thread only.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/Hash128.h"

#include <cstdint>

class Object;
class Texture2D;
struct ColorRGBAf;

struct GIRendererEntry
{
    Object* renderer;
    Hash128 systemGuid;
};

// Over the current scene mapping's renderer information, a terrain of many chunk systems once.
void CollectGIRenderers(dynamic_array<GIRendererEntry>& out);

// The overlay's size on a W x H screen for a tw x th texture: scaled (scale > 0) to fit the screen
// less a 10-pixel margin, else at texture size; the border is the rectangle 2 pixels larger.
void ComputeGIOverlaySize(int textureWidth, int textureHeight, int screenWidth, int screenHeight, float scale, int& width, int& height);

class GIDebugVisualisationData
{
public:
    GIDebugVisualisationData() {}
    ~GIDebugVisualisationData();
    void ResetTexture();
    void SetCycleMode(bool on);
    void SkipInstances(int n);
    void SkipSystems(int n);
    // The per-camera step: the cycle's timer, then the texture brought up to date (`now` in seconds).
    void Update(double now);
    // After a camera's render loop while the world plays: Update, then the selected renderer's
    // bounds and its system's texture as an overlay with the renderer's layout over it.
    void Render();

    // The list the selection moves over (the mapping's renderers by default; tests give their own).
    void SetRendererList(const dynamic_array<GIRendererEntry>* list) { m_TestList = list; }

    int32_t renderer = 0;
    int32_t textureType = 3;
    Hash128 system;
    Hash128 textureKey;
    Texture2D* texture = nullptr;
    int32_t filterMode = 0;
    bool cycleMode = false;
    bool paused = false;
    int32_t index = 0;
    float cycleInterval = 2.0f;
    double nextCycleTime = 0.0;
    // A monotonic clock in seconds (replaced by tests).
    double (*clock)() = nullptr;

private:
    void Collect(dynamic_array<GIRendererEntry>& out) const;
    const dynamic_array<GIRendererEntry>* m_TestList = nullptr;
};

// The view of one renderer: its world bounds outlined, then the texture overlay (scale > 0 fits the
// screen, else texture size) with the renderer's real-time lightmap layout drawn over it.
void DrawGIDebugView(Texture2D* texture, Object* renderer, int textureType, float scale);
// The texture of the given type in the corner of the screen inside its border; false when a
// material is missing.
bool DrawGIDebugTextureOverlay(Texture2D& texture, float scale, const ColorRGBAf& border, int textureType);
// The texture-view material's settings for a texture type: "_StaticUV1", "_Decode_HDR" x and
// "_ConvertToLinearSpace" for the active colour space.
void GetGIDebugTextureViewSettings(int textureType, bool gammaColorSpace, float& staticUV1, float& decode, float& toLinear);
// The draw of the selection after each camera's render loop (installed on the camera).
void DrawGIDebugVisualisation();

GIDebugVisualisationData* GetGIDebugVisualisationData();
bool IsGIDebugVisualisationDataCreated();
void CreateGIDebugVisualisationData();
void DestroyGIDebugVisualisationData();
