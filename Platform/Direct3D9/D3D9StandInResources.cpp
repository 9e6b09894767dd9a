// Surfaces and their locking, and the link of every resource to its device.

#include "Platform/Direct3D9/D3D9StandInDevice.h"

namespace d3d9standin
{
// Shared by surface locks through LockRect: checks the request, then hands out a pointer straight
// into the image's own bytes, so writes through it change the image with no copy back. Each
// refusal comes before the image is marked locked, so a refused call leaves its state as it was.
HRESULT LockImage(Image& image, D3DLOCKED_RECT* locked, const RECT* rect, const char* what)
{
    if (locked == nullptr)
        return Refuse("%s: no output", what);
    if (image.locked)
        return Refuse("%s: already locked", what);
    UINT left = 0, top = 0;
    // Without a rectangle the lock starts at the top left, offset 0.
    if (rect != nullptr)
    {
        const Layout layout = LayoutOf(image.format);
        // Right and bottom are exclusive, so they may equal the size; empty or inverted rectangles
        // are refused. The signs are tested first because the casts to UINT would turn a negative
        // edge into a huge number.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > image.width || static_cast<UINT>(rect->bottom) > image.height)
            return Refuse("%s: rectangle (%d,%d,%d,%d) outside %ux%u", what, rect->left, rect->top, rect->right, rect->bottom, image.width,
                          image.height);
        if (layout.blockSize == 4 && ((rect->left % 4) != 0 || (rect->top % 4) != 0))
            return Refuse("%s: rectangle not on 4x4 blocks", what);
        // Pixels become block units here. With 4x4 blocks, left 8 and top 4 give column 2, row 1,
        // so pBits is one pitch plus two blocks past the start.
        left = static_cast<UINT>(rect->left) / layout.blockSize;
        top = static_cast<UINT>(rect->top) / layout.blockSize;
    }
    if (image.bytes.empty())
        return Refuse("%s: the format has no memory", what);
    image.locked = true;
    locked->Pitch = static_cast<INT>(image.pitch);
    locked->pBits = image.bytes.data() + static_cast<size_t>(top) * image.pitch + static_cast<size_t>(left) * LayoutOf(image.format).bytes;
    return D3D_OK;
}

void ReleaseDevice(StandInDevice* device)
{
    device->Release();
}

// Takes a reference on the device, so the device outlives the resource. Default-pool resources are
// also counted on the device until Detach.
void DeviceLink::Attach(StandInDevice* owner, bool defaultPool)
{
    device = owner;
    countsForReset = defaultPool;
    device->AddRef();
    if (countsForReset)
        device->AddDefaultPoolResource();
}

// Undoes the registration but keeps both the pointer and the reference; the caller releases the
// device afterwards. Clearing countsForReset keeps a second call from lowering the count twice.
void DeviceLink::Detach(const void* object)
{
    if (device == nullptr)
        return;
    device->Forget(object);
    if (countsForReset)
    {
        device->RemoveDefaultPoolResource();
        countsForReset = false;
    }
}

StandInSurface::StandInSurface(StandInDevice* device, const D3DSURFACE_DESC& desc, bool lockable, bool countsForReset, IUnknown* container,
                               Image* level, bool holdsDevice)
    : m_Desc(desc), m_Lockable(lockable), m_Container(container)
{
    if (holdsDevice)
        m_Link.Attach(device, countsForReset);
    else
        m_Link.device = nullptr;
    // A given level is borrowed and must outlive this surface; otherwise the surface allocates and
    // uses its own image.
    if (level != nullptr)
        m_Image = level;
    else
    {
        m_Own.Allocate(desc.Width, desc.Height, 1, desc.Format);
        m_Image = &m_Own;
    }
    if (container == nullptr)
        SetName(this, "surface");
}

StandInSurface::~StandInSurface()
{
    if (m_Container == nullptr)
    {
        m_Link.Detach(static_cast<IDirect3DSurface9*>(this));
        ForgetName(this);
    }
    // Released last, since Detach still uses the device and this may be the final reference to it.
    if (m_Link.device != nullptr)
        m_Link.device->Release();
}

HRESULT StandInSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD)
{
    // Texture levels follow their texture's pool and usage; other surfaces, including those with
    // another kind of container, follow the depth and lockable test below.
    if (m_Container != nullptr && m_IsTextureLevel)
    {
        IDirect3DBaseTexture9* texture = nullptr;
        if (m_Container->QueryInterface(IID_IDirect3DBaseTexture9, reinterpret_cast<void**>(&texture)) == S_OK)
        {
            const D3DPOOL pool = texture->GetPool();
            // QueryInterface added a reference, which is given back as soon as the pool is known.
            texture->Release();
            if (pool == D3DPOOL_DEFAULT && !(m_Desc.Usage & D3DUSAGE_DYNAMIC))
                return Refuse("LockRect: a level of a default-pool texture cannot be locked");
        }
    }
    else if (IsDepth() || (IsTarget() && !m_Lockable))
        return Refuse("LockRect: %s was not made lockable", Name(this));
    return LockImage(*m_Image, locked, rect, "LockRect");
}
}  // namespace d3d9standin
