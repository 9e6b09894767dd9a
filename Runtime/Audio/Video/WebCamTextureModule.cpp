// The video module: the bindings of QorvaEngine.WebCamTexture (creation with a device name, a
// requested size and frame rate; play, pause, stop; the device list; the picture's pixels).

#include "Audio/Video/WebCamTexture.h"

#include "WebCamModuleBindings.gen.h"
#include "Foundation/Log/Log.h"
#include "Math/Color.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"

#include <cstring>
#include <vector>

namespace
{
WebCamTexture* WebCamOf(MonoObject* self)
{
    Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return static_cast<WebCamTexture*>(native);
}

QorvaStr Utf8Text(MonoString* text)
{
    ICallString s;
    s.SetStr(text);
    return s.AsUTF8();
}
}  // namespace

extern "C" {

void WebCamTexture_Internal_CreateWebCamTexture(MonoObject* self, MonoString* device, int32_t requestedWidth, int32_t requestedHeight,
                                                int32_t maxFramerate)
{
    WebCamTexture* texture = NewObject<WebCamTexture>(kMemBaseObject, kCreateObjectDefault);
    texture->Reset();
    texture->SetDevice(Utf8Text(device));
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedHeight(requestedHeight);
    texture->SetRequestedFPS(static_cast<float>(maxFramerate));
    Scripting::AttachWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void WebCamTexture_INTERNAL_CALL_Play(MonoObject* self) { WebCamOf(self)->Play(); }
void WebCamTexture_INTERNAL_CALL_Pause(MonoObject* self) { WebCamOf(self)->Pause(); }
void WebCamTexture_INTERNAL_CALL_Stop(MonoObject* self) { WebCamOf(self)->Stop(); }
uint8_t WebCamTexture_get_isPlaying(MonoObject* self) { return WebCamOf(self)->IsPlaying() ? 1 : 0; }

MonoString* WebCamTexture_get_deviceName(MonoObject* self)
{
    const QorvaStr& name = WebCamOf(self)->GetDevice();
    return scripting_string_new_len(name.c_str(), static_cast<uint32_t>(name.size()));
}
void WebCamTexture_set_deviceName(MonoObject* self, MonoString* value) { WebCamOf(self)->SetDevice(Utf8Text(value)); }
float WebCamTexture_get_requestedFPS(MonoObject* self) { return WebCamOf(self)->GetRequestedFPS(); }
void WebCamTexture_set_requestedFPS(MonoObject* self, float value) { WebCamOf(self)->SetRequestedFPS(value); }
int32_t WebCamTexture_get_requestedWidth(MonoObject* self) { return WebCamOf(self)->GetRequestedWidth(); }
void WebCamTexture_set_requestedWidth(MonoObject* self, int32_t value) { WebCamOf(self)->SetRequestedWidth(value); }
int32_t WebCamTexture_get_requestedHeight(MonoObject* self) { return WebCamOf(self)->GetRequestedHeight(); }
void WebCamTexture_set_requestedHeight(MonoObject* self, int32_t value) { WebCamOf(self)->SetRequestedHeight(value); }
uint8_t WebCamTexture_get_didUpdateThisFrame(MonoObject* self) { return WebCamOf(self)->DidUpdateThisFrame() ? 1 : 0; }

MonoArray* WebCamTexture_Internal_GetDeviceNames()
{
    std::vector<WebCamDeviceRecord> devices;
    WebCamTexture::GetDeviceNames(devices, true);
    std::vector<void*> names;
    for (const WebCamDeviceRecord& device : devices)
        names.push_back(scripting_string_new_len(device.name.c_str(), static_cast<uint32_t>(device.name.size())));
    return scripting_array_from_pointers(names.data(), names.size(), mono_get_string_class());
}

// The picture as Color32 values, bottom row first (the texture's own order); empty without one.
MonoArray* WebCamTexture_Internal_GetPixels32(MonoObject* self)
{
    WebCamTexture* texture = WebCamOf(self);
    const uint32_t* picture = texture->GetImageBuffer();
    const size_t count = picture != nullptr ? static_cast<size_t>(texture->GetDataWidth()) * static_cast<size_t>(texture->GetDataHeight()) : 0;
    MonoArray* colors = scripting_array_new(GetCommonScriptingClasses().color32, sizeof(ColorRGBA32), count);
    if (count == 0)
        return colors;
    uint8_t* out = static_cast<uint8_t*>(scripting_array_element_address(colors, 0, sizeof(ColorRGBA32)));
    const uint8_t* in = reinterpret_cast<const uint8_t*>(picture);
    for (size_t i = 0; i < count; ++i, in += 4, out += 4)
    {
        // ARGB32 bytes in the picture: alpha, red, green, blue.
        out[0] = in[1];
        out[1] = in[2];
        out[2] = in[3];
        out[3] = in[0];
    }
    return colors;
}

}  // extern "C"

// The audio module's binding registration runs this (after the audio tables).
void RegisterVideoBindings() { RegisterBindingGroup(kWebCamBindingNames, kWebCamBindingFunctions); }

const char* const* GetWebCamBindingNames() { return kWebCamBindingNames; }
