// Internal calls of QorvaEngine.Rendering.GraphicsSettings: the mode and the custom shader of a
// built-in shader step, on the graphics settings manager.

#include "BindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Rendering/GraphicsSettings.h"
#include "Shaders/Tinctor/Shader.h"

namespace
{
// Without the manager nothing a script sets is kept (said once); reads answer the defaults.
GraphicsSettings* GraphicsSettingsForWriting()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        LogStringOnce("GraphicsSettings: there are no graphics settings; the change is not kept", kLogModeError);
    return settings;
}
}  // namespace

extern "C" {
void GraphicsSettings_SetShaderMode(int32_t type, int32_t mode)
{
    if (GraphicsSettings* settings = GraphicsSettingsForWriting())
        settings->SetShaderMode(type, mode);
}

// A step's mode; 1 (the built-in shader) without the manager, as a new manager holds.
int32_t GraphicsSettings_GetShaderMode(int32_t type)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetShaderMode(type) : 1;
}

// A null or destroyed shader clears the step's custom shader.
void GraphicsSettings_SetCustomShader(int32_t type, MonoObject* shader)
{
    if (GraphicsSettings* settings = GraphicsSettingsForWriting())
        settings->SetCustomShader(type, NativeArgumentOf<Shader>(shader));
}

MonoObject* GraphicsSettings_GetCustomShader(int32_t type)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? WrapperOf(settings->GetCustomShader(type).Dereference()) : nullptr;
}
}  // extern "C"
