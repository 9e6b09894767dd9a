#pragma once
// The pool of temporary render textures: image effects, depth textures and script GetTemporary
// calls borrow a texture and give it back; a texture with the same settings is then reused instead
// of created again, and textures nobody asked for during the last maxAge collections are destroyed.

#include "Foundation/Memory/StlAllocator.h"
#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "Textures/RenderTexture.h"

#include <cstdint>
#include <list>
#include <map>

// The settings that make two temporary textures interchangeable.
struct TempBufferKey
{
    int32_t texture;  // instance id of the RenderTexture
    DepthBufferFormat depthFormat;
    RenderTextureFormat colorFormat;
    TextureDimension dimension;
    int32_t sRGB;
    VRUsage vrUsage;
    int32_t antiAliasing;
    int32_t sampleOnlyDepth;
    int32_t width;
    int32_t height;

    bool SameSettings(const TempBufferKey& other) const
    {
        return width == other.width && height == other.height && depthFormat == other.depthFormat &&
               colorFormat == other.colorFormat && dimension == other.dimension && sRGB == other.sRGB &&
               vrUsage == other.vrUsage && antiAliasing == other.antiAliasing && sampleOnlyDepth == other.sampleOnlyDepth;
    }
};

// Allocates single nodes of the pool's list and map from fixed-size block pools.
template<class T>
class TempBufferNodeAllocator
{
public:
    typedef T value_type;
    TempBufferNodeAllocator() = default;
    template<class U>
    TempBufferNodeAllocator(const TempBufferNodeAllocator<U>&) {}
    T* allocate(size_t n);
    void deallocate(T* p, size_t n);
    template<class U>
    bool operator==(const TempBufferNodeAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const TempBufferNodeAllocator<U>&) const { return false; }
};

class TempBufferPool
{
public:
    enum Flags
    {
        kTempBufferCube = 0x1,
        kTempBufferCreatedFromScript = 0x2,
        kTempBufferSampleOnlyDepth = 0x4
    };

    TempBufferPool();
    ~TempBufferPool();

    RenderTexture* GetTempBuffer(int width, int height, DepthBufferFormat depthFormat, RenderTextureFormat colorFormat,
                                 uint32_t flags, int readWrite, VRUsage vrUsage, int antiAliasing);
    void ReleaseTempBuffer(RenderTexture* texture);
    void GarbageCollect(int maxAge);
    void ReleaseAll();

    VRUsage GetCurrentVRUsage() const { return m_CurrentVRUsage; }
    void SetCurrentVRUsage(VRUsage usage) { m_CurrentVRUsage = usage; }
    size_t GetFreeCount() const { return m_FreeCount; }
    size_t GetInUseCount() const { return m_InUse.size(); }
    int GetFrameCounter() const { return m_FrameCounter; }

private:
    struct FreeEntry
    {
        int32_t frame;
        TempBufferKey key;
    };
    typedef std::list<FreeEntry, TempBufferNodeAllocator<FreeEntry> > FreeList;
    typedef std::map<int32_t, TempBufferKey, std::less<int32_t>, TempBufferNodeAllocator<std::pair<const int32_t, TempBufferKey> > >
        InUseMap;

    FreeList m_Free;
    size_t m_FreeCount;
    InUseMap m_InUse;
    VRUsage m_CurrentVRUsage;
    int32_t m_CreationCounter;
    int32_t m_FrameCounter;
};

// The global pool (made on first use when CreateTempBufferPool has not run). While it exists, a
// scene integrated in single mode collects it with 0 (every free texture goes) and the engine's
// object destruction releases it all; destroying it releases it all too.
TempBufferPool& GetTempBufferPool();
// Told after a pool has destroyed all of its textures, so that no one keeps a pointer to them.
typedef void (*TempBufferPoolReleasedAllListener)();
void SetTempBufferPoolReleasedAllListener(TempBufferPoolReleasedAllListener listener);
void CreateTempBufferPool();
void DestroyTempBufferPool();
