// The player's start-up entry of the shader assets: Shader and ScriptMapper join the engine's class
// registration, graphics start-up finds the built-in error and clear shaders (the error shader's
// runtime shader becomes the one every unusable shader draws with), pass selection falls back to
// the error shader's first pass, and teardown frees the default runtime shader.
#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "WindowsPlayer/StandIns/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithShaders()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterTinctorClasses();
}

Tinctor::Pass* ErrorShaderPass()
{
    Shader* shader = GetInternalErrorShader();
    Tinctor::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    if (!runtime || runtime->subShaders.empty())
        return nullptr;
    const int active = runtime->activeSubShader;
    Tinctor::SubShader* sub = runtime->subShaders[active >= 0 && active < (int)runtime->subShaders.size() ? active : 0];
    return sub->passes.empty() ? nullptr : sub->passes[0];
}

void FindBuiltinShaders()
{
    Shader* error = GetInternalErrorShader();
    Shader* clear = GetClearShader();
    if (error && error->HasOwnTinctorShader() == false && error->GetRuntimeShader())
        printf_console("Shaders: internal error shader '%s' ready (%d sub-shaders); clear shader %s\n", error->GetName(),
                       (int)error->GetRuntimeShader()->subShaders.size(), clear ? clear->GetName() : "missing");
    else
        printf_console("Shaders: no usable internal error shader; shaders that cannot run draw without programs\n");
}

void Start(void*)
{
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithShaders)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithShaders;
    }
    GlobalCallbacks::Get().gfxInitializedCallbacks.Register(FindBuiltinShaders);
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Register(CleanupDefaultRuntimeShader);
    Tinctor::SelectionFallbacks fallbacks;
    fallbacks.errorShaderPass = ErrorShaderPass;
    Tinctor::SetSelectionFallbacks(fallbacks);
}

void Stop(void*)
{
    Tinctor::SetSelectionFallbacks(Tinctor::SelectionFallbacks());
    GlobalCallbacks::Get().gfxInitializedCallbacks.Unregister(FindBuiltinShaders);
    GlobalCallbacks::Get().afterObjectsDestroyedCallbacks.Unregister(CleanupDefaultRuntimeShader);
    CleanupPendingShaderFailures();
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
