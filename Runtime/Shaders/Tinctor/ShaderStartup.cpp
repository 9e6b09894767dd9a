// The shader assets' start-up entry: graphics start-up finds the built-in error and clear shaders
// (the error shader's runtime shader becomes the one every unusable shader draws with), pass
// selection falls back to the error shader's first pass, and teardown frees the default runtime
// shader.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Tinctor/Shader.h"

namespace
{
// The first pass of a shader's active sub-shader, or null.
Tinctor::Pass* FirstPass(Tinctor::RuntimeShader* runtime)
{
    if (!runtime || runtime->subShaders.empty())
        return nullptr;
    const int active = runtime->activeSubShader;
    Tinctor::SubShader* sub = runtime->subShaders[active >= 0 && active < (int)runtime->subShaders.size() ? active : 0];
    return sub->passes.empty() ? nullptr : sub->passes[0];
}

// Whether the pass's vertex and fragment programs exist as device programs that can run (created
// now when they were not yet).
bool PassProgramsRun(Tinctor::Pass* pass)
{
    if (pass == nullptr)
        return false;
    for (int stage : {kShaderVertex, kShaderFragment})
    {
        Tinctor::ShaderProgram* program = pass->programs[stage];
        if (program == nullptr || program->GetVariantCount() == 0)
            return false;
        GpuProgramVariant* variant = program->GetVariant(0);
        variant->EnsureDeviceProgram();
        if (variant->program == nullptr || !variant->program->IsSupported())
            return false;
    }
    return true;
}

Tinctor::Pass* ErrorShaderPass()
{
    Shader* shader = GetInternalErrorShader();
    return FirstPass(shader ? shader->GetRuntimeShader() : nullptr);
}

void FindBuiltinShaders()
{
    Shader* error = GetInternalErrorShader();
    Shader* clear = GetClearShader();
    if (error && error->HasOwnTinctorShader() == false && error->GetRuntimeShader())
    {
        const bool clearRuns = clear && clear->HasOwnTinctorShader() && PassProgramsRun(FirstPass(clear->GetRuntimeShader()));
        printf_console("Shaders: internal error shader '%s' ready (%d sub-shaders, programs %s); clear shader %s (programs %s)\n",
                       error->GetName(), (int)error->GetRuntimeShader()->subShaders.size(),
                       PassProgramsRun(ErrorShaderPass()) ? "created" : "not created", clear ? clear->GetName() : "missing",
                       clearRuns ? "created" : "not created");
    }
    else
        printf_console("Shaders: no usable internal error shader; shaders that cannot run draw without programs\n");
}

void StartShaderAssets(void*)
{
    GlobalCallbacks::Get().gfxInitializedCallbacks.Register(FindBuiltinShaders);
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Register(CleanupDefaultRuntimeShader);
    Tinctor::SelectionFallbacks fallbacks;
    fallbacks.errorShaderPass = ErrorShaderPass;
    // A drawn shader that cannot run is switched or stripped once, on the main thread.
    fallbacks.queueForErrorShader = QueueShaderForErrorShader;
    fallbacks.queueForSubShaderCheck = QueueShaderForSubShaderCheck;
    Tinctor::SetSelectionFallbacks(fallbacks);
}

void StopShaderAssets(void*)
{
    Tinctor::SetSelectionFallbacks(Tinctor::SelectionFallbacks());
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(FindBuiltinShaders);
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Unregister(CleanupDefaultRuntimeShader);
    CleanupPendingShaderFailures();
}

StartupTableRegistration gShaderAssetsStartup(StartShaderAssets, StopShaderAssets);
}  // namespace
