// Internal calls of QorvaEngine.Shader (lookups, global keywords, global properties and levels of
// detail on the engine's global pass context) and QorvaEngine.Material (properties, keywords, tags,
// passes and creation from scripts). Material.SetPass also leaves the pass state that GL.Begin and
// Graphics.DrawMeshNow draw with.

#include "GraphicsBindingSupport.h"
#include "PropertyNameFromManagedString.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Mono/ScriptingManager.h"
#include "Mono/ScriptingAPI.h"
#include "Renderers/QualitySettings.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Shaders/Materials/Material.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Services/ComputeBuffer.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Warmup/ShaderWarmup.h"
#include "Textures/Texture.h"

#include <vector>

// ---- The pass Material.SetPass set last ----

LastSetPassState& GetLastSetPassState()
{
    // Built on first use and shared by the setter and both readers below, so there is one last
    // pass for the whole program, not one per material or per camera.
    static LastSetPassState state;
    return state;
}

// Called by MaterialBindingSetPass after a pass has been applied; null channels record that the
// shader has no usable channel layout.
void SetLastSetPass(int shaderInstanceID, const ChannelAssigns* channels)
{
    LastSetPassState& state = GetLastSetPassState();
    // The instance ID is kept instead of a pointer, so a shader destroyed later is found missing
    // at lookup and never reached through a stale pointer.
    state.shaderInstanceID = shaderInstanceID;
    state.hasChannels = channels != nullptr;
    // The channels are copied, so the caller's object need not outlive this call. With null the
    // old copy is cleared as well.
    state.channels = channels != nullptr ? *channels : ChannelAssigns();
}

Shader* GetLastSetPassShader()
{
    const int id = GetLastSetPassState().shaderInstanceID;
    // ID 0 means no pass has been set yet. The cast also gives null when the ID no longer leads to
    // an object or leads to one that is not a shader.
    return id != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(id)) : nullptr;
}

const ChannelAssigns* GetLastSetPassChannels()
{
    LastSetPassState& state = GetLastSetPassState();
    // Two conditions must hold: the last pass had channels, and its shader still exists. Without
    // the second, a draw could use the layout of a shader that has gone.
    if (!state.hasChannels || GetLastSetPassShader() == nullptr)
        return nullptr;
    // Points into the shared state, so the next SetLastSetPass overwrites what it refers to; copy
    // it if it must survive another SetPass.
    return &state.channels;
}

namespace
{
// Wraps an ID without any lookup or check. The IDs are those Shader_PropertyToID hands to scripts,
// so the two functions are each other's inverse.
Tinctor::FastPropertyName ShaderBindingName(int32_t nameID)
{
    Tinctor::FastPropertyName name;
    name.index = nameID;
    return name;
}

// A property or keyword name given as a string; a null string is the id -1.
Tinctor::FastPropertyName ShaderBindingName(MonoString* text) { return FastPropertyNameFromManagedString(text); }

// An object with no native buffer behind it gives a default-constructed ID, so the buffer setters
// still write the property and do not raise.
ComputeBufferID ShaderBindingBufferID(MonoObject* buffer)
{
    ComputeBuffer* native = GfxBindingHandles::Get<ComputeBuffer>(buffer);
    return native != nullptr ? native->GetBufferID() : ComputeBufferID();
}

// The sheet belongs to the same default pass context that MaterialBindingSetPass applies passes
// with, which is how global values reach those passes.
ShaderPropertySheet& GlobalShaderProperties() { return GetDefaultPassContext().properties; }

// May be null even for a live shader object. Callers test it and answer a fixed value: -1 for
// maximumLOD, 2000 for renderQueue, 0 for disableBatching.
Tinctor::RuntimeShader* RuntimeShaderOf(MonoObject* self) { return ReceiverOf<Shader>(self).GetRuntimeShader(); }

// The material array setters refuse a missing or empty array before anything else.
int64_t MaterialArrayLength(MonoArray* values)
{
    // Null and empty raise different exceptions, so null must be tested first, before the length
    // is read. The global array setters are more lenient and take both as a count of 0.
    if (values == nullptr)
        Scripting::RaiseArgumentNullException("values");
    const int64_t length = scripting_array_length(values);
    if (length == 0)
        Scripting::RaiseArgumentException("Zero-sized array is not allowed.");
    return length;
}

// Views the managed array as native elements without copying. The array must not be empty, T must
// have the element's exact layout, and the pointer should not be kept beyond the call.
template<class T>
const T* ArrayData(MonoArray* values)
{
    return static_cast<const T*>(scripting_array_element_address(values, 0, sizeof(T)));
}

// A new engine material bound to the managed object under construction.
void AttachMaterial(MonoObject* mono, Material* material)
{
    // With no material the managed object stays without a native one; nothing is raised here.
    if (material != nullptr)
        Scripting::AttachWrapperToObject(mono, material);
}

// Tells whether the pass is marked for soft vegetation. Anything that cannot be looked up (no
// shader, no runtime shader, no valid active subshader, a pass past the end) counts as not marked.
bool PassNeedsSoftVegetation(Shader* shader, int pass)
{
    Tinctor::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // The active index can be out of range, for instance negative, so both ends are tested before
    // it is used to index subShaders.
    if (runtime == nullptr || runtime->activeSubShader < 0 || runtime->activeSubShader >= static_cast<int>(runtime->subShaders.size()))
        return false;
    const Tinctor::SubShader& sub = *runtime->subShaders[runtime->activeSubShader];
    // Just the upper end is tested; the caller has already turned away negative passes.
    return pass < static_cast<int>(sub.passes.size()) && (sub.passes[pass]->passFlags & Tinctor::kPassFlagSoftVegetation) != 0;
}
// Applies a pass for immediate drawing: checks the index, checks the quality setting, applies the
// pass, then records it for GL.Begin and Graphics.DrawMeshNow. The result tells the script whether
// it may draw.
bool MaterialBindingSetPass(Material& material, int pass)
{
    const int count = material.GetPassCount();
    // With two passes, 0 and 1 are accepted; 2 and -1 log an error and return false, and the pass
    // recorded earlier stays in place.
    if (pass < 0 || pass >= count)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", pass, material.GetName(), count));
        return false;
    }
    Shader* shader = material.GetShader();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Missing quality settings count as soft vegetation off. The refusal is silent, and as it
    // comes before SetLastSetPass it also leaves the earlier recorded pass unchanged.
    if (PassNeedsSoftVegetation(shader, pass) && (quality == nullptr || !quality->GetSoftVegetation()))
        return false;
    // The same subshader PassNeedsSoftVegetation looked at, so the flag tested and the pass
    // applied belong together.
    const int subShader = shader->GetRuntimeShader()->activeSubShader;
    const ChannelAssigns* channels = material.SetPassSlow(pass, GetDefaultPassContext(), subShader);
    // Recorded even when channels is null. GetLastSetPassChannels then returns null, and a later
    // draw cannot pick up the layout of the pass before this one.
    SetLastSetPass(shader->GetInstanceID(), channels);
    return channels != nullptr;
}
}  // namespace

extern "C" {
// ---- Shader ----

MonoObject* Shader_Find(MonoString* name)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    // Without a script mapper the script gets null, the same answer it must expect for a name that
    // is not found.
    return mapper != nullptr ? WrapperOf(mapper->FindShader(Utf8Of(name).c_str())) : nullptr;
}

MonoObject* Shader_FindBuiltin(MonoString* name)
{
    // Asks the built-in resource manager directly, so this works without the script mapper that
    // Shader_Find needs.
    return WrapperOf(GetBuiltinResourceManager().GetResource(48, Utf8Of(name).c_str()));
}

uint8_t Shader_get_isSupported(MonoObject* self) { return ReceiverOf<Shader>(self).HasOwnTinctorShader(); }

void Shader_EnableKeyword(MonoString* keyword)
{
    // Keywords are found by name and created if new, so a script may enable one that no loaded
    // shader has mentioned yet.
    GetDefaultPassContext().keywords.Enable(GetOrCreateShaderKeyword(Utf8Of(keyword).c_str()));
}

void Shader_DisableKeyword(MonoString* keyword)
{
    GetDefaultPassContext().keywords.Disable(GetOrCreateShaderKeyword(Utf8Of(keyword).c_str()));
}

uint8_t Shader_IsKeywordEnabled(MonoString* keyword)
{
    // The query uses the same find-or-create lookup as the two calls above, so merely asking about
    // an unknown name can register it.
    return GetDefaultPassContext().keywords.IsEnabled(GetOrCreateShaderKeyword(Utf8Of(keyword).c_str()));
}

// Read from the graphics capabilities, while the setter goes through the device; with no device
// the setter does nothing and this value stays the same.
int32_t Shader_get_globalShaderHardwareTier() { return GetGraphicsCapabilities().activeTier; }

void Shader_set_globalShaderHardwareTier(int32_t tier)
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetActiveTier(tier);
}

int32_t Shader_get_maximumLOD(MonoObject* self)
{
    Tinctor::RuntimeShader* runtime = RuntimeShaderOf(self);
    return runtime != nullptr ? runtime->maximumLOD : -1;
}

void Shader_set_maximumLOD(MonoObject* self, int32_t value) { ReceiverOf<Shader>(self).SetMaximumLOD(value); }
int32_t Shader_get_globalMaximumLOD() { return Shader::GetGlobalMaximumLOD(); }

void Shader_set_globalMaximumLOD(int32_t value)
{
    // Setting the value already in force does nothing, so a script can assign it every frame
    // without triggering the setter's work.
    if (value != Shader::GetGlobalMaximumLOD())
        Shader::SetGlobalMaximumLOD(value);
}

int32_t Shader_get_renderQueue(MonoObject* self)
{
    Tinctor::RuntimeShader* runtime = RuntimeShaderOf(self);
    return runtime != nullptr ? runtime->queue : 2000;
}

int32_t Shader_get_disableBatching(MonoObject* self)
{
    Tinctor::RuntimeShader* runtime = RuntimeShaderOf(self);
    return runtime != nullptr ? runtime->disableBatching : 0;
}

void Shader_INTERNAL_CALL_SetGlobalColor(int32_t nameID, ColorRGBAf* color)
{
    // Stored as a plain vector, r in x through to a in w. No colour space conversion is made in
    // this call.
    GlobalShaderProperties().SetVector(ShaderBindingName(nameID), Vector4f(color->r, color->g, color->b, color->a));
}

void Shader_SetGlobalFloat(int32_t nameID, float value) { GlobalShaderProperties().SetFloat(ShaderBindingName(nameID), value); }

void Shader_SetGlobalTexture(int32_t nameID, MonoObject* texture)
{
    Texture* native = NativeArgumentOf<Texture>(texture);
    // A null texture still writes the property, with an empty ID and the 2D dimension. A real one
    // brings its own dimension along, so a cube map is recorded as such.
    GlobalShaderProperties().SetTextureProperty(ShaderBindingName(nameID), native != nullptr ? native->GetTextureID() : TextureID(),
                                                native != nullptr ? native->GetDimension() : kTexDim2D);
}

void Shader_INTERNAL_CALL_SetGlobalMatrix(int32_t nameID, Matrix4x4f* matrix)
{
    GlobalShaderProperties().SetMatrix(ShaderBindingName(nameID), *matrix);
}

void Shader_SetGlobalFloatArrayInternal(int32_t nameID, MonoArray* values)
{
    // Null and empty arrays both give 0, and ArrayData is then not called, since element 0 would
    // not exist. The 4 is the element size in bytes: three floats cover 12 bytes.
    const int count = static_cast<int>(scripting_array_length_or_zero(values));
    GlobalShaderProperties().SetArray(ShaderBindingName(nameID), kShaderPropFloat, count ? ArrayData<float>(values) : nullptr, 4, count);
}

void Shader_SetGlobalVectorArrayInternal(int32_t nameID, MonoArray* values)
{
    // As for floats, with 16 bytes for the four floats of each vector.
    const int count = static_cast<int>(scripting_array_length_or_zero(values));
    GlobalShaderProperties().SetArray(ShaderBindingName(nameID), kShaderPropVector, count ? ArrayData<Vector4f>(values) : nullptr, 16,
                                      count);
}

void Shader_SetGlobalMatrixArrayInternal(int32_t nameID, MonoArray* values)
{
    // As for floats, with 64 bytes for each matrix: sixteen floats of 4 bytes.
    const int count = static_cast<int>(scripting_array_length_or_zero(values));
    GlobalShaderProperties().SetArray(ShaderBindingName(nameID), kShaderPropMatrix, count ? ArrayData<Matrix4x4f>(values) : nullptr, 64,
                                      count);
}

void Shader_SetGlobalBuffer(MonoString* propertyName, MonoObject* buffer)
{
    // Takes the property as a string, not as an ID like the setters above, so the name is
    // converted on each call.
    const Tinctor::FastPropertyName name = ShaderBindingName(propertyName);
    GlobalShaderProperties().SetComputeBuffer(name, ShaderBindingBufferID(buffer));
}

// The number returned is what the nameID parameters here expect; scripts can look it up once and
// reuse it.
int32_t Shader_PropertyToID(MonoString* name) { return ShaderBindingName(name).index; }
void Shader_WarmupAllShaders() { WarmupAllShaders(); }

// ---- Material ----

MonoObject* Material_get_shader(MonoObject* self) { return WrapperOf(ReceiverOf<Material>(self).GetShader()); }
// A missing shader is not refused here but passed to the material's setter, unlike in the
// constructor from a shader.
void Material_set_shader(MonoObject* self, MonoObject* shader) { ReceiverOf<Material>(self).SetShader(NativeArgumentOf<Shader>(shader)); }

void Material_INTERNAL_CALL_SetColor(MonoObject* self, int32_t nameID, ColorRGBAf* color)
{
    // Goes through the material's own colour setter, whereas the global version writes a bare
    // vector into the sheet.
    ReceiverOf<Material>(self).SetColor(ShaderBindingName(nameID), *color);
}

void Material_INTERNAL_CALL_GetColor(MonoObject* self, int32_t nameID, ColorRGBAf* value)
{
    *value = ReceiverOf<Material>(self).GetColor(ShaderBindingName(nameID));
}

void Material_SetTexture(MonoObject* self, int32_t nameID, MonoObject* texture)
{
    ReceiverOf<Material>(self).SetTexture(ShaderBindingName(nameID), NativeArgumentOf<Texture>(texture));
}

MonoObject* Material_GetTexture(MonoObject* self, int32_t nameID)
{
    return WrapperOf(ReceiverOf<Material>(self).GetTexture(ShaderBindingName(nameID)));
}

void Material_Internal_GetTextureScaleAndOffset(MonoObject* self, MonoString* name, Vector4f* output)
{
    const Tinctor::FastPropertyName property = ShaderBindingName(name);
    *output = ReceiverOf<Material>(self).GetTextureScaleAndOffset(property);
}

void Material_INTERNAL_CALL_SetTextureOffset(MonoObject* self, MonoString* name, Vector2f* offset)
{
    const Tinctor::FastPropertyName property = ShaderBindingName(name);
    Material& material = ReceiverOf<Material>(self);
    // Scale and offset share one vector, scale in x and y, offset in z and w, so the current value
    // is read first to keep the half that is not being set.
    const Vector4f current = material.GetTextureScaleAndOffset(property);
    // From (2, 2, 0.5, 0), an offset of (0.1, 0.3) gives (2, 2, 0.1, 0.3).
    material.SetTextureScaleAndOffset(property, Vector2f(current.x, current.y), *offset);
}

void Material_INTERNAL_CALL_SetTextureScale(MonoObject* self, MonoString* name, Vector2f* scale)
{
    const Tinctor::FastPropertyName property = ShaderBindingName(name);
    Material& material = ReceiverOf<Material>(self);
    const Vector4f current = material.GetTextureScaleAndOffset(property);
    // The mirror case: from (2, 2, 0.5, 0), a scale of (4, 1) gives (4, 1, 0.5, 0).
    material.SetTextureScaleAndOffset(property, *scale, Vector2f(current.z, current.w));
}

void Material_INTERNAL_CALL_SetMatrix(MonoObject* self, int32_t nameID, Matrix4x4f* matrix)
{
    ReceiverOf<Material>(self).SetMatrix(ShaderBindingName(nameID), *matrix);
}

void Material_INTERNAL_CALL_GetMatrix(MonoObject* self, int32_t nameID, Matrix4x4f* value)
{
    *value = ReceiverOf<Material>(self).GetMatrix(ShaderBindingName(nameID));
}

void Material_SetFloat(MonoObject* self, int32_t nameID, float value) { ReceiverOf<Material>(self).SetFloat(ShaderBindingName(nameID), value); }
float Material_GetFloat(MonoObject* self, int32_t nameID) { return ReceiverOf<Material>(self).GetFloat(ShaderBindingName(nameID)); }

void Material_SetFloatArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    const int64_t length = MaterialArrayLength(values);
    ReceiverOf<Material>(self).SetFloatArray(ShaderBindingName(nameID), ArrayData<float>(values), static_cast<int>(length));
}

// Vector and colour arrays alike: 16-byte elements.
void Material_SetVectorArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    const int64_t length = MaterialArrayLength(values);
    // Vectors are read as colours because both are four floats in a row: x, y, z, w land in r, g,
    // b, a.
    ReceiverOf<Material>(self).SetColorArray(ShaderBindingName(nameID), ArrayData<ColorRGBAf>(values), static_cast<int>(length));
}

void Material_SetColorArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    const int64_t length = MaterialArrayLength(values);
    ReceiverOf<Material>(self).SetColorArray(ShaderBindingName(nameID), ArrayData<ColorRGBAf>(values), static_cast<int>(length));
}

void Material_SetMatrixArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    const int64_t length = MaterialArrayLength(values);
    // Each element is read as a whole Matrix4x4f, so the managed matrix must keep the same size
    // and element order as the native one.
    ReceiverOf<Material>(self).SetMatrixArray(ShaderBindingName(nameID), ArrayData<Matrix4x4f>(values), static_cast<int>(length));
}

void Material_SetBuffer(MonoObject* self, MonoString* propertyName, MonoObject* buffer)
{
    const Tinctor::FastPropertyName name = ShaderBindingName(propertyName);
    ReceiverOf<Material>(self).SetComputeBuffer(name, ShaderBindingBufferID(buffer));
}

uint8_t Material_HasProperty(MonoObject* self, int32_t nameID) { return ReceiverOf<Material>(self).HasProperty(ShaderBindingName(nameID)); }

MonoString* Material_GetTag(MonoObject* self, MonoString* tag, uint8_t searchFallbacks, MonoString* defaultValue)
{
    const QorvaStr tagText = Utf8Of(tag), defaultText = Utf8Of(defaultValue);
    // The native flag has the opposite sense: it restricts the search to the shader itself. A
    // script's searchFallbacks of 1 is therefore passed as false, and 0 as true.
    const QorvaStr value = ReceiverOf<Material>(self).GetTag(tagText, searchFallbacks == 0, defaultText);
    return scripting_string_new(value.c_str());
}

void Material_SetOverrideTag(MonoObject* self, MonoString* tag, MonoString* value)
{
    const QorvaStr tagText = Utf8Of(tag), valueText = Utf8Of(value);
    ReceiverOf<Material>(self).SetOverrideTag(tagText, valueText);
}

void Material_Lerp(MonoObject* self, MonoObject* start, MonoObject* end, float t)
{
    // Both ends are resolved and checked before the receiver is touched, so a bad argument leaves
    // the material unchanged.
    Material* from = NativeArgumentOf<Material>(start);
    if (from == nullptr)
        Scripting::RaiseNullExceptionObject(start);
    Material* to = NativeArgumentOf<Material>(end);
    if (to == nullptr)
        Scripting::RaiseNullExceptionObject(end);
    const ShaderPropertySheet& fromSheet = from->GetProperties();
    const ShaderPropertySheet& toSheet = to->GetProperties();
    // Held to 0..1 so the blend never goes past either end: -0.5 gives the start values, 1.5 the
    // end values.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    ReceiverOf<Material>(self).GetWritableProperties().Lerp(fromSheet, toSheet, t);
}

int32_t Material_get_passCount(MonoObject* self) { return ReceiverOf<Material>(self).GetPassCount(); }

// Returns 1 when the pass was applied and produced channels; a bad index, a refused soft
// vegetation pass or missing channels all give 0.
uint8_t Material_SetPass(MonoObject* self, int32_t pass) { return MaterialBindingSetPass(ReceiverOf<Material>(self), pass); }

// Reads the queue in effect, while the setter below stores a custom one; the two need not be the
// same number.
int32_t Material_get_renderQueue(MonoObject* self) { return ReceiverOf<Material>(self).GetActualRenderQueue(); }
void Material_set_renderQueue(MonoObject* self, int32_t value) { ReceiverOf<Material>(self).SetCustomRenderQueue(value); }

// Materials are no longer made from shader text: the material uses the error shader.
void Material_Internal_CreateWithString(MonoObject* mono, MonoString*)
{
    // Logged and not raised, so the script's constructor still completes with a material it can
    // use.
    ErrorString("Trying to create a material from string - this is no longer supported.");
    Shader* error = GetInternalErrorShader();
    // If even the error shader is missing, null is passed on and AttachMaterial leaves the managed
    // object without a native material.
    AttachMaterial(mono, error != nullptr ? Material::CreateMaterial(*error, 0) : nullptr);
}

void Material_Internal_CreateWithShader(MonoObject* mono, MonoObject* shader)
{
    Shader* native = NativeArgumentOf<Shader>(shader);
    // Checked before CreateMaterial, which takes a reference, so no native material is made for a
    // missing shader.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(shader);
    AttachMaterial(mono, Material::CreateMaterial(*native, 0));
}

void Material_Internal_CreateWithMaterial(MonoObject* mono, MonoObject* source)
{
    Material* native = NativeArgumentOf<Material>(source);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(source);
    // This overload takes a material as its source; the result is a separate native object
    // attached to the new wrapper, and the source keeps its own.
    AttachMaterial(mono, Material::CreateMaterial(*native, 0));
}

void Material_CopyPropertiesFromMaterial(MonoObject* self, MonoObject* source)
{
    Material* native = NativeArgumentOf<Material>(source);
    // Milder than the constructors: a missing source logs an error and leaves the receiver as it
    // was.
    if (native == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    ReceiverOf<Material>(self).CopyPropertiesFromMaterial(*native);
}

void Material_EnableKeyword(MonoObject* self, MonoString* keyword)
{
    const QorvaStr text = Utf8Of(keyword);
    ReceiverOf<Material>(self).EnableKeyword(text);
}

void Material_DisableKeyword(MonoObject* self, MonoString* keyword)
{
    const QorvaStr text = Utf8Of(keyword);
    ReceiverOf<Material>(self).DisableKeyword(text);
}

uint8_t Material_IsKeywordEnabled(MonoObject* self, MonoString* keyword)
{
    const QorvaStr text = Utf8Of(keyword);
    return ReceiverOf<Material>(self).IsKeywordEnabled(text.c_str());
}

MonoArray* Material_get_shaderKeywords(MonoObject* self)
{
    // Collected natively first, because the managed array needs its length when it is created.
    std::vector<QorvaStr> names;
    ReceiverOf<Material>(self).GetShaderKeywordNames(names);
    MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        GfxArraySetPointer(array, i, reinterpret_cast<MonoObject*>(scripting_string_new(names[i].c_str())));
    return array;
}

void Material_set_shaderKeywords(MonoObject* self, MonoArray* value)
{
    std::vector<QorvaStr> names;
    // A null array counts as empty, so assigning null hands an empty list to the material just as
    // an empty array does.
    const int64_t count = scripting_array_length_or_zero(value);
    for (int64_t i = 0; i < count; ++i)
        names.push_back(Utf8Of(static_cast<MonoString*>(scripting_array_get_pointer(value, size_t(i)))));
    // Set in one call after all the names have been read, so the material never holds half of the
    // new list.
    ReceiverOf<Material>(self).SetShaderKeywordNames(names);
}

int32_t Material_get_globalIlluminationFlags(MonoObject* self) { return static_cast<int32_t>(ReceiverOf<Material>(self).GetGlobalIlluminationFlags()); }

void Material_set_globalIlluminationFlags(MonoObject* self, int32_t value)
{
    // A plain cast with no check of the bits, so the managed flags must have the same values as
    // the native enum.
    ReceiverOf<Material>(self).SetGlobalIlluminationFlags(static_cast<MaterialGlobalIlluminationFlags>(value));
}
}  // extern "C"
