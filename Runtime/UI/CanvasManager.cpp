#include "UI/CanvasManager.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Callbacks/PlayerLoopCallbacks.h"
#include "GfxDevice/BuiltinShaderParamNames.h"
#include "GfxDevice/DisplayTable.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Input/ScreenManager.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/ModuleScriptingClassTable.h"
#include "Mono/MonoManager.h"
#include "Mono/ScriptingRuntime.h"
#include "Mono/ScriptingInvocation.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/RenderManager.h"
#include "UI/Canvas.h"
#include "UI/CanvasRenderer.h"

#include <algorithm>

using UI::Canvas;

CanvasManager* CanvasManager::s_Instance = nullptr;

namespace
{
// The UI module's table of managed methods: the canvas's static "SendWillRenderCanvases".
constexpr ModuleScriptingName kUINames[] = {
    {ModuleScriptingName::kMethodOrLog, "QorvaEngine", "Canvas", "SendWillRenderCanvases"},
};
ModuleScriptingClassTable gUITable(kUINames);

void SetGUIZTestMode(float mode)
{
    static const Tinctor::FastPropertyName kGUIZTestMode("qorva_GUIZTestMode");
    GetDefaultPassContext().properties.SetFloat(kGUIZTestMode, mode);
}
}  // namespace

void CanvasManager::Create()
{
    if (s_Instance != nullptr)
        return;
    s_Instance = QORVA_NEW(CanvasManager, kMemRenderer)();
    gPlayerLoopCallbacks.ui = &CanvasManager::LayOutCanvases;
    gPlayerLoopCallbacks.uiCanvases = &CanvasManager::LayOutCanvases;
    gPlayerLoopCallbacks.uiCanvasRebuild = &CanvasManager::FollowCameras;
    gPlayerLoopCallbacks.ui40 = &CanvasManager::UpdateCanvases;
    gPlayerLoopCallbacks.ui41 = &CanvasManager::EmitWorldCanvases;
    gPlayerLoopCallbacks.ui42 = &CanvasManager::EmitCameraCanvases;
    gPlayerLoopCallbacks.uiDisplayOverlay = &CanvasManager::RenderOverlays;
    GlobalCallbacks::Get().cameraStandaloneRenderCallbacks.Register(&CanvasManager::EmitCanvasesForCamera);
}

void CanvasManager::Destroy()
{
    if (gPlayerLoopCallbacks.ui == &CanvasManager::LayOutCanvases)
        gPlayerLoopCallbacks.ui = nullptr;
    if (gPlayerLoopCallbacks.uiCanvases == &CanvasManager::LayOutCanvases)
        gPlayerLoopCallbacks.uiCanvases = nullptr;
    if (gPlayerLoopCallbacks.uiCanvasRebuild == &CanvasManager::FollowCameras)
        gPlayerLoopCallbacks.uiCanvasRebuild = nullptr;
    if (gPlayerLoopCallbacks.ui40 == &CanvasManager::UpdateCanvases)
        gPlayerLoopCallbacks.ui40 = nullptr;
    if (gPlayerLoopCallbacks.ui41 == &CanvasManager::EmitWorldCanvases)
        gPlayerLoopCallbacks.ui41 = nullptr;
    if (gPlayerLoopCallbacks.ui42 == &CanvasManager::EmitCameraCanvases)
        gPlayerLoopCallbacks.ui42 = nullptr;
    if (gPlayerLoopCallbacks.uiDisplayOverlay == &CanvasManager::RenderOverlays)
        gPlayerLoopCallbacks.uiDisplayOverlay = nullptr;
    GlobalCallbacks::Get().cameraStandaloneRenderCallbacks.Unregister(&CanvasManager::EmitCanvasesForCamera);
    QORVA_DELETE(s_Instance, kMemRenderer);
    s_Instance = nullptr;
}

template<class Step>
void CanvasManager::ForEachListedCanvas(Step&& step)
{
    if (s_Instance == nullptr)
        return;
    // Held by instance id: layout, camera and drawing callbacks run scripts, which may destroy,
    // disable, enable or add canvases.
    std::vector<int32_t> ids;
    ids.reserve(s_Instance->m_Canvases.size());
    for (const Canvas* canvas : s_Instance->m_Canvases)
        ids.push_back(canvas->GetInstanceID());
    for (int32_t id : ids)
    {
        if (s_Instance == nullptr)
            return;
        Object* object = Object::IDToPointer(id);
        Canvas* canvas = object != nullptr && object->GetClassID() == kClassIDCanvas ? static_cast<Canvas*>(object) : nullptr;
        if (canvas != nullptr && s_Instance->GetCanvasIndex(canvas) < s_Instance->m_Canvases.size())
            step(*canvas);
    }
}

void CanvasManager::LayOutCanvases()
{
    ForEachListedCanvas([](Canvas& canvas) { canvas.LayOutScreenSpaceRect(false); });
}

void CanvasManager::FollowCameras()
{
    ForEachListedCanvas([](Canvas& canvas) {
        if (canvas.GetRenderMode() == UI::kRenderModeCamera)
            canvas.ApplyFollowCamera();
    });
}

void CanvasManager::UpdateCanvases()
{
    // The table is built on the first update that has a managed runtime to look in.
    const ScriptingMethodMono* willRender =
        IsScriptingRuntimeLoaded() && GetMonoManagerPtr() != nullptr ? &GetUIScriptingClasses().sendWillRenderCanvases : nullptr;
    if (willRender != nullptr && !willRender->IsNull())
    {
        ScriptingInvocation invocation(*willRender);
        invocation.Invoke();  // a managed exception is logged and the update goes on
    }
    ForEachListedCanvas([](Canvas& canvas) { canvas.UpdateCanvas(false); });
}

void CanvasManager::EmitWorldCanvases()
{
    if (s_Instance == nullptr)
        return;
    SetGUIZTestMode(4.0f);
    RenderManager* renderManager = GetRenderManagerPtr();
    if (renderManager == nullptr)
        return;
    const RenderManager::CameraContainer offscreen = renderManager->GetOffscreenCameras();
    const RenderManager::CameraContainer onscreen = renderManager->GetOnscreenCameras();
    uint16_t counter = 0;
    ForEachListedCanvas([&](Canvas& canvas) {
        if (canvas.GetRenderMode() != UI::kRenderModeWorld)
            return;
        for (const RenderManager::CameraContainer* cameras : {&offscreen, &onscreen})
        {
            for (const PPtr<Camera>& reference : *cameras)
            {
                // Checked again for each camera: a step may have unlisted the canvas.
                if (Camera* camera = reference; camera != nullptr && s_Instance != nullptr &&
                                                 s_Instance->GetCanvasIndex(&canvas) < s_Instance->m_Canvases.size())
                    canvas.QueueForCamera(camera, counter, false);
            }
        }
    });
}

void CanvasManager::EmitCameraCanvases()
{
    if (s_Instance == nullptr)
        return;
    SetGUIZTestMode(4.0f);
    uint16_t counter = 0;
    ForEachListedCanvas([&counter](Canvas& canvas) {
        if (canvas.GetRenderMode() == UI::kRenderModeCamera)
            canvas.QueueForCamera(canvas.GetWorldCamera(), counter, false);
    });
}

void CanvasManager::EmitCanvasesForCamera(Camera* camera)
{
    if (s_Instance == nullptr || camera == nullptr)
        return;
    SetGUIZTestMode(4.0f);
    uint16_t counter = 0;
    const int32_t cameraID = camera->GetInstanceID();
    ForEachListedCanvas([&counter, cameraID](Canvas& canvas) {
        // The camera too may go in a script that a canvas's step calls.
        Object* live = Object::IDToPointer(cameraID);
        if (live == nullptr)
            return;
        Camera* current = static_cast<Camera*>(live);
        const int mode = canvas.GetRenderMode();
        if (mode == UI::kRenderModeWorld || (mode == UI::kRenderModeCamera && canvas.GetWorldCamera() == current))
            canvas.QueueForCamera(current, counter, true);
    });
}

void CanvasManager::RenderOverlays(int display)
{
    if (s_Instance == nullptr)
        return;
    float width = 0.0f, height = 0.0f;
    GetDisplayRenderingSizeFloat(display, width, height);
    const RectInt viewport = RectfToRectInt(Rectf(0.0f, 0.0f, width, height));
    if (GfxDevice* device = GetMainGfxDevice())
    {
        device->SetViewport(viewport);
        int index = -1;
        if (FindBuiltinVectorParam("_ScreenParams", &index) && viewport.width > 0 && viewport.height > 0)
        {
            const float w = float(viewport.width), h = float(viewport.height);
            device->GetBuiltinParamValues().SetVectorParam(index, w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h);
        }
    }
    SetGUIZTestMode(8.0f);
    ForEachListedCanvas([display](Canvas& canvas) {
        if (canvas.GetRootCanvas()->GetTargetDisplay() == display && canvas.GetRenderMode() == UI::kRenderModeOverlay)
            canvas.DrawOverlay();
    });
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

void FillUIScriptingClasses() { gUITable.Fill(); }
void ClearUIScriptingClasses() { gUITable.Clear(); }
const UIScriptingClasses& GetUIScriptingClasses()
{
    return ModuleScriptingClassTable::As<UIScriptingClasses>(gUITable.Get(FillUIScriptingClasses, ClearUIScriptingClasses));
}
