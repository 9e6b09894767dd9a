// The immediate-mode GUI module: its bindings, the module interface through which script
// components reach the GUI, and the two player-loop slots (input events, display repaint).

#include "Foundation/Memory/MemoryManager.h"
#include "IMGUI/GUIManagedCalls.h"
#include "IMGUI/GUIManager.h"
#include "IMGUI/GUIState.h"
#include "IMGUI/GUIStyleScriptFields.h"
#include "IMGUI/Scripting/IMGUIBindings.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingInvocation.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"

namespace
{
class IMGUIInterface : public IIMGUI
{
public:
    bool CallOnGUI(int displayIndex, IDList& ids, int layoutType, int skinMode, const ScriptingMethodMono& method,
                   MonoBehaviour& behaviour) override
    {
        GUIState& state = GetGUIState(displayIndex);
        state.m_Clip.BeginOnGUI(state.GetEvent());
        state.BeginOnGUI(ids);
        // The script may destroy its own behaviour: after the call only its id is used.
        const int32_t behaviourID = behaviour.GetInstanceID();
        CallBeginGUI(skinMode, behaviourID, layoutType);
        ScriptingInvocation invocation(behaviour.GetInstance(), method);
        invocation.logException = false;
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        // The script may have destroyed itself or switched the display's event: read the state again.
        GUIState& after = GetGUIState(displayIndex);
        if (exception == nullptr)
        {
            CallEndGUI(layoutType);
            after.EndOnGUI();
            after.m_Clip.EndOnGUI(after.GetEvent());
        }
        else
        {
            const bool handled = CallEndGUIFromException(exception);
            after.m_Clip.EndThroughException();
            after.EndOnGUI();
            if (!handled)
            {
                Scripting::LogManagedException(exception, Object::IDToPointer(behaviourID) != nullptr ? behaviourID : 0, nullptr);
                return false;
            }
        }
        return after.GetEvent().type == InputEvent::kUsed;
    }

    void AddGUIScript(ListNode<Behaviour>& node) override
    {
        if (GUIManager* manager = GetGUIManagerPtr())
            manager->AddGUIScript(node);
    }

    MonoClass* GetGUIStyleClass() override { return GetManagedGUIStyleClass(); }
    int GetGUITargetDisplays(MonoClass* scriptClass) override { return CallGetGUITargetDisplays(scriptClass); }
    IDList* CreateIDList() override { return QORVA_NEW(IDList, kMemEditorGui)(); }
    void DestroyIDList(IDList* list) override
    {
        if (list == nullptr)
            return;
        // A behaviour destroyed inside its own OnGUI: the rest of that call gets no control ids.
        for (int d = 0; d < kGUIDisplayCount; ++d)
            DetachGUIStateIDList(d, list);
        QORVA_DELETE(list, kMemEditorGui);
    }
};

IMGUIInterface* gInterface = nullptr;

void Setup()
{
    if (gInterface == nullptr)
        gInterface = QORVA_NEW(IMGUIInterface, kMemEditorGui)();
    SetIIMGUI(gInterface);
    RegisterGUIManagedCalls();
    SetMakeMasterEventCurrentFunction(CallMakeMasterEventCurrent);
    InstallGUIStyleScriptFieldRoutines();
    InitGUIManager();
}

void Cleanup()
{
    CleanupGUIManager();
    UninstallGUIStyleScriptFieldRoutines();
    SetMakeMasterEventCurrentFunction(nullptr);
    SetIIMGUI(nullptr);
    if (gInterface != nullptr)
        QORVA_DELETE(gInterface, kMemEditorGui);
    gInterface = nullptr;
}

void RegisterNoClasses(ClassRegistrationContext&) {}

// The module's record, filled while the player library initialises.
struct IMGUIModuleRecord
{
    IMGUIModuleRecord()
    {
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterNoClasses;
        callbacks.registerICalls = RegisterIMGUIBindings;
        callbacks.setup = Setup;
        callbacks.cleanup = Cleanup;
        SetModuleCallbacks(kModuleIMGUI, callbacks);
    }
} gIMGUIModuleRecord;
}  // namespace
