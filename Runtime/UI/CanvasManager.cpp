#include "UI/CanvasManager.h"

#include "GfxDevice/DisplayTable.h"
#include "Input/ScreenManager.h"
#include "UI/Canvas.h"
#include "UI/CanvasRenderer.h"

#include <algorithm>

using UI::Canvas;

CanvasManager* CanvasManager::s_Instance = nullptr;

void CanvasManager::Create()
{
    if (s_Instance == nullptr)
        s_Instance = QORVA_NEW(CanvasManager, kMemRenderer)();
}

void CanvasManager::Destroy()
{
    QORVA_DELETE(s_Instance, kMemRenderer);
    s_Instance = nullptr;
}

void CanvasManager::AddCanvas(Canvas* canvas)
{
    if (canvas == nullptr || std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
        return;
    if (canvas->GetRenderMode() == UI::kRenderModeOverlay)
    {
        const int16_t order = GetEffectiveSortingOrder(*canvas);
        auto at = std::find_if(m_Canvases.begin(), m_Canvases.end(),
                               [order](const Canvas* listed) { return GetEffectiveSortingOrder(*listed) > order; });
        m_Canvases.insert(at, canvas);
        return;
    }
    m_Canvases.push_back(canvas);
}

void CanvasManager::RemoveCanvas(Canvas* canvas)
{
    auto at = std::find(m_Canvases.begin(), m_Canvases.end(), canvas);
    if (at != m_Canvases.end())
        m_Canvases.erase(at);
    RemoveCanvasDirtySet(canvas);
}

bool CanvasManager::CompareCanvases(const Canvas* a, const Canvas* b)
{
    const int modeA = a->GetRenderMode();
    const int modeB = b->GetRenderMode();
    if (modeA != modeB)
        return modeA < modeB;
    if (modeA == UI::kRenderModeOverlay)
    {
        const int16_t orderA = GetEffectiveSortingOrder(*a);
        const int16_t orderB = GetEffectiveSortingOrder(*b);
        if (orderA != orderB)
            return orderA < orderB;
    }
    else if (modeA == UI::kRenderModeCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
        return a->GetPlaneDistance() > b->GetPlaneDistance();
    return a->GetInstanceID() < b->GetInstanceID();
}

void CanvasManager::SortCanvases() { std::stable_sort(m_Canvases.begin(), m_Canvases.end(), &CanvasManager::CompareCanvases); }

size_t CanvasManager::GetCanvasIndex(const Canvas* canvas) const
{
    return size_t(std::find(m_Canvases.begin(), m_Canvases.end(), canvas) - m_Canvases.begin());
}

void CanvasManager::MarkRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr || !canvas->IsActive())
        return;
    m_WaitingRenderers[canvas].insert(renderer);
}

void CanvasManager::RemoveRendererDirty(Canvas* canvas, CanvasRenderer* renderer)
{
    if (canvas == nullptr)
        return;
    auto found = m_WaitingRenderers.find(canvas);
    if (found != m_WaitingRenderers.end())
        found->second.erase(renderer);
}

void CanvasManager::RemoveCanvasDirtySet(Canvas* canvas) { m_WaitingRenderers.erase(canvas); }

const CanvasManager::RendererSet* CanvasManager::GetDirtyRenderers(Canvas* canvas) const
{
    auto found = m_WaitingRenderers.find(canvas);
    return found != m_WaitingRenderers.end() ? &found->second : nullptr;
}

void CanvasManager::SyncDirtyRenderers(JobFence& fence, Canvas* canvas)
{
    SyncFence(fence);
    auto found = m_WaitingRenderers.find(canvas);
    if (found == m_WaitingRenderers.end())
        return;
    // The set is taken out first: a sync never re-enters it, but a renderer destroyed on the way
    // must not leave the walk with a dangling position.
    RendererSet renderers;
    renderers.swap(found->second);
    for (CanvasRenderer* renderer : renderers)
        renderer->SyncToRenderData();
}

void CanvasManager::MarkAllCanvasesForRebuild()
{
    for (Canvas* canvas : m_Canvases)
    {
        canvas->GetRenderData().flags |= kCanvasRebuild;
        canvas->MarkNestedForRebuild();
    }
}

void GetDisplayRenderingSizeFloat(int display, float& width, float& height)
{
    if (display > 0 && display < GetDisplayCount())
    {
        int w = 0, h = 0;
        GetDisplayRenderingSize(display, w, h);
        width = float(w);
        height = float(h);
        return;
    }
    ScreenManager* screen = GetScreenManager();
    width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
}
