/*
 * Keeps property values in three pools (floats, textures, buffers) with a list of entries that say
 * which kind and name id sits at which offset of which pool. Setters search the entries first,
 * overwrite in place on a match and otherwise append to both the pool and the list, so offsets
 * already handed out stay right. The finders go through the same entries and return pointers into
 * the pools or copies from them. Flatten writes the counts and then the four arrays;
 * InitFromFlattened must take them back in that same order and checks each entry against its pool.
 */
#include "Shaders/ShaderPropertySheet.h"

#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Memory/MemoryManager.h"

#include <cstring>

namespace
{
// Indexed by ShaderPropertyKind, so the order must follow float, vector, matrix. The texture and
// buffer kinds have no slot here and must not be used as an index.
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
        // The count must match as well, because the new values are written over the old ones and
        // have to fill exactly the same floats.
        if (entry.kind == kind && entry.nameId == nameId && entry.count == count)
        {
            std::memcpy(&m_Floats[entry.offset], values, floats * sizeof(float));
            return;
        }
    }
    // Taken before the insert, so it names the first new float: with 5 floats stored, an array of
    // 2 vectors gets offset 5 and the pool grows to 13.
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
    // Points into m_Floats, so a later call that appends values can reallocate the pool and leave
    // the pointer dangling.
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

namespace
{
struct FlatHeader
{
    uint32_t entries;
    uint32_t floats;
    uint32_t textures;
    uint32_t buffers;
};

template <class T>
void Append(dynamic_array<uint8_t>& out, const T* data, size_t count)
{
    // Copies the objects' memory as it lies, so T must be trivially copyable and the reader must
    // share its struct layout and byte order.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + count * sizeof(T));
}
}  // namespace

void ShaderPropertySheet::Flatten(dynamic_array<uint8_t>& out) const
{
    const FlatHeader header = {uint32_t(m_Entries.size()), uint32_t(m_Floats.size()), uint32_t(m_Textures.size()),
                               uint32_t(m_Buffers.size())};
    out.clear();
    Append(out, &header, 1);
    Append(out, m_Entries.data(), m_Entries.size());
    Append(out, m_Floats.data(), m_Floats.size());
    Append(out, m_Textures.data(), m_Textures.size());
    Append(out, m_Buffers.data(), m_Buffers.size());
}

bool ShaderPropertySheet::InitFromFlattened(const void* data, uint64_t size)
{
    FlatHeader header;
    if (data == nullptr || size < sizeof(header))
        return false;
    std::memcpy(&header, data, sizeof(header));
    // Summed in 64 bits so that large 32-bit counts cannot wrap to a small total. It is checked
    // before any resize, which bounds the allocations by the block's real size. Bytes beyond the
    // total are accepted and ignored.
    const uint64_t needed = sizeof(header) + uint64_t(header.entries) * sizeof(Entry) + uint64_t(header.floats) * 4 +
                            uint64_t(header.textures) * sizeof(ShaderPropertyTexture) + uint64_t(header.buffers) * 4;
    if (needed > size)
        return false;
    const uint8_t* cursor = static_cast<const uint8_t*>(data) + sizeof(header);
    // Each call moves the shared cursor on, so the calls below must keep Flatten's order. Copying
    // with memcpy lets the block start at any alignment.
    auto take = [&](auto& vector, uint32_t count) {
        typedef typename std::decay<decltype(vector)>::type::value_type T;
        vector.resize(count);
        if (count)
            std::memcpy(vector.data(), cursor, count * sizeof(T));
        cursor += count * sizeof(T);
    };
    take(m_Entries, header.entries);
    take(m_Floats, header.floats);
    take(m_Textures, header.textures);
    take(m_Buffers, header.buffers);
    for (const Entry& entry : m_Entries)
    {
        // Both figures count pool elements, not bytes: a vector array of 3 at offset 4 spans 12
        // floats and needs a pool of at least 16. A bad entry empties the sheet, whereas the
        // earlier returns leave it as it was.
        const uint64_t limit = entry.kind <= kShaderPropMatrix ? m_Floats.size()
                               : entry.kind == kShaderPropTexture ? m_Textures.size() : m_Buffers.size();
        const uint64_t span = entry.kind <= kShaderPropMatrix ? uint64_t(kFloatsPerElement[entry.kind]) * entry.count : 1;
        if (entry.kind > kShaderPropBuffer || entry.count < 0 || entry.offset + span > limit)
        {
            *this = ShaderPropertySheet();
            return false;
        }
    }
    return true;
}

uint32_t ShaderPropertySheet::ComputeLayoutHash() const
{
    // Offsets are left out, but the entries' order counts: the same properties first set in
    // another order give another hash.
    dynamic_array<int32_t> layout(kMemTempAlloc);
    for (const Entry& entry : m_Entries)
    {
        layout.push_back(entry.nameId);
        layout.push_back(entry.kind);
        layout.push_back(entry.count);
    }
    return MurmurHash2A(layout.data(), static_cast<int>(layout.size() * sizeof(int32_t)), 0x9747b28cu);
}

// An existing array is returned with its values kept; only a new one starts at zero. Write through
// the pointer before the next append to the sheet, which may move the floats.
float* ShaderPropertySheet::GetWritableArray(ShaderPropertyKind kind, int nameId, int count)
{
    for (const Entry& entry : m_Entries)
        if (entry.kind == kind && entry.nameId == nameId && entry.count == count)
            return &m_Floats[entry.offset];
    const uint32_t offset = static_cast<uint32_t>(m_Floats.size());
    m_Floats.resize(m_Floats.size() + size_t(kFloatsPerElement[kind]) * count, 0.0f);
    m_Entries.push_back(Entry{nameId, kind, count, offset});
    return &m_Floats[offset];
}
