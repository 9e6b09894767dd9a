/*
 * Keeps a render texture's colour and depth surface records in step with the render manager, which
 * hears of each surface before it is deleted. Create makes both surfaces together, so the colour
 * handle alone tells whether they exist.
 */
#include "Rendering/RenderTextureStandIn.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Rendering/RenderManager.h"

IMPLEMENT_OBJECT_CLASS(RenderTexture, "RenderTexture", false, true)

namespace
{
RenderTexture* gActiveColorTarget = nullptr;

RenderSurfaceBase* NewSurface(int width, int height, int samples, bool color)
{
    RenderSurfaceBase* surface = QORVA_NEW(RenderSurfaceBase, kMemTexture)();
    *surface = RenderSurfaceBase();
    surface->width = width;
    surface->height = height;
    surface->volumeDepth = 1;
    // A sample count of 0 or less becomes 1.
    surface->samples = samples < 1 ? 1 : samples;
    surface->colorSurface = color;
    return surface;
}
}  // namespace

RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Width(256), m_Height(256), m_AntiAliasing(1), m_ColorFormat(0),
      m_CreatedFromScript(false)
{
}

RenderTexture::~RenderTexture() { Release(); }

void RenderTexture::MainThreadCleanup()
{
    // The manager is told while the surfaces still exist; Release then resets both handles, so the
    // destructor's own Release finds nothing left.
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->OnRenderTextureDestroyed(this);
    Release();
    // Without this, GetActive(0) would go on returning the destroyed texture.
    if (gActiveColorTarget == this)
        gActiveColorTarget = nullptr;
    NamedObject::MainThreadCleanup();
}

bool RenderTexture::Create()
{
    // Existing surfaces keep their size: a new width or height takes effect only after Release and
    // another Create.
    if (IsCreated())
        return true;
    if (m_Width <= 0 || m_Height <= 0)
        return false;
    m_ColorHandle = RenderSurfaceHandle(NewSurface(m_Width, m_Height, m_AntiAliasing, true));
    m_DepthHandle = RenderSurfaceHandle(NewSurface(m_Width, m_Height, m_AntiAliasing, false));
    return true;
}

void RenderTexture::Release()
{
    RenderSurfaceHandle* handles[2] = {&m_ColorHandle, &m_DepthHandle};
    for (RenderSurfaceHandle* handle : handles)
    {
        if (!handle->IsValid())
            continue;
        // The handle still points at a live surface here; deletion and reset follow.
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->OnRenderSurfaceDestroyed(*handle, this);
        QORVA_DELETE(handle->object, kMemTexture);
        handle->Reset();
    }
}

RenderTexture* RenderTexture::GetActive(int index) { return index == 0 ? gActiveColorTarget : nullptr; }

void RenderTexture::SetActive(RenderTexture* texture) { gActiveColorTarget = texture; }
