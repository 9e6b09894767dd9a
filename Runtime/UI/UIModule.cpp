/*
 * Enters the canvas classes in the object model, either through the callbacks a static record
 * hands to the module manager or by a direct call to RegisterUIClasses.
 */
#include "UI/UIModule.h"

#include "Objects/BaseClasses/Object.h"
#include "Objects/Modules/ModuleManager.h"
#include "UI/Canvas.h"
#include "UI/CanvasGroup.h"
#include "UI/CanvasRenderer.h"
#include "UI/Scripting/UIBindings.h"

namespace
{
void RegisterClasses(ClassRegistrationContext&) { RegisterUIClasses(); }

// The module's record, filled while the player library initialises.
struct UIModuleRecord
{
    // Runs during static initialisation, so SetModuleCallbacks must not need anything that main
    // sets up.
    UIModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterClasses;
        callbacks.registerICalls = RegisterUIBindings;
        SetModuleCallbacks(kModuleUI, callbacks);
    }
} gUIModuleRecord;
}  // namespace

void RegisterUIClasses()
{
    RegisterCanvasGroupClass();
    RegisterCanvasClass();
    RegisterCanvasRendererClass();
}
