#pragma once

// The live, flat store of shader property values by property id: three parallel arrays (name ids,
// descriptors, one byte block of values) grouped into five type ranges (floats, vectors, matrices,
// textures, compute buffers). It can be flattened into one block and attached to such a block
// without copying; the first write to an attached sheet copies the arrays out, so the block is
// never changed. Colour values arrive in gamma space and are stored linear in a linear project.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Math/Matrix4x4.h"
#include "Math/Vector2.h"
#include "Math/Vector4.h"
#include "GfxDevice/ShaderDeviceTypes.h"
#include "GfxDevice/ShaderKeywords.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <atomic>
#include <cstdint>

enum ShaderPropertyType
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropTypeCount = 5
};
typedef ShaderPropertyType ShaderPropertyKind;

enum
{
    kShaderPropFlagColor = 1 << 0,   // the value is a colour given in gamma space
    kShaderPropFlagAppend = 1 << 1,  // add without looking the name up (the caller knows it is absent)

    kShaderPropDescOffsetMask = 0xFFFFF,
    kShaderPropDescArrayShift = 20,
    kShaderPropDescArrayMask = 0x3FF,
    kShaderPropDescColor = 1 << 30,
    kShaderPropDescCompanion = (int)(1u << 31),

    kShaderPropMaxArraySize = 1023,
    kShaderPropMaxDataBytes = 1 << 20  // value offsets have 20 bits
};

// The 28-byte value of a texture property. Companion indices are relative to the vector range.
struct TexturePropertySlot
{
    TextureID textureID = 0;
    TextureDimension dim = 0;          // of the bound texture
    TextureDimension expectedDim = 6;  // what the shader declared; 6 accepts any
    int defaultName = -1;              // built-in texture declared as default
    int stIndex = -1;
    int texelSizeIndex = -1;
    int hdrIndex = -1;
};
static_assert(sizeof(TexturePropertySlot) == 28, "texture slots are 28 bytes");
typedef TexturePropertySlot ShaderPropertyTexture;

// What the shader declares for a texture property.
struct TexturePropertyDefault
{
    TextureDimension expectedDim = 6;
    int defaultName = -1;
};

// A texture known to the render loops only by its id and sizes.
struct TextureBindingInfo
{
    TextureID textureID;
    TextureDimension dim;
    Vector4f texelSize;
    Vector4f decodeValues;
};

class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelIdentifier label = kMemShader);
    ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& other);
    ShaderPropertySheet(const ShaderPropertySheet& other) : ShaderPropertySheet(other.m_Label, other) {}
    ShaderPropertySheet& operator=(const ShaderPropertySheet& other)
    {
        CopyFrom(other);
        return *this;
    }
    virtual ~ShaderPropertySheet() {}

    // Reference count (starts at 1). Release deletes the sheet (label "Shader") at 0.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    void CopyFrom(const ShaderPropertySheet& other);
    void Clear(bool keepMemory);
    void ReserveProperties(int count);
    void ReserveData(int bytes);

    int GetPropertyCount() const { return m_Start[kShaderPropTypeCount]; }
    bool IsEmpty() const { return GetPropertyCount() == 0; }
    int GetRangeStart(int type) const { return m_Start[type]; }
    int GetRangeEnd(int type) const { return m_Start[type + 1]; }
    int GetNameID(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descs[index]; }
    int GetArraySize(int index) const { return (m_Descs[index] >> kShaderPropDescArrayShift) & kShaderPropDescArrayMask; }
    uint32_t GetDataOffset(int index) const { return m_Descs[index] & kShaderPropDescOffsetMask; }
    const uint8_t* GetValueData(int index) const { return m_Data.data() + GetDataOffset(index); }
    int GetDataSize() const { return static_cast<int>(m_Data.size()); }

    int FindProperty(Tinctor::FastPropertyName name, ShaderPropertyType type) const
    {
        for (int i = m_Start[type], end = m_Start[type + 1]; i < end; ++i)
            if (m_Names[i] == name.index)
                return i;
        return -1;
    }
    bool HasProperty(Tinctor::FastPropertyName name) const;

    // Stored values; colours read back in gamma space.
    float GetFloat(int index) const;
    ColorRGBAf GetVector(int index) const;
    const Matrix4x4f& GetMatrix(int index) const { return *reinterpret_cast<const Matrix4x4f*>(GetValueData(index)); }
    const TexturePropertySlot& GetTextureSlot(int index) const
    {
        return *reinterpret_cast<const TexturePropertySlot*>(GetValueData(index));
    }
    ComputeBufferID GetComputeBuffer(int index) const { return *reinterpret_cast<const ComputeBufferID*>(GetValueData(index)); }
    // false for a plain value; else out becomes a view of the array's values.
    bool GetFloatArray(int index, dynamic_array<float>& out) const;
    bool GetVectorArray(int index, dynamic_array<Vector4f>& out) const;
    bool GetMatrixArray(int index, dynamic_array<Matrix4x4f>& out) const;

    // Adds a property at the end of its range; the value bytes are left for the caller to write.
    // Returns the index, and the data offset through outOffset; -1 when the data block would reach
    // 1 MiB (offsets have 20 bits), with an error logged.
    int AddProperty(Tinctor::FastPropertyName name, ShaderPropertyType type, int dataBytes, int arraySize,
                    uint32_t descriptorFlags, uint32_t* outOffset = nullptr);

    void SetFloat(Tinctor::FastPropertyName name, float value, int flags = 0);
    void SetVector(Tinctor::FastPropertyName name, const Vector4f& value, int flags = 0);
    void SetVectorComponent(Tinctor::FastPropertyName name, int component, float value, const ColorRGBAf& defaultValue,
                            int flags = 0);
    void SetMatrix(Tinctor::FastPropertyName name, const Matrix4x4f& value, int flags = 0);
    void SetComputeBuffer(Tinctor::FastPropertyName name, ComputeBufferID buffer, int flags = 0);
    // count elements of elementSize bytes from source (zeros for a null source); -1 for count 0.
    int SetArray(Tinctor::FastPropertyName name, ShaderPropertyType type, const void* source, int elementSize, int count);
    void AddArrayProperty(Tinctor::FastPropertyName name, ShaderPropertyType type, int count);
    void Lerp(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t);

    // Texture properties; a slot is addressed by its data offset.
    uint32_t AddTextureProperty(Tinctor::FastPropertyName name, const TexturePropertyDefault* declaredDefault = nullptr);
    uint32_t GetOrAddTextureProperty(Tinctor::FastPropertyName name);
    void SetTextureProperty(Tinctor::FastPropertyName name, TextureID texture, TextureDimension dim);
    void SetTextureWithSize(Tinctor::FastPropertyName name, TextureID texture, int width, int height, float texelSizeX,
                            float texelSizeY);
    void SetTextureFromInfo(Tinctor::FastPropertyName name, const TextureBindingInfo* info);
    void SetTextureScaleAndOffset(Tinctor::FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleAndOffsetComponent(Tinctor::FastPropertyName name, int component, float value);
    void SetTextureSlot(Tinctor::FastPropertyName name, const TexturePropertySlot& slot);
    void CopyTextureFrom(Tinctor::FastPropertyName name, const ShaderPropertySheet& source);
    // The absolute index of a texture's "_ST", "_TexelSize" or "_HDR" vector, made when missing.
    int GetOrAddTextureCompanion(Tinctor::FastPropertyName textureName, int companion);
    enum { kCompanionST = 0, kCompanionTexelSize = 1, kCompanionHDR = 2 };

    void ComputeHash();
    // ComputeHash for a caller that knows the sheet's layout hash (ComputeLayoutHash of its
    // current names and descriptors, e.g. a layout it has just checked entry by entry): only the
    // value bytes are hashed, and only when the hash is first asked for (GetHash, Flatten, a copy)
    // or before the next write, so the result equals ComputeHash's at this call.
    void ComputeHashWithLayout(uint32_t layoutHash);
    uint32_t GetHash() const
    {
        if (m_HashOwed.load(std::memory_order_acquire))
            SettleOwedHash();
        return m_Hash.load(std::memory_order_relaxed);
    }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // A caller that keeps a sheet in one layout of its own, checked entry by entry, marks the sheet
    // with a tag of its own; any change of the layout (names, descriptors, ranges, data size)
    // drops the tag, so a sheet still carrying it has the layout that was checked.
    void SetCheckedLayout(const void* tag) { m_CheckedLayout = tag; }
    const void* GetCheckedLayout() const { return m_CheckedLayout; }
    // The value block for a caller that rewrites values in place and then calls ComputeHash or
    // ComputeHashWithLayout before anything asks for the hash: a hash still owed for the old
    // values is dropped (no one can see it any more), every other write settles it first.
    uint8_t* GetValuesForRewrite()
    {
        if (!m_Data.owns_data())
            MakeWritable();
        return m_Data.data();
    }

    uint32_t GetFlattenedSize() const { return static_cast<uint32_t>(m_Data.size() + 8 * GetPropertyCount() + 32); }
    void Flatten(void* block) const;
    void Flatten(dynamic_array<uint8_t>& out) const;
    // Attaches to a flattened block without copying (the block must outlive the view unless the
    // sheet is written). False, and the sheet left empty, for a block that is not consistent.
    bool InitFromFlattened(const void* block, uint64_t size);

    MemLabelIdentifier GetMemoryLabel() const { return m_Label; }

    // ---- The device layer's view: values by raw property id ----
    // The values of a float, vector or matrix property and their element count; null when absent.
    const float* FindValues(ShaderPropertyType type, int nameId, int* outCount) const;
    // The values of an array property of at least count elements, made (zeroed) when absent; null
    // when the property exists with fewer elements.
    float* GetWritableArray(ShaderPropertyType type, int nameId, int count);
    const TexturePropertySlot* FindTexture(int nameId) const;
    bool FindBuffer(int nameId, uint32_t* outBuffer) const;
    void SetFloat(int nameId, float value) { SetFloat(NameFromID(nameId), value); }
    void SetVector(int nameId, const float value[4]) { SetVector(NameFromID(nameId), Vector4f(value[0], value[1], value[2], value[3])); }
    void SetMatrix(int nameId, const float value[16]);
    void SetArray(ShaderPropertyType type, int nameId, const float* values, int count);
    void SetTexture(int nameId, TextureID texture, TextureDimension dim) { SetTextureProperty(NameFromID(nameId), texture, dim); }
    void SetBuffer(int nameId, uint32_t buffer) { SetComputeBuffer(NameFromID(nameId), buffer); }
    uint32_t ComputeLayoutHash() const;
    uint32_t GetValuesByteSize() const;
    bool HasTexturesOrBuffers() const { return m_Start[kShaderPropTexture] != m_Start[kShaderPropTypeCount]; }
    // Visits every float, vector and matrix property: fn(nameId, type, elementCount).
    template <class Fn>
    void ForEachValueProperty(Fn fn) const
    {
        for (int i = 0; i < m_Start[kShaderPropTexture]; ++i)
        {
            const int arraySize = GetArraySize(i);
            fn(m_Names[i], TypeOfIndex(i), arraySize == 0 ? 1 : arraySize);
        }
    }

protected:
    friend class PendingPropertySheet;
    static Tinctor::FastPropertyName NameFromID(int id)
    {
        Tinctor::FastPropertyName name;
        name.index = id;
        return name;
    }
    ShaderPropertyType TypeOfIndex(int index) const;
    uint8_t* WritableValue(int index) { return m_Data.data() + GetDataOffset(index); }
    // Owns the arrays before a write; an owed hash is computed first, over the values it was owed for.
    void MakeWritable();
    void SettleOwedHash() const;
    void LayoutChanged() { m_CheckedLayout = nullptr; }
    // Finds or adds a plain property of the type; -1 when it cannot be added.
    int GetOrAdd(Tinctor::FastPropertyName name, ShaderPropertyType type, int bytes, int flags, bool* outAdded = nullptr);
    TexturePropertySlot* SlotAt(uint32_t offset) { return reinterpret_cast<TexturePropertySlot*>(m_Data.data() + offset); }
    void StoreCompanion(Tinctor::FastPropertyName textureName, int companion, const Vector4f& value);
    void SetScaleAndOffset(uint32_t slot, Tinctor::FastPropertyName name, float sx, float sy, float ox, float oy);

    std::atomic<int32_t> m_RefCount;
    int32_t m_Start[kShaderPropTypeCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descs;
    dynamic_array<uint8_t> m_Data;
    // The hash may be owed (ComputeHashWithLayout): whichever reader asks first computes it; readers
    // on other threads may race to do so and store the same value.
    mutable std::atomic<uint32_t> m_Hash;
    mutable std::atomic<bool> m_HashOwed;
    uint32_t m_LayoutHash;
    const void* m_CheckedLayout;
    MemLabelIdentifier m_Label;
};

// Stores the texture and its dimension in the slot; logs an error when the dimension is not the
// one the slot expects (the texture is kept either way).
void SetTexturePropertyAndCheckDimension(TexturePropertySlot& slot, TextureID texture, TextureDimension dim,
                                         Tinctor::FastPropertyName name);

// The built-in default texture of each dimension, bound for textures that are found nowhere
// (0 until the texture code registers its defaults).
void SetDefaultTextureForDimension(TextureDimension dim, TextureID texture);
TextureID GetDefaultTextureForDimension(TextureDimension dim);

// The state handed down through camera rendering and pass application.
struct ShaderPassContext
{
    uint64_t reserved = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties;
    uint8_t usePassStencilState = 1;
    uint8_t jobifiedRendering = 0;

    explicit ShaderPassContext(MemLabelIdentifier label = kMemShader) : properties(label) {}
    void CopyFrom(const ShaderPassContext& other);
};

// The engine-wide pass context, from graphics start-up to engine teardown (null outside).
void CreateGlobalPassContext();
void DestroyGlobalPassContext();
ShaderPassContext* GetGlobalPassContextPtr();
ShaderPassContext& GetDefaultPassContext();

// A sheet with a list of additions that are merged into their ranges in one pass before the sheet
// is used: until then the pending properties' values sit in the data block but lookups do not
// find them.
class PendingPropertySheet : public ShaderPropertySheet
{
public:
    explicit PendingPropertySheet(MemLabelIdentifier label = kMemShader) : ShaderPropertySheet(label), m_Pending(label) {}

    struct PendingEntry
    {
        uint32_t type;  // 0 floats, 1 vectors, 2 matrices
        int32_t name;
        uint32_t descriptor;
    };
    // Reserves the value bytes at the end of the data block and queues the property; returns the
    // bytes to write, null when the block would reach 1 MiB.
    uint8_t* AddPendingProperty(Tinctor::FastPropertyName name, ShaderPropertyType type, int arraySize);
    int GetPendingCount() const { return static_cast<int>(m_Pending.size()); }
    void MergePendingProperties();

    // The render loops' per-draw values. A property already merged or already pending is written
    // in place; any other one is queued. With kShaderPropFlagAppend the caller promises the name
    // is absent and no lookup is made. Values are stored as given (no colour conversion).
    void SetFloatPending(Tinctor::FastPropertyName name, float value, int flags = 0);
    void SetVectorPending(Tinctor::FastPropertyName name, const Vector4f& value, int flags = 0);
    void SetMatrixPending(Tinctor::FastPropertyName name, const Matrix4x4f& value, int flags = 0);

    // Both see the pending entries too: a sheet with only pending additions is not empty, and
    // clearing drops them with the merged ones.
    bool IsEmpty() const { return ShaderPropertySheet::IsEmpty() && m_Pending.empty(); }
    void Clear(bool keepMemory);

private:
    friend class ShaderPropertySheet;
    // The value bytes of a merged or pending plain property of the type, else of a new pending one.
    uint8_t* FindOrAddPending(Tinctor::FastPropertyName name, ShaderPropertyType type, int flags);
    dynamic_array<PendingEntry> m_Pending;
};
