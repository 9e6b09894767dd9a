#pragma once
// The renderer components keep a queue of renderers waiting to enter or leave the renderer scene;
// the queue lives with the renderers, built after this subsystem, which register its processing
// here. A camera processes it before it culls (without the renderers queued during an earlier
// processing); the display step processes it, with those, before any camera renders.

typedef void (*UpdateAllRenderersFunction)(bool includePending);

// Null: nothing is processed (no renderer components exist).
void SetUpdateAllRenderersFunction(UpdateAllRenderersFunction function);
UpdateAllRenderersFunction GetUpdateAllRenderersFunction();
// Completes the particle jobs, then processes the queue.
void UpdateAllRenderers(bool includePending);
// Processes the queue only: for callers that completed the particle jobs themselves.
void UpdateAllRenderersInternal(bool includePending);
