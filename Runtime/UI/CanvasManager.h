#pragma once
// The canvases drawn on their own (roots, and nested canvases that override sorting) in drawing
// order, and for each canvas the renderers that changed since it last updated.

#include "Foundation/Jobs/JobFence.h"
#include "Foundation/Memory/StlAllocator.h"
#include "Mono/ScriptingAPI.h"

#include <map>
#include <set>
#include <vector>

namespace UI
{
class Canvas;
}
class CanvasRenderer;
class Camera;

class CanvasManager
{
public:
    typedef std::set<CanvasRenderer*, std::less<CanvasRenderer*>, stl_allocator<CanvasRenderer*, kMemRenderer>> RendererSet;

    static CanvasManager* Get() { return s_Instance; }
    static void Create();
    static void Destroy();

    void AddCanvas(UI::Canvas* canvas);
    void RemoveCanvas(UI::Canvas* canvas);
    void SortCanvases();
    static bool CompareCanvases(const UI::Canvas* a, const UI::Canvas* b);
    size_t GetCanvasIndex(const UI::Canvas* canvas) const;
    const std::vector<UI::Canvas*, stl_allocator<UI::Canvas*, kMemRenderer>>& GetCanvases() const { return m_Canvases; }

    void MarkRendererDirty(UI::Canvas* canvas, CanvasRenderer* renderer);
    void RemoveRendererDirty(UI::Canvas* canvas, CanvasRenderer* renderer);
    void RemoveCanvasDirtySet(UI::Canvas* canvas);
    // Syncs every waiting renderer of the canvas into its instructions, then empties the set.
    void SyncDirtyRenderers(JobFence& fence, UI::Canvas* canvas);
    const RendererSet* GetDirtyRenderers(UI::Canvas* canvas) const;
    void MarkAllCanvasesForRebuild();

    // The player-loop hooks: every listed canvas lays out its screen rect (early, and after the
    // late update); camera canvases follow their cameras; the managed canvases' will-render event,
    // then every listed canvas updates; one display's overlay canvases draw after its cameras.
    static void LayOutCanvases();
    static void FollowCameras();
    static void UpdateCanvases();
    static void RenderOverlays(int display);
    // World-space canvases go to every listed camera, camera canvases to their own camera; a camera
    // rendered on its own (from a script) gets both kinds that concern it, forced.
    static void EmitWorldCanvases();
    static void EmitCameraCanvases();
    static void EmitCanvasesForCamera(Camera* camera);

private:
    static CanvasManager* s_Instance;
    // Calls `step` for each canvas listed now, in order, skipping those that an earlier step (a
    // script it called) destroyed or unlisted; canvases listed meanwhile wait for the next pass.
    template<class Step> static void ForEachListedCanvas(Step&& step);

    std::vector<UI::Canvas*, stl_allocator<UI::Canvas*, kMemRenderer>> m_Canvases;
    std::map<UI::Canvas*, RendererSet, std::less<UI::Canvas*>, stl_allocator<std::pair<UI::Canvas* const, RendererSet>, kMemRenderer>>
        m_WaitingRenderers;
};

// The rendering size of a display: the display table's for 0 < display < display count, else the
// screen's current size.
void GetDisplayRenderingSizeFloat(int display, float& width, float& height);

// The UI module's managed methods, looked up on first use and again after every assembly load.
struct UIScriptingClasses
{
    ScriptingMethodMono sendWillRenderCanvases;  // "SendWillRenderCanvases" of "Canvas"
};
const UIScriptingClasses& GetUIScriptingClasses();
void FillUIScriptingClasses();
void ClearUIScriptingClasses();
