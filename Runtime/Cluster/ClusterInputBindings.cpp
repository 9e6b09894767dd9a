// The ClusterInput bindings: each needs the manager and the cluster renderer module, and answers
// its default (false, 0, zero, identity) or does nothing without them. Setters change only custom
// inputs; getters read any input.
#include "Cluster/ClusterInputManager.h"
#include "Cluster/ClusterInputModule.h"
#include "ClusterInputModuleBindings.gen.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleInterfaces.h"

namespace
{
// A null managed string becomes an empty one, so the manager's methods can take their text by
// reference without a null test.
QorvaStr TextOf(MonoString* text)
{
    return text != nullptr ? scripting_cpp_string_for(text) : QorvaStr();
}

ClusterInputManager* Manager()
{
    // Without the renderer module the manager stays hidden even when its slot is filled; lookups,
    // adds, edits and connection checks all pass through this one test.
    if (GetIClusterRenderer() == nullptr)
        return nullptr;
    return GetClusterInputManagerPtr();
}

ClusterInput* Input(MonoString* name)
{
    ClusterInputManager* manager = Manager();
    // The result points into one of the manager's vectors, so use it at once: a later AddInput can
    // move the elements.
    return manager != nullptr ? manager->FindInput(TextOf(name)) : nullptr;
}

ClusterInput* CustomInput(MonoString* name)
{
    ClusterInput* input = Input(name);
    // The type is tested on each call, so an added input that EditInput turns from custom into a
    // button stops taking values from scripts.
    return input != nullptr && input->m_Type == kClusterInputCustom ? input : nullptr;
}
}  // namespace

float ClusterInput_GetAxis(MonoString* name)
{
    ClusterInput* input = Input(name);
    // The type is not checked: a button input answers its stored axis value, which is 0 unless an
    // earlier type left one.
    return input != nullptr ? input->GetAxis() : 0.0f;
}

uint8_t ClusterInput_GetButton(MonoString* name)
{
    ClusterInput* input = Input(name);
    return input != nullptr && input->GetButton() ? 1 : 0;
}

void ClusterInput_INTERNAL_CALL_GetTrackerPosition(MonoString* name, Vector3f* value)
{
    ClusterInput* input = Input(name);
    *value = input != nullptr ? input->GetTrackerPosition() : Vector3f::zero;
}

void ClusterInput_INTERNAL_CALL_GetTrackerRotation(MonoString* name, Quaternionf* value)
{
    ClusterInput* input = Input(name);
    *value = input != nullptr ? input->GetTrackerRotation() : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

void ClusterInput_SetAxis(MonoString* name, float value)
{
    // The value lasts until the next set on the master, because Update leaves custom inputs alone;
    // on a slave, reading the frame state overwrites it.
    if (ClusterInput* input = CustomInput(name))
        input->SetAxis(value);
}

void ClusterInput_SetButton(MonoString* name, uint8_t value)
{
    if (ClusterInput* input = CustomInput(name))
        input->SetButton(value != 0);
}

void ClusterInput_INTERNAL_CALL_SetTrackerPosition(MonoString* name, Vector3f* value)
{
    if (ClusterInput* input = CustomInput(name))
        input->SetTrackerPosition(*value);
}

void ClusterInput_INTERNAL_CALL_SetTrackerRotation(MonoString* name, Quaternionf* value)
{
    if (ClusterInput* input = CustomInput(name))
        input->SetTrackerRotation(*value);
}

uint8_t ClusterInput_AddInput(MonoString* name, MonoString* deviceName, MonoString* serverUrl, int32_t index, int32_t type)
{
    ClusterInputManager* manager = Manager();
    // The answer 0 covers both an absent manager and a name that the manager refuses.
    return manager != nullptr && manager->AddInput(TextOf(name), TextOf(deviceName), TextOf(serverUrl), index, type) ? 1 : 0;
}

uint8_t ClusterInput_EditInput(MonoString* name, MonoString* deviceName, MonoString* serverUrl, int32_t index, int32_t type)
{
    ClusterInputManager* manager = Manager();
    return manager != nullptr && manager->EditInput(TextOf(name), TextOf(deviceName), TextOf(serverUrl), index, type) ? 1 : 0;
}

uint8_t ClusterInput_CheckConnectionToServer(MonoString* name)
{
    ClusterInputManager* manager = Manager();
    // Answers 0 for a new or just edited input until its next Update has built the remote key.
    return manager != nullptr && manager->CheckConnectionToServer(TextOf(name)) ? 1 : 0;
}

void RegisterClusterInputBindings()
{
    RegisterBindingGroup(kClusterInputBindingNames, kClusterInputBindingFunctions);
}
