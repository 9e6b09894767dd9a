/*
 * Moves property values between a material's saved maps and the live sheet used for rendering, and
 * puts the saved maps in order for writing. Going to the live sheet, saved values only replace
 * properties it already has, so it must be filled with the shader's defaults first. Going the
 * other way, values only fill gaps, so a saved value is never overwritten. Textures reach the live
 * sheet through one shared function, which turns the object into binding data.
 */
#include "Shaders/Materials/QorvaPropertySheet.h"

#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Formats/ImageConversion.h"

#include <cstring>

void SetSheetTexture(ShaderPropertySheet& sheet, Tinctor::FastPropertyName name, Texture* texture)
{
    if (texture == nullptr)
    {
        // A null info makes the property bind no texture, so an earlier binding doesn't stay
        // behind.
        sheet.SetTextureFromInfo(name, nullptr);
        return;
    }
    TextureBindingInfo info;
    info.textureID = texture->GetTextureID();
    info.dim = texture->GetDimension();
    info.texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), static_cast<float>(texture->GetGPUWidth()),
                              static_cast<float>(texture->GetGPUHeight()));
    info.decodeValues = GetTextureDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace() != 0);
    if (info.textureID == 0)
    {
        // A texture that has no device texture binds as none.
        sheet.SetTextureFromInfo(name, nullptr);
        return;
    }
    sheet.SetTextureFromInfo(name, &info);
}

// The comparison is by bytes, so capitals sort before small letters: "_Zoom" comes before
// "_alpha".
bool ComparePropertyNames(Tinctor::FastPropertyName a, Tinctor::FastPropertyName b)
{
    return std::strcmp(a.GetName(), b.GetName()) < 0;
}

void QorvaPropertySheet::ApplyToLiveSheet(ShaderPropertySheet& live) const
{
    for (const auto& entry : m_Floats)
        if (live.FindProperty(entry.first, kShaderPropFloat) >= 0)
            live.SetFloat(entry.first, entry.second);
    for (const auto& entry : m_Colors)
        if (live.FindProperty(entry.first, kShaderPropVector) >= 0)
        {
            const ColorRGBAf& c = entry.second;
            live.SetVector(entry.first, Vector4f(c.r, c.g, c.b, c.a));
        }
    for (const auto& entry : m_TexEnvs)
        if (live.FindProperty(entry.first, kShaderPropTexture) >= 0)
        {
            SetSheetTexture(live, entry.first, entry.second.m_Texture.Dereference());
            // Set separately because SetSheetTexture doesn't touch scale and offset.
            live.SetTextureScaleAndOffset(entry.first, entry.second.m_Scale, entry.second.m_Offset);
        }
}

bool QorvaPropertySheet::AddMissingFromSheet(const ShaderPropertySheet& sheet)
{
    bool added = false;
    for (int i = sheet.GetRangeStart(kShaderPropFloat); i < sheet.GetRangeEnd(kShaderPropFloat); ++i)
    {
        Tinctor::FastPropertyName name;
        name.index = sheet.GetNameID(i);
        // insert leaves an existing key alone and reports false, so added turns true only for a
        // new name.
        added |= m_Floats.insert(std::make_pair(name, sheet.GetFloat(i))).second;
    }
    for (int i = sheet.GetRangeStart(kShaderPropVector); i < sheet.GetRangeEnd(kShaderPropVector); ++i)
    {
        // Vectors flagged as companions are not colours of their own and must not be saved as
        // such.
        if (sheet.GetDescriptor(i) & static_cast<uint32_t>(kShaderPropDescCompanion))
            continue;
        Tinctor::FastPropertyName name;
        name.index = sheet.GetNameID(i);
        added |= m_Colors.insert(std::make_pair(name, sheet.GetVector(i))).second;
    }
    for (int i = sheet.GetRangeStart(kShaderPropTexture); i < sheet.GetRangeEnd(kShaderPropTexture); ++i)
    {
        Tinctor::FastPropertyName name;
        name.index = sheet.GetNameID(i);
        if (m_TexEnvs.count(name))
            continue;
        // The new entry takes scale and offset from the sheet, or keeps 1, 1 and 0, 0 when there
        // are none. Its texture reference stays empty.
        QorvaTexEnv env;
        const TexturePropertySlot& slot = sheet.GetTextureSlot(i);
        if (slot.stIndex >= 0)
        {
            const ColorRGBAf st = sheet.GetVector(sheet.GetRangeStart(kShaderPropVector) + slot.stIndex);
            env.m_Scale = Vector2f(st.r, st.g);
            env.m_Offset = Vector2f(st.b, st.a);
        }
        m_TexEnvs.insert(std::make_pair(name, env));
        added = true;
    }
    return added;
}

void QorvaPropertySheet::AddMissingFrom(const QorvaPropertySheet& other)
{
    // Where both sheets hold a name, this one's value stays: 0.5 here and 0.8 in the other leaves
    // 0.5.
    for (const auto& entry : other.m_Floats)
        m_Floats.insert(entry);
    for (const auto& entry : other.m_Colors)
        m_Colors.insert(entry);
    for (const auto& entry : other.m_TexEnvs)
        m_TexEnvs.insert(entry);
}

namespace
{
template<class Record, class Map>
void SortedList(const Map& map, std::vector<Record>& out)
{
    out.clear();
    out.reserve(map.size());
    for (const auto& entry : map)
        out.push_back(Record{entry.first, entry.second});
    // The maps are keyed by name id, whose order can differ between runs; sorting by text gives a
    // stable written order.
    std::sort(out.begin(), out.end(), [](const Record& a, const Record& b) { return ComparePropertyNames(a.name, b.name); });
}
}  // namespace

void QorvaPropertySheet::GetSortedTexEnvs(std::vector<SavedTexEnvRecord>& out) const { SortedList(m_TexEnvs, out); }
void QorvaPropertySheet::GetSortedFloats(std::vector<SavedFloatRecord>& out) const { SortedList(m_Floats, out); }
void QorvaPropertySheet::GetSortedColors(std::vector<SavedColorRecord>& out) const { SortedList(m_Colors, out); }
