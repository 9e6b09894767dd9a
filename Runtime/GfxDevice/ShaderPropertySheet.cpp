#include "GfxDevice/ShaderPropertySheet.h"

#include <cstring>

namespace
{
const int kFloatsPerElement[3] = {1, 4, 16};
TextureID gDefaultTextures[8];
}  // namespace

const ShaderPropertySheet::Entry* ShaderPropertySheet::FindEntry(ShaderPropertyKind kind, int nameId) const
{
    for (const Entry& entry : m_Entries)
        if (entry.kind == kind && entry.nameId == nameId)
            return &entry;
    return nullptr;
}

void ShaderPropertySheet::SetArray(ShaderPropertyKind kind, int nameId, const float* values, int count)
{
    const int floats = kFloatsPerElement[kind] * count;
    for (Entry& entry : m_Entries)
    {
        if (entry.kind == kind && entry.nameId == nameId && entry.count == count)
        {
            std::memcpy(&m_Floats[entry.offset], values, floats * sizeof(float));
            return;
        }
    }
    const uint32_t offset = static_cast<uint32_t>(m_Floats.size());
    m_Floats.insert(m_Floats.end(), values, values + floats);
    m_Entries.push_back(Entry{nameId, kind, count, offset});
}

void ShaderPropertySheet::SetTexture(int nameId, TextureID texture, TextureDimension dim)
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.kind == kShaderPropTexture && entry.nameId == nameId)
        {
            m_Textures[entry.offset] = ShaderPropertyTexture{texture, dim};
            return;
        }
    }
    m_Entries.push_back(Entry{nameId, kShaderPropTexture, 1, static_cast<uint32_t>(m_Textures.size())});
    m_Textures.push_back(ShaderPropertyTexture{texture, dim});
}

void ShaderPropertySheet::SetBuffer(int nameId, uint32_t buffer)
{
    for (const Entry& entry : m_Entries)
    {
        if (entry.kind == kShaderPropBuffer && entry.nameId == nameId)
        {
            m_Buffers[entry.offset] = buffer;
            return;
        }
    }
    m_Entries.push_back(Entry{nameId, kShaderPropBuffer, 1, static_cast<uint32_t>(m_Buffers.size())});
    m_Buffers.push_back(buffer);
}

const float* ShaderPropertySheet::FindValues(ShaderPropertyKind kind, int nameId, int* outCount) const
{
    const Entry* entry = FindEntry(kind, nameId);
    if (entry == nullptr)
        return nullptr;
    if (outCount)
        *outCount = entry->count;
    return &m_Floats[entry->offset];
}

const ShaderPropertyTexture* ShaderPropertySheet::FindTexture(int nameId) const
{
    const Entry* entry = FindEntry(kShaderPropTexture, nameId);
    return entry ? &m_Textures[entry->offset] : nullptr;
}

bool ShaderPropertySheet::FindBuffer(int nameId, uint32_t* outBuffer) const
{
    const Entry* entry = FindEntry(kShaderPropBuffer, nameId);
    if (entry == nullptr)
        return false;
    *outBuffer = m_Buffers[entry->offset];
    return true;
}

void SetDefaultTextureForDimension(TextureDimension dim, TextureID texture)
{
    if (dim >= 0 && dim < 8)
        gDefaultTextures[dim] = texture;
}

TextureID GetDefaultTextureForDimension(TextureDimension dim)
{
    return dim >= 0 && dim < 8 ? gDefaultTextures[dim] : 0;
}
