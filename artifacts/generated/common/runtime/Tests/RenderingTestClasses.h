#pragma once
// The rendering classes the hosted binding tests create (shaders, materials, compute shaders,
// cameras and their companions; the environment registers the texture classes itself), entered into the class registration of the tests'
// environment through the module manager, so that the environment's RegisterAllClasses takes them.

#include "Objects/Modules/ModuleManager.h"
#include "Rendering/Camera.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Services/ComputeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"

inline void RegisterRenderingBindingTestClasses(ClassRegistrationContext&)
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterTinctorClasses();
    RegisterMaterialClasses();
    RegisterComputeShaderClass();
    RegisterRenderingClasses();
}

inline bool AddRenderingBindingTestClasses()
{
    ModuleManager::Get().AddRegisterClassesCallback(RegisterRenderingBindingTestClasses);
    return true;
}
