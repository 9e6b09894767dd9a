/*
 * Declares an in-memory Direct3D 9 whose resources are plain byte arrays behind the real COM
 * interfaces. Format helpers give each Image its pitch and size; textures own a set of images and
 * lend them out through surfaces, while buffers, declarations and shaders keep their own copies of
 * the data. Objects that hold a DeviceLink attach to the device when built, and on destruction
 * detach, forget their name and then release the device, in that order. Lock state sits in the
 * Image or the buffer, and calls that break a rule mostly go through Refuse. The log, names, live
 * count and query delay are globals shared by all devices.
 */
#pragma once
// The in-memory Direct3D 9's own types, shared by the files that make it up: the log and its
// names, the format helpers and the device's resources (surfaces, textures, buffers, queries,
// declarations and shaders).

#include "Platform/Direct3D9/D3D9StandIn.h"

#include "Platform/Direct3D9/D3D9ShaderTokens.h"

#include "Platform/DXGI/DXGIStandIn.h"
#include "Platform/DXGI/StandInObject.h"
#include "Platform/Windows/WinKernel.h"
#include "Platform/Windows/WinUser.h"
#include "Platform/Windows/X11Display.h"

#include <algorithm>
#include <array>
#include <functional>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace d3d9standin
{
using dxgistandin::RefCounted;

extern std::mutex gMutex;
extern std::unique_ptr<D3D9StandInProfiles> gProfiles;
extern D3D9LossScript gLossScript;
extern bool gLossScriptFromEnvironment;
extern int gQueryDelay;
extern D3D9StandInLog gLog;
extern D3D9PresentedPicture gPicture;
// Atomic because LiveCounter changes it from constructors and destructors without taking a lock.
extern std::atomic<int> gLiveObjects;
extern std::map<const void*, std::string> gNames;
// The default-pool buffers alive, which a Reset's refusal names.
extern std::set<const void*> gDefaultPoolBuffers;
extern int gNextName;

const size_t kMaxLoggedCalls = 1u << 16;

// Held as a member, so the live count follows the owner's lifetime without any code in its
// constructor or destructor.
struct LiveCounter
{
    LiveCounter() { ++gLiveObjects; }
    ~LiveCounter() { --gLiveObjects; }
};

// The attribute makes the compiler check the arguments against the format string; the numbers are
// the positions of the format and of the first variable argument.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Returns an HRESULT so that a method can refuse and leave in one statement.
HRESULT Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* Name(const void* object);
void SetName(const void* object, const char* kind);
// Names are keyed by address, and the allocator may reuse an address. Each named object therefore
// has to drop its entry when it dies, or a later object could be taken for it.
void ForgetName(const void* object);
const D3D9LossScript& LossScript();

// ---------------------------------------------------------------------------------------------
// Formats

struct Layout
{
    int bytes;      // bytes per pixel, or per 4x4 block
    int blockSize;  // 1, or 4 for block formats; 0 for a format the runtime does not know
};

// Format helpers (D3D9StandInFormats.cpp).
Layout LayoutOf(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
bool HasStencil(D3DFORMAT format);
bool IsDriverFormat(D3DFORMAT format);
bool IsRenderTargetFormat(D3DFORMAT format);
bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format);
bool FormatSupported(const D3D9AdapterProfile& profile, D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type);
UINT PitchFor(D3DFORMAT format, UINT width);
UINT RowCount(D3DFORMAT format, UINT height);
uint16_t FloatToHalf(float value);
bool IsConvertible(D3DFORMAT format);
void DecodePixel(D3DFORMAT format, const uint8_t* p, uint8_t rgba[4]);
void EncodePixel(D3DFORMAT format, const uint8_t rgba[4], uint8_t* p);
void EncodeClearColour(D3DFORMAT format, D3DCOLOR colour, uint8_t* p);

// ---------------------------------------------------------------------------------------------
// Objects

class StandInDevice;

// A back buffer of size 0 takes the window's client size (at least 1 x 1).
void FillZeroBackBufferSize(D3DPRESENT_PARAMETERS& pp, HWND window);

// One level of pixels, or a whole volume level, in system memory. Pitches count bytes, and for
// block formats a row means a row of blocks.
struct Image
{
    UINT width = 0;
    UINT height = 0;
    UINT depth = 1;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT pitch = 0;
    UINT slicePitch = 0;
    std::vector<uint8_t> bytes;
    // The only record of a lock on these pixels, so every path that reaches this Image sees the
    // same state.
    bool locked = false;

    // Sizes are raised to at least 1 first, since the pitch and the row count derive from them.
    // The bytes start at zero. Calling it again may move the storage, which makes earlier pointers
    // from Pixel or a lock invalid.
    void Allocate(UINT w, UINT h, UINT d, D3DFORMAT f)
    {
        width = std::max(1u, w);
        height = std::max(1u, h);
        depth = std::max(1u, d);
        format = f;
        pitch = PitchFor(f, width);
        slicePitch = pitch * RowCount(f, height);
        // Widened to size_t before multiplying by the depth, so that the product is not cut to 32
        // bits on a 64-bit build.
        bytes.assign(static_cast<size_t>(slicePitch) * depth, 0);
    }
    // No range check. In block formats LayoutOf gives the bytes of a block, so x and y must count
    // blocks there, not pixels.
    uint8_t* Pixel(UINT x, UINT y) { return bytes.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * LayoutOf(format).bytes; }
};

// The link of a resource to its device: a reference on the device (resources keep it alive, as the
// runtime's do), the count of default-pool resources a Reset refuses to run with, and the unbinding of
// the resource when it goes.
struct DeviceLink
{
    StandInDevice* device = nullptr;
    bool countsForReset = false;
    DeviceLink() = default;
    // Not copyable: a copy would stand for a second device reference and reset count that Attach
    // never took.
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    void Attach(StandInDevice* owner, bool defaultPool);
    void Detach(const void* object);
};

class StandInSurface;
// A free function because StandInDevice is only declared here, and the destructors below cannot
// call members of an incomplete type.
void ReleaseDevice(StandInDevice* device);

// Shared by textures: levels (faces x mips), their surface objects made on demand.
class LevelStore
{
public:
    // Surfaces and locks point into this vector, so it must not be resized after the texture's
    // constructor has filled it.
    std::vector<Image> images;  // face-major
    // Slots are null until a surface is asked for. Declared after images, so the surfaces are
    // destroyed first, while the pixels they point to still exist.
    std::vector<std::unique_ptr<StandInSurface>> surfaces;
};

// A view on one Image with two ways of living. A standalone surface counts its own references; one
// with a container passes them on, so that holding a level keeps the whole texture alive.
class StandInSurface final : public RefCounted<IDirect3DSurface9>
{
public:
    // A standalone surface (image owned) or a level of a container (references go to the container).
    StandInSurface(StandInDevice* device, const D3DSURFACE_DESC& desc, bool lockable, bool countsForReset, IUnknown* container,
                   Image* level, bool holdsDevice);
    ~StandInSurface() override;

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DResource9) || IsEqualIID(iid, IID_IDirect3DSurface9))
        {
            *object = static_cast<IDirect3DSurface9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return m_Container ? m_Container->AddRef() : RefCounted::AddRef(); }
    // The container's last release may destroy this surface too, so nothing here may touch a
    // member after the call.
    ULONG Release() override { return m_Container ? m_Container->Release() : RefCounted::Release(); }
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    D3DPOOL GetPool() override { return m_Desc.Pool; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        if (desc == nullptr)
            return D3DERR_INVALIDCALL;
        *desc = m_Desc;
        return D3D_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    // Clears the flag on the shared Image, so a level locked through its texture can be unlocked
    // through its surface, and the other way round.
    HRESULT UnlockRect() override
    {
        if (!m_Image->locked)
            return Refuse("UnlockRect: the surface is not locked");
        m_Image->locked = false;
        return D3D_OK;
    }

    const D3DSURFACE_DESC& Desc() const { return m_Desc; }
    Image& GetImage() { return *m_Image; }
    bool IsDepth() const { return (m_Desc.Usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    bool IsTarget() const { return (m_Desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }
    // A container alone is not enough: the surface must also have been marked with
    // MarkTextureLevel.
    bool IsTextureLevel() const { return m_Container != nullptr && m_IsTextureLevel; }
    void MarkTextureLevel() { m_IsTextureLevel = true; }
    // Whether the caller holds a reference besides the device's own (the implicit back buffer).
    bool HeldOutside() const { return References() > 1; }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    D3DSURFACE_DESC m_Desc;
    bool m_Lockable;
    // When set, it takes over AddRef and Release. It is a plain pointer, so the container has to
    // outlive the surface.
    IUnknown* m_Container;
    bool m_IsTextureLevel = false;
    Image m_Own;
    // The pixels in use: the image of a container's level, or m_Own for a standalone surface.
    Image* m_Image;
};

HRESULT LockImage(Image& image, D3DLOCKED_RECT* locked, const RECT* rect, const char* what);

// Common part of the three texture kinds: identity, level lookup, lock permission and teardown.
// The derived constructors size and fill m_Store, which is still empty when this constructor ends.
template <class Interface>
class StandInTextureBase : public RefCounted<Interface>
{
public:
    StandInTextureBase(StandInDevice* device, D3DRESOURCETYPE type, DWORD usage, D3DPOOL pool, UINT levels)
        : m_Type(type), m_Usage(usage), m_Pool(pool), m_Levels(levels)
    {
        m_Link.Attach(device, pool == D3DPOOL_DEFAULT);
        SetName(this, type == D3DRTYPE_TEXTURE ? "texture" : type == D3DRTYPE_CUBETEXTURE ? "cube" : "volume");
    }
    ~StandInTextureBase() override
    {
        // Level surfaces can be bound apart from their texture, so each one made so far is
        // detached before the texture itself.
        for (auto& surface : m_Store.surfaces)
            if (surface)
                m_Link.Detach(surface.get());
        m_Link.Detach(static_cast<IDirect3DBaseTexture9*>(this));
        ForgetName(this);
        for (auto& surface : m_Store.surfaces)
            if (surface)
                ForgetName(surface.get());
        // Comes after the detaching, which works on the device, because this gives up the
        // reference that keeps the device alive.
        ReleaseDevice(m_Link.device);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        // One template serves three interfaces, so the type given at construction picks the
        // specific interface that is answered; asking a cube for IDirect3DTexture9 fails.
        const IID& own = m_Type == D3DRTYPE_TEXTURE       ? IID_IDirect3DTexture9
                         : m_Type == D3DRTYPE_CUBETEXTURE ? IID_IDirect3DCubeTexture9
                                                          : IID_IDirect3DVolumeTexture9;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DResource9) || IsEqualIID(iid, IID_IDirect3DBaseTexture9) ||
            IsEqualIID(iid, own))
        {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    D3DRESOURCETYPE GetType() override { return m_Type; }
    D3DPOOL GetPool() override { return m_Pool; }
    DWORD GetLevelCount() override { return m_Levels; }
    DWORD Usage() const { return m_Usage; }

protected:
    // The description of a level of the first face (textures and cubes share their levels' sizes).
    HRESULT DescribeSurfaceLevel(UINT level, D3DSURFACE_DESC* desc)
    {
        Image* image = LevelImage(0, level);
        // A null image means the level is out of range; desc is not written in that case.
        if (image == nullptr || desc == nullptr)
            return D3DERR_INVALIDCALL;
        FillDesc(*image, desc);
        return D3D_OK;
    }
    // Logs the refusal itself and returns a plain bool; the callers then return
    // D3DERR_INVALIDCALL. Pools other than the default one pass whatever their usage.
    bool CanLock(const char* what)
    {
        if (m_Pool == D3DPOOL_DEFAULT && !(m_Usage & D3DUSAGE_DYNAMIC))
        {
            Refuse("%s: a default-pool texture without D3DUSAGE_DYNAMIC cannot be locked", what);
            return false;
        }
        return true;
    }
    Image* LevelImage(UINT face, UINT level)
    {
        // Face-major index: with 3 levels, face 2 level 1 is image 7.
        const size_t index = static_cast<size_t>(face) * m_Levels + level;
        // The level needs a check of its own. With 3 levels, face 0 level 3 gives index 3, which
        // is inside a cube's vector but belongs to face 1.
        return level < m_Levels && index < m_Store.images.size() ? &m_Store.images[index] : nullptr;
    }
    HRESULT SurfaceOf(UINT face, UINT level, IDirect3DSurface9** out, StandInDevice* device);
    // Size and format come from the level, usage and pool from the texture; multisampling is
    // reported as none.
    void FillDesc(const Image& image, D3DSURFACE_DESC* desc) const
    {
        desc->Format = image.format;
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = m_Usage;
        desc->Pool = m_Pool;
        desc->MultiSampleType = 0;
        desc->MultiSampleQuality = 0;
        desc->Width = image.width;
        desc->Height = image.height;
    }

    LiveCounter m_Live;
    DeviceLink m_Link;
    D3DRESOURCETYPE m_Type;
    DWORD m_Usage;
    D3DPOOL m_Pool;
    UINT m_Levels;
    LevelStore m_Store;
};

class StandInTexture final : public StandInTextureBase<IDirect3DTexture9>
{
public:
    // Expects the final level count. A count of 0 is not expanded to a full chain here: it leaves
    // no images, and LevelImage then returns null for each level.
    StandInTexture(StandInDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : StandInTextureBase(device, D3DRTYPE_TEXTURE, usage, pool, levels)
    {
        m_Device = device;
        m_Store.images.resize(levels);
        m_Store.surfaces.resize(levels);
        // Each level halves the one before and stops at 1 per side: 64x16 with 7 levels goes 32x8,
        // 16x4, 8x2, 4x1, 2x1 and 1x1.
        for (UINT i = 0; i < levels; ++i)
            m_Store.images[i].Allocate(std::max(1u, width >> i), std::max(1u, height >> i), 1, format);
    }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return DescribeSurfaceLevel(level, desc); }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override { return SurfaceOf(0, level, surface, m_Device); }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        // The level is checked before the pool, so a bad level is reported as such even on a
        // texture that cannot be locked.
        Image* image = LevelImage(0, level);
        if (image == nullptr)
            return Refuse("LockRect: level %u of a texture with %u levels", level, m_Levels);
        if (!CanLock("LockRect"))
            return D3DERR_INVALIDCALL;
        return LockImage(*image, locked, rect, "LockRect");
    }
    HRESULT UnlockRect(UINT level) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || !image->locked)
            return Refuse("UnlockRect: level %u is not locked", level);
        image->locked = false;
        return D3D_OK;
    }

private:
    StandInDevice* m_Device;
};

class StandInCubeTexture final : public StandInTextureBase<IDirect3DCubeTexture9>
{
public:
    StandInCubeTexture(StandInDevice* device, UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : StandInTextureBase(device, D3DRTYPE_CUBETEXTURE, usage, pool, levels)
    {
        // Kept by the derived class because SurfaceOf takes the device as an argument.
        m_Device = device;
        m_Store.images.resize(static_cast<size_t>(levels) * 6);
        m_Store.surfaces.resize(static_cast<size_t>(levels) * 6);
        // Fills the images in the order LevelImage expects, all levels of one face before the next
        // face.
        for (UINT face = 0; face < 6; ++face)
            for (UINT i = 0; i < levels; ++i)
                m_Store.images[face * levels + i].Allocate(std::max(1u, size >> i), std::max(1u, size >> i), 1, format);
    }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override { return DescribeSurfaceLevel(level, desc); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override
    {
        if (face > 5)
            return Refuse("GetCubeMapSurface: face %u", static_cast<unsigned>(face));
        return SurfaceOf(face, level, surface, m_Device);
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        // The face is tested first; null then stands for a bad face as well as a bad level.
        Image* image = face <= 5 ? LevelImage(face, level) : nullptr;
        if (image == nullptr)
            return Refuse("LockRect: face %u level %u of a cube with %u levels", static_cast<unsigned>(face), level, m_Levels);
        if (!CanLock("LockRect"))
            return D3DERR_INVALIDCALL;
        return LockImage(*image, locked, rect, "LockRect");
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override
    {
        Image* image = face <= 5 ? LevelImage(face, level) : nullptr;
        if (image == nullptr || !image->locked)
            return Refuse("UnlockRect: face %u level %u is not locked", static_cast<unsigned>(face), level);
        image->locked = false;
        return D3D_OK;
    }

private:
    StandInDevice* m_Device;
};

class StandInVolumeTexture final : public StandInTextureBase<IDirect3DVolumeTexture9>
{
public:
    // The depth halves along with width and height, so 32x32x4 has levels of depth 4, 2, 1 and 1
    // again. The surfaces vector stays empty, since volume levels are not reached through
    // IDirect3DSurface9.
    StandInVolumeTexture(StandInDevice* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool)
        : StandInTextureBase(device, D3DRTYPE_VOLUMETEXTURE, usage, pool, levels)
    {
        m_Store.images.resize(levels);
        for (UINT i = 0; i < levels; ++i)
            m_Store.images[i].Allocate(std::max(1u, width >> i), std::max(1u, height >> i), std::max(1u, depth >> i), format);
    }
    HRESULT GetLevelDesc(UINT level, D3DVOLUME_DESC* desc) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || desc == nullptr)
            return D3DERR_INVALIDCALL;
        *desc = {image->format, D3DRTYPE_VOLUME, m_Usage, m_Pool, image->width, image->height, image->depth};
        return D3D_OK;
    }
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || locked == nullptr)
            return Refuse("LockBox: level %u of a volume with %u levels", level, m_Levels);
        if (!CanLock("LockBox"))
            return D3DERR_INVALIDCALL;
        // Only a lock of the whole level is accepted, so pBits points at the first byte of the
        // first slice.
        if (box != nullptr)
            return Refuse("LockBox: sub-boxes are not used");
        if (image->locked)
            return Refuse("LockBox: already locked");
        image->locked = true;
        // Callers must step by these pitches. They include the padding from PitchFor and are
        // larger than the tight row size.
        locked->RowPitch = static_cast<INT>(image->pitch);
        locked->SlicePitch = static_cast<INT>(image->slicePitch);
        locked->pBits = image->bytes.data();
        return D3D_OK;
    }
    HRESULT UnlockBox(UINT level) override
    {
        Image* image = LevelImage(0, level);
        if (image == nullptr || !image->locked)
            return Refuse("UnlockBox: level %u is not locked", level);
        image->locked = false;
        return D3D_OK;
    }
};

// An event query that finishes after a set number of polls instead of any real work, which makes
// waiting loops repeatable.
class StandInQuery final : public RefCounted<IDirect3DQuery9>
{
public:
    explicit StandInQuery(D3DQUERYTYPE type) : m_Type(type) { SetName(this, "query"); }
    ~StandInQuery() override { ForgetName(this); }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DQuery9))
        {
            *object = static_cast<IDirect3DQuery9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT Issue(DWORD flags) override
    {
        if (flags != D3DISSUE_END)
            return Refuse("Issue: an event query takes D3DISSUE_END");
        m_Issued = true;
        // The delay is copied at each Issue, so a change to gQueryDelay affects later issues only,
        // and issuing again restarts the wait.
        m_PendingAnswers = gQueryDelay;
        Record("Issue %s", Name(this));
        return D3D_OK;
    }
    HRESULT GetData(void* data, DWORD size, DWORD) override
    {
        // Counts each poll, including those refused below.
        ++gLog.queryGetDataCalls;
        if (!m_Issued)
            return Refuse("GetData: the query was not issued");
        // Null data is allowed and just asks whether the query is done; the size matters only when
        // there is somewhere to write.
        if (data != nullptr && size < 4)
            return Refuse("GetData: %u bytes are too few", size);
        // With a delay of 2, two polls return S_FALSE and the third S_OK. A negative delay is
        // never counted down, so the query stays pending for good.
        if (m_PendingAnswers != 0)
        {
            if (m_PendingAnswers > 0)
                --m_PendingAnswers;
            return S_FALSE;
        }
        if (data != nullptr)
        {
            const BOOL done = 1;
            std::memcpy(data, &done, 4);
        }
        return S_OK;
    }

private:
    LiveCounter m_Live;
    D3DQUERYTYPE m_Type;
    bool m_Issued = false;
    int m_PendingAnswers = 0;
};

// Vertex and index buffers: bytes behind Lock and Unlock with the runtime's rules on ranges and
// flags. A discarded buffer comes back filled with 0xCD, as a renamed one holds no earlier data.
template <class Interface, class Desc>
class StandInBuffer final : public RefCounted<Interface>
{
public:
    StandInBuffer(StandInDevice* device, const Desc& desc, const char* kind) : m_Desc(desc), m_Kind(kind)
    {
        m_Link.Attach(device, desc.Pool == D3DPOOL_DEFAULT);
        // The storage keeps this size for the buffer's life, so the pointer handed out by Lock
        // stays valid until destruction.
        m_Bytes.assign(desc.Size, 0);
        SetName(this, kind);
        if (desc.Pool == D3DPOOL_DEFAULT)
            gDefaultPoolBuffers.insert(this);
    }
    ~StandInBuffer() override
    {
        // Does nothing for buffers of other pools, which were never inserted, so no pool test is
        // needed.
        gDefaultPoolBuffers.erase(this);
        m_Link.Detach(static_cast<Interface*>(this));
        ForgetName(this);
        ReleaseDevice(m_Link.device);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        // Vertex and index buffers share this code; the type in the description decides which
        // interface is answered.
        const IID& own = m_Desc.Type == D3DRTYPE_VERTEXBUFFER ? IID_IDirect3DVertexBuffer9 : IID_IDirect3DIndexBuffer9;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DResource9) || IsEqualIID(iid, own))
        {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    D3DRESOURCETYPE GetType() override { return m_Desc.Type; }
    D3DPOOL GetPool() override { return m_Desc.Pool; }
    HRESULT GetDesc(Desc* desc) override
    {
        if (desc == nullptr)
            return D3DERR_INVALIDCALL;
        *desc = m_Desc;
        return D3D_OK;
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override
    {
        if (data == nullptr)
            return Refuse("Lock %s: no output", Name(this));
        *data = nullptr;
        // One lock at a time, even for ranges that do not overlap.
        if (m_Locked)
            return Refuse("Lock %s: already locked", Name(this));
        // Size 0 means up to the end: offset 64 in a 256-byte buffer locks 192 bytes. An offset at
        // or past the end leaves 0, which the next check refuses.
        if (size == 0)
            size = offset <= m_Desc.Size ? m_Desc.Size - offset : 0;
        // Added in 64 bits because a 32-bit sum can wrap: offset 0xFFFFFFF0 plus 0x20 would come
        // out as 0x10 and pass.
        if (uint64_t(offset) + size > m_Desc.Size || size == 0)
            return Refuse("Lock %s: %u bytes at %u of %u", Name(this), size, offset, m_Desc.Size);
        if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(m_Desc.Usage & D3DUSAGE_DYNAMIC))
            return Refuse("Lock %s: discard and no-overwrite take a dynamic buffer", Name(this));
        if ((flags & D3DLOCK_DISCARD) && (flags & D3DLOCK_NOOVERWRITE))
            return Refuse("Lock %s: discard and no-overwrite together", Name(this));
        if ((flags & D3DLOCK_READONLY) && (m_Desc.Usage & D3DUSAGE_WRITEONLY))
            return Refuse("Lock %s: a write-only buffer cannot be read", Name(this));
        // The whole buffer is overwritten, not just the locked range, so a caller that relies on
        // old contents after a discard sees it at once.
        if (flags & D3DLOCK_DISCARD)
            std::fill(m_Bytes.begin(), m_Bytes.end(), uint8_t(0xCD));
        // Reached only when every check has passed, so refused locks change neither the state nor
        // bufferLocks.
        m_Locked = true;
        ++gLog.bufferLocks;
        Record("Lock %s %u %u 0x%x", Name(this), offset, size, flags);
        *data = m_Bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override
    {
        if (!m_Locked)
            return Refuse("Unlock %s: not locked", Name(this));
        m_Locked = false;
        return D3D_OK;
    }
    const Desc& Description() const { return m_Desc; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }
    bool IsLocked() const { return m_Locked; }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    Desc m_Desc;
    const char* m_Kind;
    std::vector<uint8_t> m_Bytes;
    bool m_Locked = false;
};
typedef StandInBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC> StandInVertexBuffer;
typedef StandInBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC> StandInIndexBuffer;

class StandInDeclaration final : public RefCounted<IDirect3DVertexDeclaration9>
{
public:
    // The elements are expected without the end marker, which GetDeclaration adds.
    StandInDeclaration(StandInDevice* device, std::vector<D3DVERTEXELEMENT9> elements) : m_Elements(std::move(elements))
    {
        m_Link.Attach(device, false);
        SetName(this, "decl");
    }
    ~StandInDeclaration() override
    {
        m_Link.Detach(static_cast<IDirect3DVertexDeclaration9*>(this));
        ForgetName(this);
        ReleaseDevice(m_Link.device);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDirect3DVertexDeclaration9))
        {
            *object = static_cast<IDirect3DVertexDeclaration9*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override
    {
        if (count == nullptr)
            return D3DERR_INVALIDCALL;
        // The count includes the end marker, so 3 elements report 4.
        const UINT needed = static_cast<UINT>(m_Elements.size()) + 1;
        // Null elements ask for the count alone. Otherwise count gives the caller's capacity on
        // entry, and too small a value fails with nothing written.
        if (elements != nullptr)
        {
            if (*count < needed)
                return D3DERR_INVALIDCALL;
            std::copy(m_Elements.begin(), m_Elements.end(), elements);
            // D3DDECL_END expands to a braced initialiser, so the type name in front of it makes a
            // temporary that can be assigned.
            elements[m_Elements.size()] = D3DVERTEXELEMENT9 D3DDECL_END();
        }
        *count = needed;
        return D3D_OK;
    }
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return m_Elements; }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    std::vector<D3DVERTEXELEMENT9> m_Elements;
};

template <class Interface>
class StandInShader final : public RefCounted<Interface>
{
public:
    // Copies check.tokenCount tokens, so check must describe this same token stream. The count is
    // read from the parameter because m_Tokens is initialised before m_Check.
    StandInShader(StandInDevice* device, const uint32_t* tokens, const D3D9ShaderCheck& check, bool pixel)
        : m_Tokens(tokens, tokens + check.tokenCount), m_Check(check), m_Pixel(pixel)
    {
        m_Link.Attach(device, false);
        SetName(this, pixel ? "pshader" : "vshader");
    }
    ~StandInShader() override
    {
        m_Link.Detach(static_cast<Interface*>(this));
        ForgetName(this);
        ReleaseDevice(m_Link.device);
    }
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, m_Pixel ? IID_IDirect3DPixelShader9 : IID_IDirect3DVertexShader9))
        {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT GetFunction(void* data, UINT* size) override
    {
        if (size == nullptr)
            return D3DERR_INVALIDCALL;
        // The size is in bytes, not tokens: 10 tokens report 40.
        const UINT bytes = static_cast<UINT>(m_Tokens.size() * 4);
        // Can be called twice: first with null data to learn the size, then with a buffer of at
        // least that many bytes. On failure size keeps the caller's value.
        if (data != nullptr)
        {
            if (*size < bytes)
                return D3DERR_INVALIDCALL;
            std::memcpy(data, m_Tokens.data(), bytes);
        }
        *size = bytes;
        return D3D_OK;
    }
    const D3D9ShaderCheck& Check() const { return m_Check; }

private:
    LiveCounter m_Live;
    DeviceLink m_Link;
    std::vector<uint32_t> m_Tokens;
    D3D9ShaderCheck m_Check;
    // Selects the interface that QueryInterface answers, so it must agree with the template
    // argument, as the typedefs below do not set it.
    bool m_Pixel;
};
typedef StandInShader<IDirect3DVertexShader9> StandInVertexShader;
typedef StandInShader<IDirect3DPixelShader9> StandInPixelShader;

}  // namespace d3d9standin
