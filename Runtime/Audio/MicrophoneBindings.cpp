// QorvaEngine.Microphone's internal calls: each turns the device name into a recording driver of
// the audio manager (-1: none known) and forwards.

#include "Audio/AudioBindingsSupport.h"
#include "Audio/AudioClip.h"

#include "AudioModuleBindings.gen.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingStrings.h"

#include <vector>

using namespace audiobindings;

namespace
{
// The recording driver of a device name; -1 without a manager or for an unknown device.
int DeviceOf(MonoString* deviceName, AudioManager*& manager)
{
    // The manager is handed out even when the name is unknown, but it is null whenever there is
    // none. Callers must therefore test the device against -1 before they touch the manager.
    manager = GetAudioManagerPtr();
    if (!manager)
        return -1;
    ICallString name;
    name.SetStr(deviceName);
    return manager->GetMicrophoneDeviceIDFromName(name.AsUTF8());
}
}  // namespace

extern "C" {

// Gives null when the device is not known; otherwise the result is the script wrapper of whatever
// StartRecord returns. Any non-zero loop byte counts as true.
MonoObject* Microphone_Start(MonoString* deviceName, uint8_t loop, int32_t lengthSec, int32_t frequency)
{
    AudioManager* manager = nullptr;
    const int device = DeviceOf(deviceName, manager);
    if (device == -1)
        return nullptr;
    return WrapperOf(manager->StartRecord(device, loop != 0, lengthSec, frequency));
}

// Ending on an unknown device does nothing and reports nothing to the script.
void Microphone_End(MonoString* deviceName)
{
    AudioManager* manager = nullptr;
    const int device = DeviceOf(deviceName, manager);
    if (device != -1)
        manager->EndRecord(device);
}

// Without an audio manager the name list is empty, so the script gets an array of length 0 rather
// than null.
MonoArray* Microphone_get_devices()
{
    AudioManager* manager = GetAudioManagerPtr();
    const std::vector<QorvaStr> names = manager ? manager->GetRecordDevices() : std::vector<QorvaStr>();
    std::vector<void*> strings;
    for (const QorvaStr& name : names)
        strings.push_back(scripting_string_new_len(name.c_str(), static_cast<uint32_t>(name.size())));
    return scripting_array_from_pointers(strings.data(), strings.size(), GetScriptingManager().GetCommonClasses().string);
}

uint8_t Microphone_IsRecording(MonoString* deviceName)
{
    AudioManager* manager = nullptr;
    const int device = DeviceOf(deviceName, manager);
    // The && binds before the ?:, and it stops at device -1, so a null manager is not
    // dereferenced.
    return device != -1 && manager->IsRecording(device) ? 1 : 0;
}

// An unknown device gives 0, which a caller cannot tell from a recording at its first position.
int32_t Microphone_GetPosition(MonoString* deviceName)
{
    AudioManager* manager = nullptr;
    const int device = DeviceOf(deviceName, manager);
    return device != -1 ? static_cast<int32_t>(manager->GetRecordPosition(device)) : 0;
}

// For an unknown device neither output is written: both keep the values the caller put there.
void Microphone_GetDeviceCaps(MonoString* deviceName, int32_t* minFreq, int32_t* maxFreq)
{
    AudioManager* manager = nullptr;
    const int device = DeviceOf(deviceName, manager);
    if (device != -1)
        manager->GetDeviceCaps(device, minFreq, maxFreq);
}

}  // extern "C"
