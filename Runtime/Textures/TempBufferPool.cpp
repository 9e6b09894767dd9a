/*
 * Lends render textures by exact settings and takes them back, moving one entry per texture
 * between two containers. m_InUse maps instance ids to settings; m_Free lists returned entries,
 * stamped with the frame counter at release. GetTempBuffer moves a matching entry from the list to
 * the map or creates a texture, ReleaseTempBuffer moves it back, and GarbageCollect advances the
 * counter and drops entries that have aged out. The free functions own the single global instance
 * and tie its cleanup to engine callbacks.
 */
#include "Textures/TempBufferPool.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Containers/MemoryPool.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/ColorUtility.h"
#include "Objects/BaseClasses/ClassIDs.h"

#include <new>

namespace
{
// One block pool per node size, made on first use and kept for the run.
template<size_t Size>
MemoryPool& NodePool()
{
    // The template is keyed by size, not type, so list and map nodes of equal size share one pool.
    static MemoryPool pool(false, "mempoolalloc", static_cast<int>(Size), 32 * 1024, kMemPoolAlloc);
    return pool;
}

TempBufferPool* gPool = nullptr;
TempBufferPoolReleasedAllListener gReleasedAllListener = nullptr;

// Entries keep ids instead of pointers, so a texture destroyed elsewhere shows up here as null.
// The class check rejects an id that belongs to another kind of object.
RenderTexture* TextureOf(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(kClassIDRenderTexture) ? static_cast<RenderTexture*>(object) : nullptr;
}
}  // namespace

template<class T>
T* TempBufferNodeAllocator<T>::allocate(size_t n)
{
    // List and map nodes are requested one at a time and come from the block pool; larger requests
    // go to the heap. deallocate must branch on the same n, or memory would return to the wrong
    // allocator.
    if (n == 1)
        return static_cast<T*>(NodePool<sizeof(T)>().Allocate());
    return static_cast<T*>(::operator new(n * sizeof(T)));
}

template<class T>
void TempBufferNodeAllocator<T>::deallocate(T* p, size_t n)
{
    if (n == 1)
        NodePool<sizeof(T)>().Deallocate(p);
    else
        ::operator delete(p);
}

TempBufferPool::TempBufferPool() : m_FreeCount(0), m_CurrentVRUsage(0), m_CreationCounter(0), m_FrameCounter(0) {}

// Frees the container nodes but no textures; ReleaseAll has to run first for those.
TempBufferPool::~TempBufferPool() = default;

RenderTexture* TempBufferPool::GetTempBuffer(int width, int height, DepthBufferFormat depthFormat,
                                             RenderTextureFormat colorFormat, uint32_t flags, int readWrite, VRUsage vrUsage,
                                             int antiAliasing)
{
    GfxDevice* device = GetGfxDevice();
    // Default formats are resolved before the key is built, so a request for the default and one
    // naming that same format can share a texture.
    if (colorFormat == kRTFormatDefault)
        colorFormat = device ? device->GetDefaultRTFormat() : kRTFormatRGBA32;
    else if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = device ? device->GetDefaultHDRRTFormat() : kRTFormatRGBAHalf;
    const RenderTextureFormat hdr = device ? device->GetDefaultHDRRTFormat() : kRTFormatRGBAHalf;
    const bool sRGB = GetActiveColorSpace() == kLinearColorSpace && readWrite != 1 && colorFormat != hdr;
    const bool cube = (flags & kTempBufferCube) != 0;

    // If either side is below 1, both come from the camera viewport, and a positive other side is
    // ignored. A negative side is a divisor: with a 1920 x 1080 viewport, -2 and 0 give 960 x
    // 1080.
    if (width < 1 || height < 1)
    {
        if (cube)
            return nullptr;
        RectInt viewport;
        const RenderTextureCameraServices& camera = GetRenderTextureCameraServices();
        if (!camera.getCurrentCameraViewport || !camera.getCurrentCameraViewport(viewport))
            return nullptr;
        width = width < 0 ? viewport.width / -width : viewport.width;
        height = height < 0 ? viewport.height / -height : viewport.height;
    }
    else if (cube && (!IsPowerOfTwo(width) || width != height))
        return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;

    TempBufferKey wanted;
    // SameSettings ignores this id; the real one is filled in once a new texture exists.
    wanted.texture = 0;
    wanted.depthFormat = depthFormat;
    wanted.colorFormat = colorFormat;
    wanted.dimension = cube ? kTexDimCUBE : kTexDim2D;
    wanted.sRGB = sRGB;
    wanted.vrUsage = vrUsage;
    wanted.antiAliasing = antiAliasing;
    wanted.sampleOnlyDepth = (flags & kTempBufferSampleOnlyDepth) != 0;
    wanted.width = width;
    wanted.height = height;
    const bool fromScript = (flags & kTempBufferCreatedFromScript) != 0;

    for (FreeList::iterator it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        if (!it->key.SameSettings(wanted))
            continue;
        RenderTexture* texture = TextureOf(it->key.texture);
        // A dead entry is skipped, not removed. It still counts in m_FreeCount until
        // GarbageCollect or ReleaseAll drops it.
        if (texture == nullptr)
            continue;
        // The key is copied into the map before erase invalidates the iterator; the loop is left
        // by the return below.
        m_InUse.insert(std::make_pair(it->key.texture, it->key));
        m_Free.erase(it);
        --m_FreeCount;
        // The previous borrower may have changed the sampling settings, which are not part of the
        // key, so they are put back here.
        TextureSettings& settings = texture->GetSettings();
        settings.Reset();
        settings.m_Aniso = 0;
        settings.m_WrapMode = 1;
        texture->ApplySettings();
        // The script flag is not part of the key either, so a texture can pass between script and
        // engine borrowers and needs it set anew.
        texture->SetCreatedFromScript(fromScript);
        if (fromScript)
            texture->DiscardContents();
        texture->CorrectVerticalTexelSize(true);
        return texture;
    }

    ++m_CreationCounter;
    RenderTexture* texture = NewObject<RenderTexture>(kMemBaseObject);
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(Format("TempBuffer %d %ix%i", m_CreationCounter, width, height).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(wanted.dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetVRUsage(vrUsage);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetSampleOnlyDepth(wanted.sampleOnlyDepth != 0);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (!fromScript)
        texture->Create();
    wanted.texture = texture->GetInstanceID();
    m_InUse.insert(std::make_pair(wanted.texture, wanted));
    return texture;
}

void TempBufferPool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    // A second release of the same texture finds no entry and ends in the error, so a texture
    // cannot be listed as free twice.
    InUseMap::iterator it = m_InUse.find(texture->GetInstanceID());
    if (it == m_InUse.end())
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", texture);
        return;
    }
    m_Free.push_back(FreeEntry{m_FrameCounter, it->second});
    ++m_FreeCount;
    m_InUse.erase(it);
}

void TempBufferPool::GarbageCollect(int maxAge)
{
    // Counting up first gives a texture released since the last call an age of 1, so maxAge 0
    // destroys every free one. With maxAge 2, a texture released at counter 5 survives the calls
    // at 6 and 7 and goes at 8.
    ++m_FrameCounter;
    for (FreeList::iterator it = m_Free.begin(); it != m_Free.end();)
    {
        const int age = m_FrameCounter - it->frame;
        // A stamp ahead of the counter gives a negative age and is treated as expired.
        if (age > maxAge || age < 0)
        {
            if (RenderTexture* texture = TextureOf(it->key.texture))
                DestroySingleObject(texture);
            it = m_Free.erase(it);
            --m_FreeCount;
        }
        else
            ++it;
    }
}

void TempBufferPool::ReleaseAll()
{
    // Textures still lent out are destroyed too, so borrowers' pointers become invalid. The
    // listener runs last, when the pool is already empty.
    for (const auto& entry : m_InUse)
        if (RenderTexture* texture = TextureOf(entry.first))
            DestroySingleObject(texture);
    for (const FreeEntry& entry : m_Free)
        if (RenderTexture* texture = TextureOf(entry.key.texture))
            DestroySingleObject(texture);
    m_InUse.clear();
    m_Free.clear();
    m_FreeCount = 0;
    if (gReleasedAllListener != nullptr)
        gReleasedAllListener();
}

// Holds one listener: a new one replaces the old, null removes it. It is kept apart from the pool
// and outlives its destruction.
void SetTempBufferPoolReleasedAllListener(TempBufferPoolReleasedAllListener listener) { gReleasedAllListener = listener; }

// The reference is valid until DestroyTempBufferPool; a later call creates a new pool.
TempBufferPool& GetTempBufferPool()
{
    if (gPool == nullptr)
        CreateTempBufferPool();
    return *gPool;
}

namespace
{
// A scene loaded in single mode destroys every free pooled texture; before the engine destroys its
// objects, the pool destroys all of its own, in use or free.
void CollectTempBuffersAfterSceneLoad()
{
    if (gPool != nullptr)
        gPool->GarbageCollect(0);
}

void ReleaseAllTempBuffers()
{
    if (gPool != nullptr)
        gPool->ReleaseAll();
}
}  // namespace

void CreateTempBufferPool()
{
    // Returning early also keeps the callbacks from being registered twice.
    if (gPool != nullptr)
        return;
    gPool = QORVA_NEW(TempBufferPool, kMemTexture)();
    GlobalCallbacks::Get().sceneIntegratedCallbacks.Register(CollectTempBuffersAfterSceneLoad);
    GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.Register(ReleaseAllTempBuffers);
}

void DestroyTempBufferPool()
{
    if (gPool == nullptr)
        return;
    GlobalCallbacks::Get().sceneIntegratedCallbacks.Unregister(CollectTempBuffersAfterSceneLoad);
    GlobalCallbacks::Get().beforeObjectsDestroyedCallbacks.Unregister(ReleaseAllTempBuffers);
    // The destructor destroys no textures, so this must come before the delete.
    gPool->ReleaseAll();
    QORVA_DELETE(gPool, kMemTexture);
    gPool = nullptr;
}
