// The property, keyword, tag and queue interface of Material. Every property setter writes the
// saved form when the value has one and the name is saved, then the live sheet through one common
// sequence (build, unshare, empty the state cache, set, mark the hashes).

#include "Shaders/Materials/Material.h"

#include "Foundation/Log/Log.h"
#include "Shaders/Tinctor/ShaderTags.h"

// The common path of the live setters. The order matters: the sheet is built before the step so
// the new value lands on a complete one, unsharing precedes every write so other holders don't see
// the change, and the hashes are checked last, once the value is in place. The step runs at once,
// so lambdas may capture the caller's locals by reference.
template<class SheetStep>
void Material::ChangeLiveProperty(Tinctor::FastPropertyName name, SheetStep step)
{
    EnsurePropertiesExist();
    EnsureSharedData();
    UnshareMaterialData();
    sharedData->ClearStateCache();
    step(sharedData->properties);
    UpdateHashesOnPropertyChange(name);
}

namespace
{
// Returns true for 0 to 3. Otherwise it logs the calling function's name and returns false, and
// the setter then leaves both saved and live values untouched; component 4 is the first one
// refused above the range.
bool ComponentInRange(int component, const char* function)
{
    if (component >= 0 && component <= 3)
        return true;
    char text[128];
    std::snprintf(text, sizeof(text), "%s: component %d is outside 0 to 3", function, component);
    ErrorString(static_cast<const char*>(text));
    return false;
}

// Maps a component to the order x scale, y scale, x offset, y offset. The default case serves 3,
// so the index must have passed ComponentInRange.
float& TexEnvComponent(QorvaTexEnv& env, int component)
{
    switch (component)
    {
        case 0: return env.m_Scale.x;
        case 1: return env.m_Scale.y;
        case 2: return env.m_Offset.x;
        default: return env.m_Offset.y;
    }
}
}  // namespace

void Material::SetColor(Tinctor::FastPropertyName name, const ColorRGBAf& color)
{
    auto saved = m_SavedProperties.m_Colors.find(name);
    // Only an existing saved entry is updated; the setter never adds one. A colour under an
    // unsaved name therefore lives on the live sheet alone, and ComputeCRC doesn't see it.
    if (saved != m_SavedProperties.m_Colors.end())
        saved->second = color;
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetVector(name, Vector4f(color.r, color.g, color.b, color.a)); });
}

void Material::SetColorIndexed(Tinctor::FastPropertyName name, int component, float value)
{
    if (!ComponentInRange(component, "Material.SetColorIndexed"))
        return;
    auto saved = m_SavedProperties.m_Colors.find(name);
    // Indexes from r, relying on r, g, b and a lying next to each other as floats: component 2
    // writes b.
    if (saved != m_SavedProperties.m_Colors.end())
        (&saved->second.r)[component] = value;
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) {
        sheet.SetVectorComponent(name, component, value, ColorRGBAf(0, 0, 0, 0));
    });
}

void Material::SetFloat(Tinctor::FastPropertyName name, float value)
{
    auto saved = m_SavedProperties.m_Floats.find(name);
    if (saved != m_SavedProperties.m_Floats.end())
        saved->second = value;
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetFloat(name, value); });
}

// The saved form has no map for matrices, arrays or compute buffers, so these setters change the
// live sheet only.
void Material::SetMatrix(Tinctor::FastPropertyName name, const Matrix4x4f& matrix)
{
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetMatrix(name, matrix); });
}

void Material::SetFloatArray(Tinctor::FastPropertyName name, const float* values, int count)
{
    // The 4 is the size of one element in bytes; the vector and matrix versions pass 16 and 64, so
    // three matrices span 192 bytes.
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetArray(name, kShaderPropFloat, values, 4, count); });
}

void Material::SetVectorArray(Tinctor::FastPropertyName name, const Vector4f* values, int count)
{
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetArray(name, kShaderPropVector, values, 16, count); });
}

void Material::SetColorArray(Tinctor::FastPropertyName name, const ColorRGBAf* values, int count)
{
    // The cast depends on ColorRGBAf and Vector4f both being four floats in the same order; a
    // change to either layout breaks it.
    SetVectorArray(name, reinterpret_cast<const Vector4f*>(values), count);
}

void Material::SetMatrixArray(Tinctor::FastPropertyName name, const Matrix4x4f* values, int count)
{
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetArray(name, kShaderPropMatrix, values, 64, count); });
}

// Repeats the steps of ChangeLiveProperty behind a check for a runtime shader. Without one, only
// the saved reference changes. Scale and offset are left as they were.
void Material::SetTexture(Tinctor::FastPropertyName name, Texture* texture)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        saved->second.m_Texture = PPtr<Texture>(texture);
    Shader* shader = m_Shader.Dereference();
    if (shader && shader->GetRuntimeShader())
    {
        EnsurePropertiesExist();
        EnsureSharedData();
        UnshareMaterialData();
        sharedData->ClearStateCache();
        SetSheetTexture(sharedData->properties, name, texture);
    }
    // Can run even when the live sheet was skipped, as it returns by itself when there is no
    // shader or no built block.
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffset(Tinctor::FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
    {
        saved->second.m_Scale = scale;
        saved->second.m_Offset = offset;
    }
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetTextureScaleAndOffset(name, scale, offset); });
}

// Changes one of the four scale and offset numbers in both forms; component 3 sets the y offset
// and leaves the other three.
void Material::SetTextureScaleAndOffsetIndexed(Tinctor::FastPropertyName name, int component, float value)
{
    if (!ComponentInRange(component, "Material.SetTextureScaleAndOffsetIndexed"))
        return;
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        TexEnvComponent(saved->second, component) = value;
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetTextureScaleAndOffsetComponent(name, component, value); });
}

void Material::SetComputeBuffer(Tinctor::FastPropertyName name, ComputeBufferID buffer)
{
    ChangeLiveProperty(name, [&](ShaderPropertySheet& sheet) { sheet.SetComputeBuffer(name, buffer); });
}

// ---- Getters ----

ColorRGBAf Material::GetColor(Tinctor::FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindProperty(name, kShaderPropVector);
    // A name that is absent, or present with another type, reads as transparent black. A caller
    // who must tell that from a stored zero should ask HasProperty.
    return index >= 0 ? sheet.GetVector(index) : ColorRGBAf(0, 0, 0, 0);
}

float Material::GetFloat(Tinctor::FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindProperty(name, kShaderPropFloat);
    return index >= 0 ? sheet.GetFloat(index) : 0.0f;
}

const Matrix4x4f& Material::GetMatrix(Tinctor::FastPropertyName name)
{
    // A static, so the reference returned for a missing name stays valid. For a name that is
    // found, the reference may point into the sheet, so copy the matrix before changing the
    // material.
    static const Matrix4x4f kIdentity = Matrix4x4f::identity;
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindProperty(name, kShaderPropMatrix);
    return index >= 0 ? sheet.GetMatrix(index) : kIdentity;
}

// Answers from the saved map, not the sheet, which is given a texture's id and measurements rather
// than the object. A name with no saved entry gives null, even if the live sheet has a texture
// bound under it.
Texture* Material::GetTexture(Tinctor::FastPropertyName name)
{
    EnsurePropertiesExist();
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    return saved != m_SavedProperties.m_TexEnvs.end() ? saved->second.m_Texture.Dereference() : nullptr;
}

// Looks at the live sheet first and the saved entry second, and falls back to scale 1, 1 and
// offset 0, 0, which leaves coordinates unchanged.
Vector4f Material::GetTextureScaleAndOffset(Tinctor::FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindProperty(name, kShaderPropTexture);
    if (index >= 0)
    {
        const TexturePropertySlot& slot = sheet.GetTextureSlot(index);
        if (slot.stIndex < 0)
            return Vector4f(1, 1, 0, 0);
        // stIndex counts from the start of the vector range, not of the sheet: with vectors
        // starting at 4, an stIndex of 2 reads entry 6. A negative stIndex means no scale and
        // offset are stored, hence the check before this.
        const ColorRGBAf st = sheet.GetVector(sheet.GetRangeStart(kShaderPropVector) + slot.stIndex);
        return Vector4f(st.r, st.g, st.b, st.a);
    }
    auto saved = m_SavedProperties.m_TexEnvs.find(name);
    if (saved != m_SavedProperties.m_TexEnvs.end())
        return Vector4f(saved->second.m_Scale.x, saved->second.m_Scale.y, saved->second.m_Offset.x, saved->second.m_Offset.y);
    return Vector4f(1, 1, 0, 0);
}

bool Material::HasProperty(Tinctor::FastPropertyName name) { return GetProperties().HasProperty(name); }

// ---- Keywords ----

void Material::EnableKeyword(const QorvaStr& name)
{
    EnsureSharedData();
    UnshareMaterialData();
    const ShaderKeyword k = GetOrCreateShaderKeyword(name.c_str());
    // Enabling a keyword that is already on stops here, so the hashes stay valid and the keyword
    // string isn't rebuilt.
    if (sharedData->keywords.IsEnabled(k))
        return;
    sharedData->keywords.Enable(k);
    DidModifyShaderKeywordSet();
}

void Material::DisableKeyword(const QorvaStr& name)
{
    EnsureSharedData();
    UnshareMaterialData();
    const ShaderKeyword k = GetOrCreateShaderKeyword(name.c_str());
    if (!sharedData->keywords.IsEnabled(k))
        return;
    sharedData->keywords.Disable(k);
    DidModifyShaderKeywordSet();
}

bool Material::IsKeywordEnabled(const char* name) const
{
    const ShaderKeyword k = GetOrCreateShaderKeyword(name);
    return sharedData && sharedData->keywords.IsEnabled(k);
}

// Replaces the whole set rather than adding to it, so keywords missing from the new set are turned
// off. An equal set changes nothing.
void Material::SetShaderKeywords(const ShaderKeywordSet& set)
{
    EnsureSharedData();
    UnshareMaterialData();
    if (sharedData->keywords == set)
        return;
    sharedData->keywords = set;
    DidModifyShaderKeywordSet();
}

void Material::SetShaderKeywords(const QorvaStr& names) { SetShaderKeywords(ShaderKeywordSetFromNames(names.c_str())); }

void Material::SetShaderKeywordNames(const std::vector<QorvaStr>& names)
{
    // The names are joined into one string and parsed back, so a list and a string go through the
    // same parsing.
    SetShaderKeywords(ShaderKeywordSetFromNames(ShaderKeywordNamesToString(names).c_str()));
}

void Material::GetShaderKeywordNames(std::vector<QorvaStr>& out) const
{
    out.clear();
    if (sharedData)
        ShaderKeywordSetToNames(sharedData->keywords, out);
}

ShaderKeywordSet Material::GetShaderKeywordSet() const { return sharedData ? sharedData->keywords : ShaderKeywordSet(); }

// Must follow every change to the block's keywords. It keeps the saved string equal to the live
// set and marks the hashes dirty, because the shadow caster hash takes the keywords in. The block
// must already exist.
void Material::DidModifyShaderKeywordSet()
{
    m_ShaderKeywords = ShaderKeywordSetToString(sharedData->keywords);
    UnshareMaterialData();
    sharedData->flags |= SharedMaterialData::kHashesDirty;
}

// ---- Tags ----

void Material::SetOverrideTag(int nameId, int valueId)
{
    EnsureSharedData();
    UnshareMaterialData();
    sharedData->SetOverrideTag(nameId, valueId);
}

void Material::SetOverrideTag(const QorvaStr& tag, const QorvaStr& value)
{
    const int nameId = GetShaderTagID(tag.c_str());
    // An empty value becomes -1, which GetTag reads as no override, so setting an empty string
    // brings the shader's own tag back.
    const int valueId = value.empty() ? -1 : GetShaderTagID(value.c_str());
    SetOverrideTag(nameId, valueId);
}

int Material::GetOverrideTag(int nameId) const { return sharedData ? sharedData->GetOverrideTag(nameId) : -1; }

// An override wins whatever activeSubShaderOnly says; that flag only narrows the search in the
// shader. The result is -1 when neither has the tag.
int Material::GetTag(int nameId, bool activeSubShaderOnly) const
{
    const int overridden = GetOverrideTag(nameId);
    if (overridden >= 0)
        return overridden;
    Shader* shader = m_Shader.Dereference();
    if (shader && shader->GetRuntimeShader())
        return shader->GetRuntimeShader()->GetTag(nameId, activeSubShaderOnly);
    return -1;
}

QorvaStr Material::GetTag(const QorvaStr& tag, bool activeSubShaderOnly, const QorvaStr& defaultValue) const
{
    const int value = GetTag(GetShaderTagID(tag.c_str()), activeSubShaderOnly);
    return value == -1 ? defaultValue : GetShaderTagName(value);
}

// ---- Queue and passes ----

int Material::GetActualRenderQueue() const
{
    // Zero counts as a custom queue; only a negative value defers to the shader. A custom 0 gives
    // 0, while -1 gives the shader's queue, or 2000 when there is no runtime shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    Tinctor::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    return runtime ? runtime->queue : 2000;
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    Tinctor::RuntimeShader* runtime = shader ? shader->GetRuntimeShader() : nullptr;
    if (!runtime || runtime->subShaders.empty())
        return 0;
    // Counts the passes of the active subshader only; an active index outside the list gives 0
    // rather than a bad access.
    const int active = runtime->activeSubShader;
    if (active < 0 || active >= static_cast<int>(runtime->subShaders.size()))
        return 0;
    return static_cast<int>(runtime->subShaders[active]->passes.size());
}
