// The video module: the bindings of QorvaEngine.WebCamTexture (creation with a device name, a
// requested size and frame rate; play, pause, stop; the device list; the picture's pixels).

#include "Audio/Video/WebCamTexture.h"

#include "Audio/AudioScriptingMethods.h"

#include "WebCamModuleBindings.gen.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Math/Color.h"
#include "Mono/EngineScriptingClasses.h"
#include "Mono/MonoFunctions.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Mono/ScriptingStrings.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Objects/Modules/ModuleManager.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
// Each instance binding below goes through this lookup, so a null or unbound receiver raises
// before a texture method is called. The cast itself checks no type.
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
    const QorvaStr name = Utf8Text(device);
    WebCamTexture* texture = NewObject<WebCamTexture>(kMemBaseObject, kCreateObjectDefault);
    texture->Reset();
    // The wrapper is attached before AwakeFromLoad, so the texture already has its script object
    // when it wakes.
    Scripting::AttachWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // The size and rate are only stored here; no device is opened until Play reads them in
    // StartCaptureDevice.
    texture->SetRequestedWidth(requestedWidth);
    texture->SetRequestedHeight(requestedHeight);
    texture->SetRequestedFPS(static_cast<float>(maxFramerate));
    // No name: the first device's, or "no camera available.".
    texture->SetDevice(name);
    // The name must be stored empty first, because GetDeviceName looks at the device list only
    // when no name is set. Storing its answer ties the texture to that camera by name, so a later
    // Play does not simply take whichever camera is first by then.
    if (name.empty())
        texture->SetDevice(texture->GetDeviceName());
}

void WebCamTexture_INTERNAL_CALL_Play(MonoObject* self) { WebCamOf(self)->Play(); }
void WebCamTexture_INTERNAL_CALL_Pause(MonoObject* self) { WebCamOf(self)->Pause(); }
void WebCamTexture_INTERNAL_CALL_Stop(MonoObject* self) { WebCamOf(self)->Stop(); }
uint8_t WebCamTexture_get_isPlaying(MonoObject* self) { return WebCamOf(self)->IsPlaying() ? 1 : 0; }

MonoString* WebCamTexture_get_deviceName(MonoObject* self)
{
    // With no name set this lists the devices afresh on each read, so the getter can cost more
    // than a field access.
    const QorvaStr name = WebCamOf(self)->GetDeviceName();
    return scripting_string_new_len(name.c_str(), static_cast<uint32_t>(name.size()));
}
// Takes effect when a capture next starts. Play does not reopen a device that is already
// capturing, so a running texture needs Stop and then Play. The same holds for the requested rate,
// width and height below.
void WebCamTexture_set_deviceName(MonoObject* self, MonoString* value) { WebCamOf(self)->SetDevice(Utf8Text(value)); }
float WebCamTexture_get_requestedFPS(MonoObject* self) { return WebCamOf(self)->GetRequestedFPS(); }
void WebCamTexture_set_requestedFPS(MonoObject* self, float value) { WebCamOf(self)->SetRequestedFPS(value); }
int32_t WebCamTexture_get_requestedWidth(MonoObject* self) { return WebCamOf(self)->GetRequestedWidth(); }
void WebCamTexture_set_requestedWidth(MonoObject* self, int32_t value) { WebCamOf(self)->SetRequestedWidth(value); }
int32_t WebCamTexture_get_requestedHeight(MonoObject* self) { return WebCamOf(self)->GetRequestedHeight(); }
void WebCamTexture_set_requestedHeight(MonoObject* self, int32_t value) { WebCamOf(self)->SetRequestedHeight(value); }
uint8_t WebCamTexture_get_didUpdateThisFrame(MonoObject* self) { return WebCamOf(self)->DidUpdateThisFrame() ? 1 : 0; }

// The base texture answers false here and 0 for the angle; both calls are virtual, so a derived
// camera texture can report its own values.
uint8_t WebCamTexture_get_videoVerticallyMirrored(MonoObject* self) { return WebCamOf(self)->IsVideoVerticallyMirrored() ? 1 : 0; }
int32_t WebCamTexture_get_videoRotationAngle(MonoObject* self) { return WebCamOf(self)->GetVideoRotationAngle(); }

// The capture devices enumerated afresh, as WebCamDevice values: the name, then flags (bit 0: the
// camera faces the user).
MonoArray* WebCamTexture_get_devices()
{
    // Must match the field order and size of the managed WebCamDevice value, because the elements
    // are written in place. With 8-byte pointers an element takes 16 bytes: 8 for the name, 4 for
    // the flags and 4 of padding.
    struct DeviceRecord
    {
        MonoString* name;
        int32_t flags;
    };
    std::vector<WebCamDeviceRecord> devices;
    WebCamTexture::GetDeviceNames(devices, true);
    const AudioScriptingMethods* methods = GetAudioScriptingMethods();
    MonoClass* klass = methods != nullptr ? methods->webCamDevice : nullptr;
    // Without the managed class no array can be made, so the caller gets null; with the class but
    // no cameras it gets an array of length zero.
    if (klass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(klass, sizeof(DeviceRecord), devices.size());
    for (size_t i = 0; i < devices.size(); ++i)
    {
        auto* element = static_cast<DeviceRecord*>(scripting_array_element_address(array, i, sizeof(DeviceRecord)));
        MonoString* name = scripting_string_new_len(devices[i].name.c_str(), static_cast<uint32_t>(devices[i].name.size()));
        // The reference is stored through the collector's write barrier. A plain assignment into
        // the array could go unnoticed by a generational collector, which might then free the
        // string. The flags are a plain integer and need no barrier.
        mono_gc_wbarrier_generic_store(&element->name, reinterpret_cast<MonoObject*>(name));
        element->flags = devices[i].flags;
    }
    return array;
}

void WebCamTexture_INTERNAL_CALL_GetPixel(MonoObject* self, int32_t x, int32_t y, ColorRGBAf* color)
{
    *color = WebCamOf(self)->GetPixel(x, y);
}

// A w x h block as Color values (null when the count overflows 32 bits); all zero when the texture
// refuses.
MonoArray* WebCamTexture_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight)
{
    WebCamTexture* texture = WebCamOf(self);
    // Multiplied in 64 bits so that an oversized request is seen and not wrapped: 70000 x 70000
    // gives 4,900,000,000, which is above INT32_MAX and returns null. A block of -2 x 3 gives -6
    // and returns null too, while a width of 0 gives an empty array.
    const int64_t count = (int64_t)blockWidth * (int64_t)blockHeight;
    if (blockWidth != 0 && (count < 0 || count > INT32_MAX))
        return nullptr;
    MonoArray* colors = scripting_array_new(GetCommonScriptingClasses().color, sizeof(ColorRGBAf), (size_t)std::max<int64_t>(count, 0));
    // Element 0 exists only when the count is above zero. The result can be ignored because a
    // refused read leaves the new array as it was created.
    if (count > 0)
        texture->GetPixels(x, y, blockWidth, blockHeight, static_cast<ColorRGBAf*>(scripting_array_element_address(colors, 0, sizeof(ColorRGBAf))));
    return colors;
}

// The picture as Color32 values, bottom row first, into the array given (of width x height
// entries) or a new one.
MonoArray* WebCamTexture_GetPixels32(MonoObject* self, MonoArray* colors)
{
    WebCamTexture* texture = WebCamOf(self);
    const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
    const size_t count = (size_t)width * (size_t)height;
    if (colors != nullptr)
    {
        const size_t length = scripting_array_length(colors);
        // The length must match exactly; a larger array is refused too. A 640 x 480 picture takes
        // 307200 entries.
        if (length != count)
        {
            ErrorString(Format("Input color array length needs to match width * height, but %d != %d * %d", (int)length, width, height));
            return nullptr;
        }
    }
    else
        colors = scripting_array_new(GetCommonScriptingClasses().color32, sizeof(ColorRGBA32), count);
    // The byte size passed is that of the whole array, which GetPixels32 checks against the
    // picture. When the texture refuses the read, an array given by the caller comes back with its
    // old contents.
    if (count > 0)
        texture->GetPixels32(scripting_array_element_address(colors, 0, sizeof(ColorRGBA32)), count * sizeof(ColorRGBA32));
    return colors;
}

}  // extern "C"

// The audio module's binding registration runs this (after the audio tables).
void RegisterVideoBindings() { RegisterBindingGroup(kWebCamBindingNames, kWebCamBindingFunctions); }

const char* const* GetWebCamBindingNames() { return kWebCamBindingNames; }
