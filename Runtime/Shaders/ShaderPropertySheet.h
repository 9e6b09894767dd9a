#pragma once

// A set of shader property values by property id: floats, vectors, matrices (each possibly an
// array), textures and buffers. The per-draw and global values that GPU program parameters are
// filled from.

#include "Foundation/Memory/StlAllocator.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Shaders/ShaderDeviceTypes.h"

#include <vector>

enum ShaderPropertyKind
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4
};

struct ShaderPropertyTexture
{
    TextureID textureID;
    TextureDimension dim;
};

class ShaderPropertySheet
{
public:
    void SetFloat(int nameId, float value) { SetArray(kShaderPropFloat, nameId, &value, 1); }
    void SetVector(int nameId, const float value[4]) { SetArray(kShaderPropVector, nameId, value, 1); }
    void SetMatrix(int nameId, const float value[16]) { SetArray(kShaderPropMatrix, nameId, value, 1); }
    // count elements of 1, 4 or 16 floats.
    void SetArray(ShaderPropertyKind kind, int nameId, const float* values, int count);
    void SetTexture(int nameId, TextureID texture, TextureDimension dim);
    void SetBuffer(int nameId, uint32_t buffer);

    // The values of a float, vector or matrix property and their element count; null when absent.
    const float* FindValues(ShaderPropertyKind kind, int nameId, int* outCount) const;
    // The values of an array property of count elements, made (zeroed) when absent.
    float* GetWritableArray(ShaderPropertyKind kind, int nameId, int count);
    const ShaderPropertyTexture* FindTexture(int nameId) const;
    bool FindBuffer(int nameId, uint32_t* outBuffer) const;
    bool IsEmpty() const { return m_Entries.empty(); }

    // One contiguous block holding the whole sheet, and the sheet read back from such a block
    // (false for a block that is too short or inconsistent).
    void Flatten(dynamic_array<uint8_t>& out) const;
    bool InitFromFlattened(const void* data, uint64_t size);

    // The hash of the property names, kinds and element counts, without the values: sheets with
    // the same layout hold their values at the same places.
    uint32_t ComputeLayoutHash() const;
    // Bytes of the float, vector and matrix values.
    uint32_t GetValuesByteSize() const { return static_cast<uint32_t>(m_Floats.size() * sizeof(float)); }
    bool HasTexturesOrBuffers() const { return !m_Textures.empty() || !m_Buffers.empty(); }
    // Visits every float, vector and matrix property: fn(nameId, kind, elementCount).
    template <class Fn>
    void ForEachValueProperty(Fn fn) const
    {
        for (const Entry& entry : m_Entries)
            if (entry.kind <= kShaderPropMatrix)
                fn(entry.nameId, entry.kind, entry.count);
    }

private:
    struct Entry
    {
        int nameId;
        ShaderPropertyKind kind;
        int count;
        uint32_t offset;  // into m_Floats, or the texture/buffer value index
    };
    const Entry* FindEntry(ShaderPropertyKind kind, int nameId) const;

    std::vector<Entry, stl_allocator<Entry, kMemShader>> m_Entries;
    std::vector<float, stl_allocator<float, kMemShader>> m_Floats;
    std::vector<ShaderPropertyTexture, stl_allocator<ShaderPropertyTexture, kMemShader>> m_Textures;
    std::vector<uint32_t, stl_allocator<uint32_t, kMemShader>> m_Buffers;
};

// The built-in default texture of each dimension, bound for textures that are found nowhere
// (0 until the texture code registers its defaults).
void SetDefaultTextureForDimension(TextureDimension dim, TextureID texture);
TextureID GetDefaultTextureForDimension(TextureDimension dim);
