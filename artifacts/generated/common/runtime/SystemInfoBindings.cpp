// Internal calls of QorvaEngine.SystemInfo, QorvaEngine.Profiler and QorvaEngine.SortingLayer: the
// machine and graphics device as scripts see them, the profiler's memory figures, and the sorting
// layers of the tag manager.

#include "BindingSupport.h"

#include "Foundation/Jobs/ProcessorCount.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "GameManagers/BuildSettings.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingManager.h"
#include "Objects/Misc/TagManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Rendering/GraphicsSettings.h"
#include "Rendering/RenderLoops/MotionVectorPass.h"
#include "Shaders/Tinctor/Shader.h"
#include "GfxDevice/GraphicsCaps.h"
#include "PlayerBindingServices.h"

#include <cstring>

namespace
{
// Most getters here read the capability table, the player services, the memory manager or the tag
// manager at the moment of the call and turn the answer into a managed string, an integer or a 0/1
// byte. Two shared predicates carry the rules that several getters depend on: without render
// textures, the shadow, cubemap, image effect and render target queries answer no or zero as well.
// The format queries check their argument before it indexes a table, and raise a managed exception
// otherwise. The profiler setters change nothing and only log. Of all the answers, just the device
// name and model are kept between calls.
const int kDesktopDeviceType = 3;

// The byte length is passed along, so the text is not measured again by looking for its
// terminator.
MonoString* InfoString(const QorvaStr& text) { return scripting_string_new_len(text.c_str(), static_cast<uint32_t>(text.size())); }
// A null C string becomes an empty managed string, so a script reading such a property gets text
// it can use without a null test.
MonoString* InfoString(const char* text) { return scripting_string_new(text != nullptr ? text : ""); }

const GraphicsCapabilities& Caps() { return GetGraphicsCapabilities(); }

bool SupportsRenderTextures() { return Caps().hasRenderToTexture; }

// Shadows need render textures, the build's shadow switch and depth targets the shadow maps can use.
bool SupportsShadows()
{
    // The build settings may be absent, and that counts as shadows switched off. The null test has
    // to stay ahead of the hasShadows read in the condition below.
    const BuildSettings* build = GetBuildSettingsPtr();
    // The build switch outranks the hardware: with hasShadows false the answer is no even if both
    // depth capabilities are set. With it true, either one of the two is enough.
    return SupportsRenderTextures() && build != nullptr && build->hasShadows &&
           (Caps().hasShadowMapRenderTextures || Caps().hasDepthRenderTextures);
}

// Returns normally after logging, so a script that assigns one of these properties carries on with
// its next statement instead of catching an exception.
void NoteProfilerUnsupported() { ErrorString("Profiler is not supported in this build"); }
}  // namespace

extern "C" {
// The receiver is resolved and the result dropped. No dirty flag is set here, so the call has no
// effect on the object's saved state.
void ScriptableObject_INTERNAL_CALL_SetDirty(MonoObject* self) { ReceiverOf<Object>(self); }

MonoString* SystemInfo_get_operatingSystem() { return InfoString(playerservices::GetOperatingSystem()); }
MonoString* SystemInfo_get_processorType() { return InfoString(playerservices::GetProcessorType()); }
int32_t SystemInfo_get_processorFrequency() { return playerservices::GetProcessorFrequencyMHz(); }
int32_t SystemInfo_get_processorCount() { return systeminfo::GetProcessorCount(); }
int32_t SystemInfo_get_systemMemorySize() { return playerservices::GetPhysicalMemoryMB(); }
int32_t SystemInfo_get_graphicsMemorySize() { return static_cast<int32_t>(Caps().videoMemoryMB); }
MonoString* SystemInfo_get_graphicsDeviceName() { return InfoString(Caps().rendererString); }
MonoString* SystemInfo_get_graphicsDeviceVendor() { return InfoString(Caps().vendorString); }
MonoString* SystemInfo_get_graphicsDeviceVersion() { return InfoString(Caps().fixedVersionString); }
int32_t SystemInfo_get_graphicsDeviceID() { return Caps().rendererID; }
int32_t SystemInfo_get_graphicsDeviceVendorID() { return Caps().vendorID; }

// Usable without a graphics device: a null device is reported as the null renderer instead of
// being dereferenced.
int32_t SystemInfo_get_graphicsDeviceType()
{
    GfxDevice* device = GetGfxDevice();
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

uint8_t SystemInfo_get_usesOpenGLTextureCoords() { return Caps().usesOpenGLTextureCoords ? 1 : 0; }
int32_t SystemInfo_get_graphicsShaderLevel() { return Caps().shaderCaps; }
// Threading mode 1 alone counts as multithreaded; any other mode number, 0 or 2 for example,
// answers 0.
uint8_t SystemInfo_get_graphicsMultiThreaded() { return GetGfxThreadingMode() == 1 ? 1 : 0; }
uint8_t SystemInfo_get_supportsShadows() { return SupportsShadows() ? 1 : 0; }
// The conditional operator binds more loosely than &&, so this reads as (shadows && native shadow
// map) ? 1 : 0. Raw depth sampling is therefore refused whenever shadows as a whole are.
uint8_t SystemInfo_get_supportsRawShadowDepthSampling() { return SupportsShadows() && Caps().hasNativeShadowMap ? 1 : 0; }
uint8_t SystemInfo_get_supportsRenderTextures() { return SupportsRenderTextures() ? 1 : 0; }

// What the motion-vector pass needs: its built-in shader from the graphics settings, loaded and
// running its own programs (not fallen back to the error shader), and two-channel half-float
// render textures.
uint8_t SystemInfo_get_supportsMotionVectors() { return MotionVectorsSupported() ? 1 : 0; }

uint8_t SystemInfo_get_supportsRenderToCubemap() { return SupportsRenderTextures() && Caps().hasRenderToCubemap ? 1 : 0; }
// A shader level of 0 rules image effects out even where render textures work.
uint8_t SystemInfo_get_supportsImageEffects() { return SupportsRenderTextures() && Caps().shaderCaps > 0 ? 1 : 0; }
uint8_t SystemInfo_get_supports3DTextures() { return Caps().has3DTextures ? 1 : 0; }
uint8_t SystemInfo_get_supports2DArrayTextures() { return Caps().has2DArrayTextures ? 1 : 0; }
int32_t SystemInfo_get_copyTextureSupport() { return Caps().copyTextureSupport; }
uint8_t SystemInfo_get_supportsComputeShaders() { return Caps().hasComputeShaders ? 1 : 0; }
uint8_t SystemInfo_get_supportsInstancing() { return Caps().hasInstancing ? 1 : 0; }
// Scripts learn only whether there is a tier: tier 1 and tier 3 both come out as 1.
uint8_t SystemInfo_get_supportsSparseTextures() { return Caps().sparseTextureTier != 0 ? 1 : 0; }
// The device limit is hidden when render textures are missing: a maxMRTs of 8 is still reported as
// 0.
int32_t SystemInfo_get_supportedRenderTargetCount() { return SupportsRenderTextures() ? Caps().maxMRTs : 0; }
// Returned as a 32-bit integer, unlike the byte-sized yes/no getters around it, though the value
// is still 0 or 1. The native return type has to keep matching the managed declaration.
int32_t SystemInfo_get_supportsStencil() { return Caps().hasStencil ? 1 : 0; }

// The format is taken as unsigned: negative values are past the last format too.
uint8_t SystemInfo_SupportsRenderTextureFormat(int32_t format)
{
    // One comparison covers both ends of the range: -1 converts to 4294967295 and fails like any
    // value past the last format.
    if (static_cast<uint32_t>(format) >= static_cast<uint32_t>(kRenderTextureFormatCount))
        Scripting::RaiseArgumentException("Failed SupportsRenderTextureFormat; format is not a valid RenderTextureFormat");
    // The format is used directly as an array index, so this line depends on the raise above not
    // returning.
    return SupportsRenderTextures() && Caps().supportsRenderTextureFormat[format] ? 1 : 0;
}

uint8_t SystemInfo_SupportsTextureFormat(int32_t format)
{
    // Valid formats start at 1, so 0 is refused here although the render texture query above
    // accepts it. The comparison is signed, and negative values fail the first half.
    if (format < 1 || format >= kTextureFormatCount)
        Scripting::RaiseArgumentException("Failed SupportsTextureFormat; format is not a valid TextureFormat");
    return Caps().supportsTextureFormat[format] ? 1 : 0;
}

int32_t SystemInfo_get_npotSupport() { return Caps().npotTextureSupport; }
MonoString* SystemInfo_get_deviceUniqueIdentifier() { return InfoString(playerservices::GetDeviceUniqueIdentifier()); }

// Asked once: the name and model do not change while the player runs.
MonoString* SystemInfo_get_deviceName()
{
    // The function-local static is filled on the first call and C++ guarantees that this happens
    // once, even with several threads. Only the native text is kept; each call still makes a new
    // managed string.
    static const QorvaStr name = playerservices::GetDeviceName();
    return InfoString(name);
}
MonoString* SystemInfo_get_deviceModel()
{
    static const QorvaStr model = playerservices::GetDeviceModel();
    return InfoString(model);
}

uint8_t SystemInfo_get_supportsAudio()
{
    // No audio module and a module without output drivers give the same answer, 0. The pointer
    // test must come first.
    IAudio* audio = GetIAudio();
    return audio != nullptr && audio->GetNumOutputDrivers() != 0 ? 1 : 0;
}
int32_t SystemInfo_get_deviceType() { return kDesktopDeviceType; }
int32_t SystemInfo_get_maxTextureSize() { return Caps().maxTextureSize; }

// ---- Profiler ----
MonoString* Profiler_get_logFile() { return nullptr; }
void Profiler_set_logFile(MonoString*) { NoteProfilerUnsupported(); }
void Profiler_set_enableBinaryLog(uint8_t) { NoteProfilerUnsupported(); }
void Profiler_set_enabled(uint8_t) { NoteProfilerUnsupported(); }
uint32_t Profiler_GetTotalAllocatedMemory() { return static_cast<uint32_t>(GetMemoryManager().GetTotalAllocatedMemory()); }
uint32_t Profiler_GetTotalUnusedReservedMemory() { return static_cast<uint32_t>(GetMemoryManager().GetTotalUnusedReservedMemory()); }
uint32_t Profiler_GetTotalReservedMemory() { return static_cast<uint32_t>(GetMemoryManager().GetTotalReservedMemory()); }

// ---- SortingLayer ----
MonoArray* SortingLayer_GetSortingLayerIDsInternal()
{
    const TagManager& tags = GetTagManager();
    const int count = tags.GetSortingLayerCount();
    // The element size given here, the int32 class and the size used for addressing in the loop
    // must agree, or the writes would land at wrong offsets. With no layers the result is an empty
    // array, not null.
    MonoArray* ids = scripting_array_new(GetScriptingManager().GetCommonClasses().int32, sizeof(int32_t), static_cast<size_t>(count));
    // Ids are stored in the tag manager's index order. Plain assignment is enough because integers
    // hold no references the garbage collector would have to know about.
    for (int i = 0; i < count; ++i)
        *static_cast<int32_t*>(scripting_array_element_address(ids, static_cast<size_t>(i), sizeof(int32_t))) = tags.GetSortingLayerUniqueID(i);
    return ids;
}
// An id and a layer value are different numbers: the id identifies the layer, and this lookup
// translates it. The index used in the loop above is a third numbering and must not be passed
// here.
int32_t SortingLayer_GetLayerValueFromID(int32_t id) { return GetTagManager().SortingLayerIDToValue(id); }
int32_t SortingLayer_GetLayerValueFromName(MonoString* name) { return GetTagManager().SortingLayerNameToValue(Utf8Of(name)); }
int32_t SortingLayer_NameToID(MonoString* name) { return GetTagManager().SortingLayerNameToID(Utf8Of(name)); }
MonoString* SortingLayer_IDToName(int32_t id) { return InfoString(GetTagManager().SortingLayerIDToName(id)); }
uint8_t SortingLayer_IsValid(int32_t id) { return GetTagManager().IsSortingLayerIDValid(id) ? 1 : 0; }
}
