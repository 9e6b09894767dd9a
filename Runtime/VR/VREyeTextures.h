#pragma once
// The render textures stereo cameras render each eye into: one set per stage of the device's swap
// chain, in the layout the device takes, and, when the game's layout is not among the device's (or
// the device always wants a copy), one set of the engine's own that is copied into the device's set
// when the frame is submitted.

#include "VR/PluginAPI/QorvaVRDevice.h"

#include "Foundation/Memory/StlAllocator.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "Math/Rect.h"

#include <cstdint>
#include <vector>

class RenderTexture;

enum
{
    kVRLayoutNone = 0,
    kVRLayoutSeparate = 1,
    kVRLayoutDoubleWide = 2,
    kVRLayoutArray = 4
};

struct VREyeTextureSet
{
    RenderTexture* textures[2] = {nullptr, nullptr};
    RenderSurfaceBase* surfaces[2] = {nullptr, nullptr};
    int layout = kVRLayoutNone;
};

class VREyeTextures
{
public:
    VREyeTextures() = default;
    ~VREyeTextures();
    VREyeTextures(const VREyeTextures&) = delete;
    VREyeTextures& operator=(const VREyeTextures&) = delete;

    // The device's description; width and height 0 take half the screen width and the screen height.
    void Describe(const VRDeviceRecord& record, int requestedLayout, bool linear, int samples, int screenWidth, int screenHeight);
    // Builds every set at the scale (clamped to [0.01, 10]); false at the first texture that fails.
    bool Build(float scale);
    // Destroys every texture; answers how many there were.
    int Release();
    void SelectFrameSet(uint32_t frameIndex);
    RenderTexture* GetEyeTexture(int eye) const;
    const VREyeTextureSet* GetCurrentSet() const { return m_Current; }
    const VREyeTextureSet* GetCurrentDeviceSet() const { return m_CurrentDevice; }
    size_t GetDeviceSetCount() const { return m_DeviceSets.size(); }
    const VREyeTextureSet& GetDeviceSet(size_t i) const { return m_DeviceSets[i]; }
    const VREyeTextureSet& GetEngineSet() const { return m_EngineSet; }
    bool UsesEngineSet() const { return m_UseEngineSet; }
    int GetWidth() const;   // of one eye at the scale
    int GetHeight() const;
    int GetBaseWidth() const { return m_Width; }
    int GetBaseHeight() const { return m_Height; }
    float GetScale() const { return m_Scale; }
    int GetSamples() const { return m_Samples; }

    // Bytes of a texture of these settings at the scale, in 64 bits; 0 without a texture.
    int64_t EstimateBytes(const RenderTexture* texture, float scale) const;
    // The estimate fits the engine's 32-bit render-texture accounting and is not 0.
    static bool EstimateFits(int64_t bytes) { return bytes > 0 && bytes <= 2147483647LL; }

    // The graphics back ends' questions for a VR-storage surface (see IVRDevice).
    bool CreateResource(const VRDeviceRecord& record, void* nativeDevice, RenderSurfaceBase* surface, bool* flip, void** native);
    void ReleaseResource(const VRDeviceRecord& record, RenderSurfaceBase* surface);

    // At submit, from the engine's set into this frame's device set.
    void CopyToDevice(float viewportScale);
    // The right eye shows the left eye's picture (a camera in stereo mirror mode).
    void BlitEyesToTarget();
    // The desktop window shows the eyes: mode 3 both side by side, 1 the left, 2 the right.
    void MirrorToScreen(int mode, const Rectf& rect, float viewportScale);

private:
    bool BuildSet(VREyeTextureSet& set, int layouts, bool share, int samples, int index);
    bool MakeEyeTexture(VREyeTextureSet& set, int eye, bool share, int vrUsage, int width, int height, int samples, bool array,
                        const char* name);

    std::vector<VREyeTextureSet, stl_allocator<VREyeTextureSet, kMemVR>> m_DeviceSets;
    VREyeTextureSet m_EngineSet;
    VREyeTextureSet* m_Current = nullptr;
    VREyeTextureSet* m_CurrentDevice = nullptr;
    int m_RequestedLayout = kVRLayoutSeparate;
    int m_DeviceLayouts = 0;
    bool m_AlwaysCopy = false;
    int m_Width = 0;
    int m_Height = 0;
    int m_Count = 0;
    bool m_FlippedY = false;
    int m_Format = 0;
    RenderSurfaceHandle m_ColorHandles[2];
    RenderSurfaceHandle m_DepthHandles[2];
    float m_Scale = 1.0f;
    int m_Samples = 1;
    bool m_UseEngineSet = false;
    bool m_Linear = false;
};

// Both eye textures drawn side by side into the target (null: the screen) with the copy material.
void DrawVREyesSideBySide(RenderTexture* left, RenderTexture* right, RenderTexture* target);
