/*
 * Stores shader property values in three arrays: names, descriptors and one block of value bytes.
 * Names and descriptors run in parallel, grouped by type with m_Start marking the ranges, and a
 * descriptor packs the value's byte offset, its array size and flags. Setters find or add a
 * property, make the arrays writable and then write into the block; a sheet may be a view over a
 * flattened block until then. A texture property has a slot in the block and companion vectors
 * that the slot refers to. PendingPropertySheet collects additions and merges them into the ranges
 * in one pass.
 */
#include "GfxDevice/ShaderPropertySheet.h"

#include "Foundation/Hashes/MurmurHash.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Memory/MemoryManager.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/PlayerSettings.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "GfxDevice/Formats/ImageConversion.h"  // the decode values of a texture usage mode, given by the device's formats floor

#include <cmath>
#include <cstring>

namespace
{
// Bytes of one element, indexed by ShaderPropertyType: float, vector, matrix, texture, buffer. The
// 28 has to match the size of TexturePropertySlot, because slots are copied whole into a value of
// that size.
const int kValueBytes[kShaderPropTypeCount] = {4, 16, 64, 28, 4};
// Indexed by companion number; the suffix is appended to the texture's name to get the companion
// vector's name.
const char* const kCompanionSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};
TextureID gDefaultTextures[8];
ShaderPassContext* gGlobalPassContext = nullptr;

bool IsLinear() { return GetActiveColorSpace() == kLinearColorSpace; }

// Returns a reference so that callers can both read and record the index. The index counts from
// the start of the vector range, not of the sheet. It stays right when floats are added in front,
// and when vectors are added, since those go to the end of their range.
int& CompanionIndex(TexturePropertySlot& slot, int companion)
{
    return companion == ShaderPropertySheet::kCompanionST          ? slot.stIndex
           : companion == ShaderPropertySheet::kCompanionTexelSize ? slot.texelSizeIndex
                                                                   : slot.hdrIndex;
}

// Copies a viewed array into owned memory (a no-op for an owned one).
template <class T>
void Own(dynamic_array<T>& array)
{
    if (array.owns_data())
        return;
    // The copy is complete before the swap, and the viewed memory is only read.
    dynamic_array<T> copy(array.get_memory_label());
    copy.assign(array.begin(), array.end());
    array.swap(copy);
}

// Inserts at position, the capacity doubling (or growing to the needed size when that is larger).
template <class T>
void InsertGrowing(dynamic_array<T>& array, size_t position, const T& value)
{
    // A full array of capacity 8 grows to 16, while an empty one of capacity 0 grows to 1, as
    // doubling zero would give no room.
    if (array.size() == array.capacity())
        array.reserve(array.capacity() * 2 > array.size() + 1 ? array.capacity() * 2 : array.size() + 1);
    // begin() is taken after the reserve, which may have moved the elements.
    array.insert(array.begin() + position, value);
}

const char* DimensionName(TextureDimension dim)
{
    // Indexed by dimension number, 0 to 6. The result is used for log text only, so a number
    // outside the table reads as "NONE".
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "2DArray", "any"};
    return dim >= 0 && dim <= 6 ? kNames[dim] : "NONE";
}
}  // namespace

// The count starts at 1, so whoever creates the sheet holds the first reference and gives it up
// with Release. Both hashes start at 0, the value that ComputeHash gives an empty sheet.
ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label)
    : m_RefCount(1), m_Start{0, 0, 0, 0, 0, 0}, m_Names(label), m_Descs(label), m_Data(label), m_Hash(0),
      m_HashOwed(false), m_LayoutHash(0), m_CheckedLayout(nullptr), m_Label(label)
{
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& other)
    : ShaderPropertySheet(label)
{
    CopyFrom(other);
}

void ShaderPropertySheet::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means that this was the last
    // reference. The acquire and release order makes the other holders' earlier writes visible to
    // the thread that deletes.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        ShaderPropertySheet* self = this;
        // Deletes with the kMemShader label, so a sheet whose last reference is dropped here must
        // have been created with QORVA_NEW under that label.
        QORVA_DELETE(self, kMemShader);
    }
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // Copying a sheet onto itself must stop here: the next step drops the owed flag, and the old
    // hash would then pass for a current one.
    if (this == &other)
        return;
    m_HashOwed.store(false, std::memory_order_relaxed);  // this sheet's own values are replaced
    LayoutChanged();
    std::memcpy(m_Start, other.m_Start, sizeof(m_Start));
    // The owed flag is already down, so this does not spend time hashing values that are about to
    // be replaced.
    MakeWritable();
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descs.assign(other.m_Descs.begin(), other.m_Descs.end());
    m_Data.assign(other.m_Data.begin(), other.m_Data.end());
    // A hash the other sheet still owes is owed here too, over the same values.
    const bool owed = other.m_HashOwed.load(std::memory_order_acquire);
    // When the hash is owed, this number is out of date. It is replaced later from the copied
    // values and the copied layout hash, so m_LayoutHash must come along too.
    m_Hash.store(other.m_Hash.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_LayoutHash = other.m_LayoutHash;
    m_HashOwed.store(owed, std::memory_order_relaxed);
}

// Empties the sheet and sets both hashes to 0. The memory is kept only when all three arrays are
// owned; a sheet that views a block lets go of it whatever keepMemory says.
void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_Start, 0, sizeof(m_Start));
    m_HashOwed.store(false, std::memory_order_relaxed);
    m_Hash.store(0, std::memory_order_relaxed);
    m_LayoutHash = 0;
    LayoutChanged();
    if (keepMemory && m_Names.owns_data() && m_Descs.owns_data() && m_Data.owns_data())
    {
        m_Names.clear();
        m_Descs.clear();
        m_Data.clear();
        return;
    }
    m_Names.clear_dealloc();
    m_Descs.clear_dealloc();
    m_Data.clear_dealloc();
}

void ShaderPropertySheet::ReserveProperties(int count)
{
    // Even a reservation ends a view: the arrays are copied into owned memory first.
    MakeWritable();
    m_Names.reserve(count);
    m_Descs.reserve(count);
}

void ShaderPropertySheet::ReserveData(int bytes)
{
    MakeWritable();
    m_Data.reserve(bytes);
}

// Must run before a write and before a pointer into the block is taken, since copying a viewed
// array moves its values. Indices and offsets stay the same, because the arrays are copied in
// order.
void ShaderPropertySheet::MakeWritable()
{
    // An owed hash belongs to the values as they stand, so it is computed before the caller
    // changes them.
    if (m_HashOwed.load(std::memory_order_relaxed))
        SettleOwedHash();
    Own(m_Names);
    Own(m_Descs);
    Own(m_Data);
}

ShaderPropertyType ShaderPropertySheet::TypeOfIndex(int index) const
{
    // Finds the range that holds the index by stepping over range ends. With m_Start
    // {0,2,5,5,6,6}, index 5 passes the ends 2, 5 and 5 and stops at type 3, stepping over the
    // empty matrix range. The index must be below the property count, since that is what ends the
    // loop.
    int type = 0;
    while (index >= m_Start[type + 1])
        ++type;
    return static_cast<ShaderPropertyType>(type);
}

bool ShaderPropertySheet::HasProperty(Tinctor::FastPropertyName name) const
{
    // Searches every type's range. FindProperty matches name and type together, so one name can be
    // present under more than one type.
    for (int i = 0, count = GetPropertyCount(); i < count; ++i)
        if (m_Names[i] == name.index)
            return true;
    return false;
}

float ShaderPropertySheet::GetFloat(int index) const
{
    float value;
    std::memcpy(&value, GetValueData(index), sizeof(value));
    // A colour is stored in linear space when that colour space is active, so it is converted back
    // and the caller reads the gamma value that was set. Setter and getter each ask for the colour
    // space at the time of the call.
    if ((m_Descs[index] & kShaderPropDescColor) && IsLinear())
        value = LinearToGammaSpace(value);
    return value;
}

ColorRGBAf ShaderPropertySheet::GetVector(int index) const
{
    ColorRGBAf value;
    std::memcpy(&value, GetValueData(index), sizeof(value));
    if ((m_Descs[index] & kShaderPropDescColor) && IsLinear())
        value = LinearToGammaSpace(value);
    return value;
}

namespace
{
// Makes out a view of the sheet's own bytes, without a copy or a colour conversion. The view is
// good only while the block stays where it is, so adding properties to the sheet may end it. A
// negative index and a single value, whose array size is 0, both give false.
template <class T>
bool ViewArray(const ShaderPropertySheet& sheet, int index, dynamic_array<T>& out)
{
    if (index < 0 || sheet.GetArraySize(index) == 0)
        return false;
    out.assign_external(reinterpret_cast<T*>(const_cast<uint8_t*>(sheet.GetValueData(index))), sheet.GetArraySize(index));
    return true;
}
}  // namespace

bool ShaderPropertySheet::GetFloatArray(int index, dynamic_array<float>& out) const { return ViewArray(*this, index, out); }
bool ShaderPropertySheet::GetVectorArray(int index, dynamic_array<Vector4f>& out) const { return ViewArray(*this, index, out); }
bool ShaderPropertySheet::GetMatrixArray(int index, dynamic_array<Matrix4x4f>& out) const { return ViewArray(*this, index, out); }

int ShaderPropertySheet::AddProperty(Tinctor::FastPropertyName name, ShaderPropertyType type, int dataBytes,
                                     int arraySize, uint32_t descriptorFlags, uint32_t* outOffset)
{
    // The new value goes to the end of the block and its name to the end of its type's range. With
    // m_Start {0,2,3,3,3,3}, a new float gets index 2 and the starts become {0,3,4,4,4,4}. Indices
    // of later types held by a caller are then one too low, while byte offsets remain valid. The
    // value bytes are left uninitialised for the caller to fill.
    const size_t offset = m_Data.size();
    // Tested before anything is changed, so a refused property leaves the sheet as it was.
    if (offset + dataBytes >= kShaderPropMaxDataBytes)
    {
        // Value offsets have 20 bits: a larger block would make descriptors point at wrong values.
        DebugStringToFile(Format("Property (%s) does not fit: a property sheet holds less than %d bytes of values.",
                                 name.GetName(), (int)kShaderPropMaxDataBytes)
                              .c_str(),
                          0, "", __LINE__, kLogModeError);
        return -1;
    }
    MakeWritable();
    LayoutChanged();
    const int index = m_Start[type + 1];
    for (int k = type + 1; k <= kShaderPropTypeCount; ++k)
        m_Start[k] += 1;
    InsertGrowing(m_Names, index, static_cast<int32_t>(name.index));
    InsertGrowing(m_Descs, index,
                  (static_cast<uint32_t>(arraySize) << kShaderPropDescArrayShift) | static_cast<uint32_t>(offset) |
                      descriptorFlags);
    // The block grows to the exact size needed, unlike names and descriptors, which double.
    // ReserveData spares the repeated growth when many values follow.
    if (m_Data.capacity() < offset + dataBytes)
        m_Data.reserve(offset + dataBytes);
    m_Data.resize_uninitialized(offset + dataBytes);
    if (outOffset)
        *outOffset = static_cast<uint32_t>(offset);
    return index;
}

int ShaderPropertySheet::GetOrAdd(Tinctor::FastPropertyName name, ShaderPropertyType type, int bytes, int flags,
                                  bool* outAdded)
{
    // The append flag skips the search and adds the property even if the name is present, so it is
    // meant for callers that know the name is new.
    int index = (flags & kShaderPropFlagAppend) ? -1 : FindProperty(name, type);
    const bool added = index < 0;
    if (added)
        index = AddProperty(name, type, bytes, 0, (flags & kShaderPropFlagColor) ? (uint32_t)kShaderPropDescColor : 0u);
    else
    {
        // The caller writes the value next, so the arrays must be owned by then; on the other path
        // AddProperty has already seen to it.
        MakeWritable();
        // The colour mark can be added to an existing property but is not taken away when a later
        // call omits the flag. It is part of the descriptor, so setting it changes the layout.
        if ((flags & kShaderPropFlagColor) && !(m_Descs[index] & kShaderPropDescColor))
        {
            m_Descs[index] |= kShaderPropDescColor;
            LayoutChanged();
        }
    }
    if (outAdded)
        *outAdded = added;
    return index;
}

void ShaderPropertySheet::SetFloat(Tinctor::FastPropertyName name, float value, int flags)
{
    const int index = GetOrAdd(name, kShaderPropFloat, 4, flags);
    if (index < 0)
        return;
    // The descriptor decides, not the flags of this call: a property once marked as a colour is
    // converted even when it is set without the colour flag.
    if ((m_Descs[index] & kShaderPropDescColor) && IsLinear())
        value = GammaToLinearSpace(value);
    std::memcpy(WritableValue(index), &value, 4);
}

void ShaderPropertySheet::SetVector(Tinctor::FastPropertyName name, const Vector4f& value, int flags)
{
    const int index = GetOrAdd(name, kShaderPropVector, 16, flags);
    if (index < 0)
        return;
    // The vector is carried as a colour so that the colour conversion can be applied to it; its
    // four floats are stored in the order x, y, z, w.
    ColorRGBAf stored(value.x, value.y, value.z, value.w);
    if ((m_Descs[index] & kShaderPropDescColor) && IsLinear())
        stored = GammaToLinearSpace(stored);
    std::memcpy(WritableValue(index), &stored, 16);
}

void ShaderPropertySheet::SetVectorComponent(Tinctor::FastPropertyName name, int component, float value,
                                             const ColorRGBAf& defaultValue, int flags)
{
    bool added = false;
    const int index = GetOrAdd(name, kShaderPropVector, 16, flags, &added);
    if (index < 0 || component < 0 || component > 3)
        return;
    const bool linear = IsLinear();
    if (added)
    {
        // A new vector's bytes are uninitialised, so the default fills all four components before
        // the single one is written over it.
        ColorRGBAf initial = defaultValue;
        if ((flags & kShaderPropFlagColor) && linear)
            initial = GammaToLinearSpace(initial);
        std::memcpy(WritableValue(index), &initial, 16);
    }
    // Every component of a colour is converted, alpha too: the value is read back the same way.
    if ((m_Descs[index] & kShaderPropDescColor) && linear)
        value = GammaToLinearSpace(value);
    // Four bytes per component: component 2 writes bytes 8 to 11 of the value and leaves the
    // others alone.
    std::memcpy(WritableValue(index) + component * 4, &value, 4);
}

void ShaderPropertySheet::SetMatrix(Tinctor::FastPropertyName name, const Matrix4x4f& value, int flags)
{
    // The colour flag is removed because only floats and vectors are converted; a matrix must not
    // carry the mark in its descriptor.
    const int index = GetOrAdd(name, kShaderPropMatrix, 64, flags & ~kShaderPropFlagColor);
    if (index >= 0)
        std::memcpy(WritableValue(index), value.GetPtr(), 64);
}

void ShaderPropertySheet::SetComputeBuffer(Tinctor::FastPropertyName name, ComputeBufferID buffer, int flags)
{
    const int index = GetOrAdd(name, kShaderPropBuffer, 4, flags & ~kShaderPropFlagColor);
    if (index >= 0)
        std::memcpy(WritableValue(index), &buffer, 4);
}

int ShaderPropertySheet::SetArray(Tinctor::FastPropertyName name, ShaderPropertyType type, const void* source,
                                  int elementSize, int count)
{
    // The first call fixes an array's size. Later calls can write fewer elements but not more:
    // after an array of 10 is set, a call with 4 replaces the first four and keeps the other six,
    // and a call with 12 is cut to 10 with a warning. Elements are stored as given, without colour
    // conversion. The result is the property's index, or -1 when nothing could be stored.
    if (count <= 0)
        return -1;
    int index = FindProperty(name, type);
    if (index < 0)
    {
        if (count > kShaderPropMaxArraySize)
        {
            DebugStringToFile(Format("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(),
                                     count, (int)kShaderPropMaxArraySize)
                                  .c_str(),
                              0, "", __LINE__, kLogModeWarning);
            count = kShaderPropMaxArraySize;
        }
        index = AddProperty(name, type, elementSize * count, count, 0);
        if (index < 0)
            return -1;
    }
    else
    {
        // This is 0 for a property that was added as a single value, so an array set on it is cut
        // to no elements.
        const int stored = GetArraySize(index);
        if (count > stored)
        {
            DebugStringToFile(Format("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.",
                                     name.GetName(), count, stored)
                                  .c_str(),
                              0, "", __LINE__, kLogModeWarning);
            count = stored;
        }
        MakeWritable();
    }
    // Without a source the elements are zeroed; GetWritableArray uses this to create an array that
    // its caller fills in.
    if (source)
        std::memcpy(WritableValue(index), source, size_t(elementSize) * count);
    else
        std::memset(WritableValue(index), 0, size_t(elementSize) * count);
    return index;
}

void ShaderPropertySheet::AddArrayProperty(Tinctor::FastPropertyName name, ShaderPropertyType type, int count)
{
    // A property already there with this name and type is left alone, whatever its size, so
    // declaring an array again does not disturb its values.
    if (count <= 0 || FindProperty(name, type) >= 0)
        return;
    if (count > kShaderPropMaxArraySize)
    {
        DebugStringToFile(Format("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(),
                                 count, (int)kShaderPropMaxArraySize)
                              .c_str(),
                          0, "", __LINE__, kLogModeWarning);
        count = kShaderPropMaxArraySize;
    }
    const int elementBytes = type == kShaderPropFloat ? 4 : type == kShaderPropVector ? 16 : 64;
    AddProperty(name, type, elementBytes * count, count, 0);
}

void ShaderPropertySheet::Lerp(const ShaderPropertySheet& from, const ShaderPropertySheet& to, float t)
{
    // Walks the floats and vectors of from; properties found only in to are not visited, and this
    // sheet's other properties stay as they are. The weight t is used as given, without clamping
    // to 0..1.
    const bool linear = IsLinear();
    for (int i = from.m_Start[kShaderPropFloat]; i < from.m_Start[kShaderPropFloat + 1]; ++i)
    {
        Tinctor::FastPropertyName name = NameFromID(from.m_Names[i]);
        float a, b = 0.0f;
        std::memcpy(&a, from.GetValueData(i), 4);
        const int other = to.FindProperty(name, kShaderPropFloat);
        if (other >= 0)
            std::memcpy(&b, to.GetValueData(other), 4);
        // The blend works on stored values, which for colours are linear when that space is
        // active. A property missing from to counts as 0: with a = 2 and t = 0.25 the result is
        // 1.5.
        float v = (1.0f - t) * a + t * b;
        const bool color = (from.m_Descs[i] & kShaderPropDescColor) != 0;
        // SetFloat converts a colour to linear again, so the blended value is turned back to gamma
        // first; otherwise it would be converted twice.
        if (color && linear)
            v = LinearToGammaSpace(v);
        SetFloat(name, v, color ? kShaderPropFlagColor : 0);
    }
    for (int i = from.m_Start[kShaderPropVector]; i < from.m_Start[kShaderPropVector + 1]; ++i)
    {
        Tinctor::FastPropertyName name = NameFromID(from.m_Names[i]);
        float a[4], b[4] = {0, 0, 0, 0}, v[4];
        std::memcpy(a, from.GetValueData(i), 16);
        const int other = to.FindProperty(name, kShaderPropVector);
        if (other >= 0)
            std::memcpy(b, to.GetValueData(other), 16);
        for (int c = 0; c < 4; ++c)
            v[c] = (1.0f - t) * a[c] + t * b[c];
        const bool color = (from.m_Descs[i] & kShaderPropDescColor) != 0;
        if (color && linear)
            for (int c = 0; c < 3; ++c)
                v[c] = LinearToGammaSpace(v[c]);
        SetVector(name, Vector4f(v[0], v[1], v[2], v[3]), color ? kShaderPropFlagColor : 0);
    }
}

// ---- Textures ----

void SetTexturePropertyAndCheckDimension(TexturePropertySlot& slot, TextureID texture, TextureDimension dim,
                                         Tinctor::FastPropertyName name)
{
    // The texture is stored before the check and stays stored when the dimensions differ; a
    // mismatch is only logged.
    slot.textureID = texture;
    slot.dim = dim;
    // Clearing a slot has no dimension to compare, so it passes without a message.
    if (texture == 0 && dim == 0)
        return;
    if (slot.expectedDim == kTexDimAny || slot.expectedDim == dim)
        return;
    DebugStringToFile(Format("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                             DimensionName(dim), DimensionName(slot.expectedDim), name.GetName())
                          .c_str(),
                      0, "", __LINE__, kLogModeError);
}

uint32_t ShaderPropertySheet::AddTextureProperty(Tinctor::FastPropertyName name, const TexturePropertyDefault* declaredDefault)
{
    uint32_t offset = 0;
    if (AddProperty(name, kShaderPropTexture, 28, 0, 0, &offset) < 0)
        return 0;
    TexturePropertySlot slot;
    if (declaredDefault)
    {
        slot.expectedDim = declaredDefault->expectedDim;
        slot.defaultName = declaredDefault->defaultName;
    }
    // The slot has to be in the block before the companions are stored: GetOrAddTextureCompanion
    // finds this property again and reads its companion indices.
    std::memcpy(m_Data.data() + offset, &slot, sizeof(slot));
    // Neutral start values: scale 1 and offset 0, then a texel size of ones, then the decode
    // values used when no texture is set.
    StoreCompanion(name, kCompanionST, Vector4f(1, 1, 0, 0));
    StoreCompanion(name, kCompanionTexelSize, Vector4f(1, 1, 1, 1));
    StoreCompanion(name, kCompanionHDR, GetTextureDecodeValues(0, false));
    // Still right after three vectors were added, because values are appended to the block and
    // earlier ones keep their offsets.
    return offset;
}

uint32_t ShaderPropertySheet::GetOrAddTextureProperty(Tinctor::FastPropertyName name)
{
    // The result is a byte offset rather than an index. Vectors lie before textures in the ranges,
    // so adding a companion shifts the texture's index but not its offset.
    const int index = FindProperty(name, kShaderPropTexture);
    if (index >= 0)
    {
        MakeWritable();
        return GetDataOffset(index);
    }
    return AddTextureProperty(name);
}

int ShaderPropertySheet::GetOrAddTextureCompanion(Tinctor::FastPropertyName textureName, int companion)
{
    // Kept as an offset and turned into a pointer at each use, because adding the companion may
    // move the block.
    const uint32_t slotOffset = GetOrAddTextureProperty(textureName);
    const int cached = CompanionIndex(*SlotAt(slotOffset), companion);
    // The cached index is relative to the vector range: with that range starting at 4, a cached 1
    // means property 5 of the sheet. This path saves building the name and searching for it.
    if (cached >= 0)
        return m_Start[kShaderPropVector] + cached;
    char text[512];
    // The texture name "_MainTex" with companion _ST gives "_MainTex_ST". A result longer than the
    // buffer is cut to 511 characters.
    std::snprintf(text, sizeof(text), "%s%s", textureName.GetName(), kCompanionSuffixes[companion]);
    const Tinctor::FastPropertyName companionName(text);
    int index = FindProperty(companionName, kShaderPropVector);
    if (index < 0)
    {
        index = AddProperty(companionName, kShaderPropVector, 16, 0, (uint32_t)kShaderPropDescCompanion);
        if (index < 0)
            return -1;
        std::memset(WritableValue(index), 0, 16);
    }
    else
    {
        // A vector of that name was already set on its own; it keeps its value and is now marked
        // as a companion. The arrays are already owned here, since GetOrAddTextureProperty made
        // them writable on either path.
        m_Descs[index] |= (uint32_t)kShaderPropDescCompanion;
        LayoutChanged();
    }
    // The slot's offset is unchanged by the addition; its texture range index moved, its data did not.
    CompanionIndex(*SlotAt(slotOffset), companion) = index - m_Start[kShaderPropVector];
    return index;
}

void ShaderPropertySheet::StoreCompanion(Tinctor::FastPropertyName textureName, int companion, const Vector4f& value)
{
    // The four floats are written as they are, without colour conversion. When the companion
    // cannot be added, the value is dropped, and AddProperty has logged the reason.
    const int index = GetOrAddTextureCompanion(textureName, companion);
    if (index >= 0)
        std::memcpy(WritableValue(index), &value, 16);
}

void ShaderPropertySheet::SetTextureProperty(Tinctor::FastPropertyName name, TextureID texture, TextureDimension dim)
{
    int index = FindProperty(name, kShaderPropTexture);
    uint32_t offset = 0;
    if (index < 0)
    {
        // Creates the slot alone, without the companions that AddTextureProperty makes; those are
        // added when one is first asked for.
        if (AddProperty(name, kShaderPropTexture, 28, 0, 0, &offset) < 0)
            return;
        const TexturePropertySlot fresh;
        std::memcpy(m_Data.data() + offset, &fresh, sizeof(fresh));
    }
    else
    {
        MakeWritable();
        offset = GetDataOffset(index);
    }
    SetTexturePropertyAndCheckDimension(*SlotAt(offset), texture, dim, name);
}

void ShaderPropertySheet::SetTextureWithSize(Tinctor::FastPropertyName name, TextureID texture, int width, int height,
                                             float texelSizeX, float texelSizeY)
{
    const uint32_t offset = GetOrAddTextureProperty(name);
    if (texture != 0)
    {
        SetTexturePropertyAndCheckDimension(*SlotAt(offset), texture, kTexDim2D, name);
        // The vector holds the two given texel sizes in x and y and the width and height in pixels
        // in z and w. The scale and offset companion is not touched, whether a texture is set or
        // cleared.
        StoreCompanion(name, kCompanionTexelSize, Vector4f(texelSizeX, texelSizeY, (float)width, (float)height));
    }
    else
    {
        SetTexturePropertyAndCheckDimension(*SlotAt(offset), 0, 0, name);
        StoreCompanion(name, kCompanionTexelSize, Vector4f(1, 1, 1, 1));
    }
    // Resets the decode values to those a new texture property starts with, so none remain from a
    // texture set earlier.
    StoreCompanion(name, kCompanionHDR, GetTextureDecodeValues(0, false));
}

void ShaderPropertySheet::SetTextureFromInfo(Tinctor::FastPropertyName name, const TextureBindingInfo* info)
{
    const uint32_t offset = GetOrAddTextureProperty(name);
    // No info and an info without a texture are treated alike: the slot is cleared and both
    // companions return to their start values.
    if (info && info->textureID != 0)
    {
        SetTexturePropertyAndCheckDimension(*SlotAt(offset), info->textureID, info->dim, name);
        StoreCompanion(name, kCompanionTexelSize, info->texelSize);
        StoreCompanion(name, kCompanionHDR, info->decodeValues);
    }
    else
    {
        SetTexturePropertyAndCheckDimension(*SlotAt(offset), 0, 0, name);
        StoreCompanion(name, kCompanionTexelSize, Vector4f(1, 1, 1, 1));
        StoreCompanion(name, kCompanionHDR, GetTextureDecodeValues(0, false));
    }
}

void ShaderPropertySheet::SetScaleAndOffset(uint32_t, Tinctor::FastPropertyName name, float sx, float sy, float ox, float oy)
{
    // Values within 1e-6 of the neutral ones are snapped, so that they store the same bytes and
    // hash alike. Both parts of a pair must be close: (1.0000005, 1) becomes (1, 1), but
    // (1.0000005, 2) is kept. For the offset, negative zero also becomes plain zero.
    if (std::fabs(sx - 1.0f) <= 1e-6f && std::fabs(sy - 1.0f) <= 1e-6f)
        sx = sy = 1.0f;
    if (std::fabs(ox) <= 1e-6f && std::fabs(oy) <= 1e-6f)
        ox = oy = 0.0f;
    StoreCompanion(name, kCompanionST, Vector4f(sx, sy, ox, oy));
}

void ShaderPropertySheet::SetTextureScaleAndOffset(Tinctor::FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    // Adds the texture property when it is missing, so scale and offset can be set before any
    // texture is.
    const uint32_t slot = GetOrAddTextureProperty(name);
    SetScaleAndOffset(slot, name, scale.x, scale.y, offset.x, offset.y);
}

void ShaderPropertySheet::SetTextureScaleAndOffsetComponent(Tinctor::FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const uint32_t slot = GetOrAddTextureProperty(name);
    // Components 0 and 1 are the scale, 2 and 3 the offset. The current vector is read so that the
    // other three survive: over (2, 2, 0, 0), setting component 2 to 0.5 stores (2, 2, 0.5, 0).
    // Without a recorded companion the neutral values stand in.
    float st[4] = {1, 1, 0, 0};
    if (SlotAt(slot)->stIndex >= 0)
        std::memcpy(st, GetValueData(m_Start[kShaderPropVector] + SlotAt(slot)->stIndex), 16);
    st[component] = value;
    SetScaleAndOffset(slot, name, st[0], st[1], st[2], st[3]);
}

void ShaderPropertySheet::SetTextureSlot(Tinctor::FastPropertyName name, const TexturePropertySlot& slot)
{
    const uint32_t offset = GetOrAddTextureProperty(name);
    // The whole slot is replaced, companion indices included. They count within a vector range, so
    // the ones passed in must fit this sheet.
    std::memcpy(m_Data.data() + offset, &slot, sizeof(slot));
}

void ShaderPropertySheet::CopyTextureFrom(Tinctor::FastPropertyName name, const ShaderPropertySheet& source)
{
    const int sourceIndex = source.FindProperty(name, kShaderPropTexture);
    if (sourceIndex < 0)
        return;
    const TexturePropertySlot sourceSlot = source.GetTextureSlot(sourceIndex);
    int index = FindProperty(name, kShaderPropTexture);
    uint32_t offset = 0;
    if (index < 0)
    {
        if (AddProperty(name, kShaderPropTexture, 28, 0, 0, &offset) < 0)
            return;
    }
    else
    {
        MakeWritable();
        offset = GetDataOffset(index);
    }
    TexturePropertySlot slot = sourceSlot;
    // The source's indices count within its own vector range and mean nothing here. They are
    // reset, and GetOrAddTextureCompanion finds the vectors again by name and records their
    // positions in this sheet.
    slot.stIndex = slot.texelSizeIndex = slot.hdrIndex = -1;
    std::memcpy(m_Data.data() + offset, &slot, sizeof(slot));
    const int sourceCompanions[3] = {sourceSlot.stIndex, sourceSlot.texelSizeIndex, sourceSlot.hdrIndex};
    for (int companion = 0; companion < 3; ++companion)
    {
        // The source has not recorded this companion, so there is nothing to copy and any vector
        // of this sheet stays.
        if (sourceCompanions[companion] < 0)
            continue;
        const int from = source.m_Start[kShaderPropVector] + sourceCompanions[companion];
        const Tinctor::FastPropertyName vectorName = NameFromID(source.m_Names[from]);
        Vector4f value;
        std::memcpy(&value, source.GetValueData(from), 16);
        SetVector(vectorName, value, 0);
        const int mine = FindProperty(vectorName, kShaderPropVector);
        if (mine >= 0)
        {
            // Only the two marks are taken over; the offset and array size in the descriptor
            // belong to this sheet's own block.
            m_Descs[mine] |= source.m_Descs[from] & ((uint32_t)kShaderPropDescColor | (uint32_t)kShaderPropDescCompanion);
            LayoutChanged();
        }
    }
}

// ---- Hash and flattening ----

void ShaderPropertySheet::ComputeHash()
{
    // A full hash over the current contents replaces whatever was still owed.
    m_HashOwed.store(false, std::memory_order_relaxed);
    const uint32_t count = static_cast<uint32_t>(GetPropertyCount());
    if (count == 0)
    {
        m_Hash.store(0, std::memory_order_relaxed);
        m_LayoutHash = 0;
        return;
    }
    // Names, descriptors and values are hashed in a chain, each result seeding the next. The
    // result after the descriptors is kept as the layout hash; it does not depend on the values,
    // so sheets with equal names and descriptors share it. Descriptors contain offsets, so the
    // order in which properties were added matters as well.
    const uint32_t h = MurmurHash2A(m_Names.data(), 4 * count, 0x9747b28cu);
    m_LayoutHash = MurmurHash2A(m_Descs.data(), 4 * count, h);
    m_Hash.store(MurmurHash2A(m_Data.data(), static_cast<uint32_t>(m_Data.size()), m_LayoutHash), std::memory_order_relaxed);
}

void ShaderPropertySheet::ComputeHashWithLayout(uint32_t layoutHash)
{
    // The layout hash passed in must match the current names and descriptors, as ComputeLayoutHash
    // gives it; it is not checked here. The hash settled later then equals the one ComputeHash
    // would produce. An empty sheet has nothing to hash and owes nothing.
    if (GetPropertyCount() == 0)
    {
        m_HashOwed.store(false, std::memory_order_relaxed);
        m_Hash.store(0, std::memory_order_relaxed);
        m_LayoutHash = 0;
        return;
    }
    // Owed: the value bytes are hashed when the hash is asked for or before the next write. A
    // sheet rewritten every frame and drawn in few of them hashes only the frames it is drawn in.
    m_LayoutHash = layoutHash;
    m_HashOwed.store(true, std::memory_order_relaxed);
}

void ShaderPropertySheet::SettleOwedHash() const
{
    // Seeded with the recorded layout hash, over the values as they are now (no write came since
    // the hash was owed: every write settles it first).
    m_Hash.store(MurmurHash2A(m_Data.data(), static_cast<uint32_t>(m_Data.size()), m_LayoutHash), std::memory_order_relaxed);
    // Lowered after the hash is stored, with release order, so a thread that reads the flag as
    // down with acquire order also sees the finished hash.
    m_HashOwed.store(false, std::memory_order_release);
}

void ShaderPropertySheet::Flatten(void* block) const
{
    // Writes the range starts (24 bytes), n names, n descriptors, the value block, the hash and
    // the layout hash, which makes 32 + 8n bytes plus the values. A sheet with one float takes 24
    // + 4 + 4 + 4 + 8 = 44. The target must have room for GetFlattenedSize bytes.
    uint8_t* out = static_cast<uint8_t*>(block);
    const size_t n = GetPropertyCount();
    std::memcpy(out, m_Start, 24);
    out += 24;
    if (n)
    {
        std::memcpy(out, m_Names.data(), 4 * n);
        std::memcpy(out + 4 * n, m_Descs.data(), 4 * n);
    }
    out += 8 * n;
    if (!m_Data.empty())
        std::memcpy(out, m_Data.data(), m_Data.size());
    out += m_Data.size();
    // Asked for through GetHash rather than read from the member, since the stored number may be
    // out of date while a hash is owed.
    const uint32_t hash = GetHash();
    std::memcpy(out, &hash, 4);
    std::memcpy(out + 4, &m_LayoutHash, 4);
}

void ShaderPropertySheet::Flatten(dynamic_array<uint8_t>& out) const
{
    out.resize_uninitialized(GetFlattenedSize());
    Flatten(out.data());
}

bool ShaderPropertySheet::InitFromFlattened(const void* block, uint64_t size)
{
    // Clearing first means that each failing return leaves a valid empty sheet. On success the
    // arrays are views into the block, so the block must stay alive and unchanged until the sheet
    // is cleared or made writable.
    Clear(false);
    // 32 bytes is the size of an empty flattened sheet: 24 for the starts and 8 for the two
    // hashes.
    if (block == nullptr || size < 32)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(block);
    int32_t start[kShaderPropTypeCount + 1];
    std::memcpy(start, bytes, 24);
    // The block comes from our own Flatten, but a damaged one must not make a view past its end.
    bool ordered = start[0] == 0;
    for (int t = 0; t < kShaderPropTypeCount; ++t)
        ordered = ordered && start[t] <= start[t + 1];
    // Starts that begin at 0 and do not fall cannot be negative, so the conversion to an unsigned
    // count is sound and the 64-bit sum below cannot overflow.
    const uint64_t n = ordered ? static_cast<uint64_t>(start[kShaderPropTypeCount]) : 0;
    if (!ordered || 8 * n + 32 > size)
        return false;
    // The block does not record its value size; it is what remains after the other parts. The size
    // must therefore be exact: 44 bytes with one property leave 44 - 8 - 32 = 4 bytes of values.
    const uint64_t dataSize = size - 8 * n - 32;
    const uint32_t* descs = reinterpret_cast<const uint32_t*>(bytes + 24 + 4 * n);
    for (uint64_t i = 0; i < n; ++i)
    {
        uint32_t desc;
        std::memcpy(&desc, descs + i, 4);
        int type = 0;
        // Ends within the table, since i is below n and n is the last start.
        while (static_cast<int64_t>(i) >= start[type + 1])
            ++type;
        const uint32_t arraySize = (desc >> kShaderPropDescArrayShift) & kShaderPropDescArrayMask;
        // An array size of 0 marks a single value and counts as one element; an array of three
        // vectors needs 48 bytes from its offset on.
        const uint64_t bytesNeeded = uint64_t(kValueBytes[type]) * (arraySize ? arraySize : 1);
        if ((desc & kShaderPropDescOffsetMask) + bytesNeeded > dataSize)
            return false;
    }
    std::memcpy(m_Start, start, sizeof(m_Start));
    m_Names.assign_external(reinterpret_cast<int32_t*>(const_cast<uint8_t*>(bytes + 24)), n);
    m_Descs.assign_external(const_cast<uint32_t*>(descs), n);
    m_Data.assign_external(const_cast<uint8_t*>(bytes + 24 + 8 * n), dataSize);
    // Both hashes are taken from the end of the block as written, not computed again. Clear has
    // lowered the owed flag, so they count as settled.
    uint32_t hash;
    std::memcpy(&hash, bytes + size - 8, 4);
    m_Hash.store(hash, std::memory_order_relaxed);
    std::memcpy(&m_LayoutHash, bytes + size - 4, 4);
    return true;
}

// ---- The device layer's view ----

const float* ShaderPropertySheet::FindValues(ShaderPropertyType type, int nameId, int* outCount) const
{
    const int index = FindProperty(NameFromID(nameId), type);
    if (index < 0)
        return nullptr;
    if (outCount)
    {
        // A single value is reported as one element, although its descriptor stores an array size
        // of 0.
        const int arraySize = GetArraySize(index);
        *outCount = arraySize == 0 ? 1 : arraySize;
    }
    // Points straight at the stored bytes, so a colour is read in its stored space without
    // conversion. Adding properties may move the block and leave the pointer behind.
    return reinterpret_cast<const float*>(GetValueData(index));
}

float* ShaderPropertySheet::GetWritableArray(ShaderPropertyType type, int nameId, int count)
{
    const Tinctor::FastPropertyName name = NameFromID(nameId);
    int index = FindProperty(name, type);
    if (index < 0)
    {
        // Creates the array with zeroed elements; a count of 0 or less creates nothing and gives
        // null.
        index = SetArray(name, type, nullptr, kValueBytes[type], count);
        if (index < 0)
            return nullptr;
    }
    else if ((GetArraySize(index) == 0 ? 1 : GetArraySize(index)) < count)
        return nullptr;
    // Has to come before the pointer is taken, because a viewed block is copied to new memory
    // here; the index found above stays valid.
    MakeWritable();
    return reinterpret_cast<float*>(WritableValue(index));
}

const TexturePropertySlot* ShaderPropertySheet::FindTexture(int nameId) const
{
    const int index = FindProperty(NameFromID(nameId), kShaderPropTexture);
    // The pointer leads into the value block, so it lasts only until the block moves.
    return index < 0 ? nullptr : &GetTextureSlot(index);
}

bool ShaderPropertySheet::FindBuffer(int nameId, uint32_t* outBuffer) const
{
    const int index = FindProperty(NameFromID(nameId), kShaderPropBuffer);
    if (index < 0)
        return false;
    *outBuffer = GetComputeBuffer(index);
    return true;
}

void ShaderPropertySheet::SetMatrix(int nameId, const float value[16])
{
    Matrix4x4f matrix;
    // The 16 floats are copied in the order in which the matrix type stores them, with no
    // transposing.
    std::memcpy(matrix.GetPtr(), value, 64);
    SetMatrix(NameFromID(nameId), matrix);
}

void ShaderPropertySheet::SetArray(ShaderPropertyType type, int nameId, const float* values, int count)
{
    // The count is in elements, not floats: two vectors read eight floats from values.
    SetArray(NameFromID(nameId), type, values, kValueBytes[type], count);
}

uint32_t ShaderPropertySheet::ComputeLayoutHash() const
{
    const uint32_t count = static_cast<uint32_t>(GetPropertyCount());
    if (count == 0)
        return 0;
    // The seed and the order must stay the same as in ComputeHash, or a hash built through
    // ComputeHashWithLayout would no longer equal the one built in full.
    const uint32_t h = MurmurHash2A(m_Names.data(), 4 * count, 0x9747b28cu);
    return MurmurHash2A(m_Descs.data(), 4 * count, h);
}

uint32_t ShaderPropertySheet::GetValuesByteSize() const
{
    uint32_t bytes = 0;
    // Stops where the textures begin, so texture slots and buffers are left out. One float, an
    // array of three vectors and one matrix give 4 + 48 + 64 = 116 bytes.
    for (int i = 0; i < m_Start[kShaderPropTexture]; ++i)
    {
        const int arraySize = GetArraySize(i);
        bytes += kValueBytes[TypeOfIndex(i)] * (arraySize ? arraySize : 1);
    }
    return bytes;
}

void SetDefaultTextureForDimension(TextureDimension dim, TextureID texture)
{
    // A dimension outside the table is ignored here, and GetDefaultTextureForDimension answers 0
    // for it.
    if (dim >= 0 && dim < 8)
        gDefaultTextures[dim] = texture;
}

TextureID GetDefaultTextureForDimension(TextureDimension dim)
{
    return dim >= 0 && dim < 8 ? gDefaultTextures[dim] : 0;
}

// ---- Pass context ----

void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    reserved = other.reserved;
    keywords = other.keywords;
    properties.CopyFrom(other.properties);
    usePassStencilState = other.usePassStencilState;
    jobifiedRendering = other.jobifiedRendering;
}

void CreateGlobalPassContext()
{
    // A second call keeps the existing context together with its properties and keywords.
    if (gGlobalPassContext != nullptr)
        return;
    gGlobalPassContext = QORVA_NEW(ShaderPassContext, kMemShader)(kMemShader);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    // Read once, when the context is created; without player settings at that moment the value is
    // 0.
    gGlobalPassContext->jobifiedRendering = settings != nullptr && settings->graphicsJobs ? 1 : 0;
}

void DestroyGlobalPassContext()
{
    if (gGlobalPassContext == nullptr)
        return;
    QORVA_DELETE(gGlobalPassContext, kMemShader);
    gGlobalPassContext = nullptr;
}

ShaderPassContext* GetGlobalPassContextPtr() { return gGlobalPassContext; }

ShaderPassContext& GetDefaultPassContext()
{
    // Creates the context on first use, where GetGlobalPassContextPtr returns null until it
    // exists.
    if (gGlobalPassContext == nullptr)
        CreateGlobalPassContext();
    return *gGlobalPassContext;
}

// ---- Pending additions ----

uint8_t* PendingPropertySheet::AddPendingProperty(Tinctor::FastPropertyName name, ShaderPropertyType type, int arraySize)
{
    // Only floats, vectors and matrices can wait here, since MergePendingProperties keeps counters
    // for these three types alone.
    if (type > kShaderPropMatrix)
        return nullptr;
    const int bytes = kValueBytes[type] * (arraySize > 0 ? arraySize : 1);
    const size_t offset = m_Data.size();
    if (offset + bytes >= kShaderPropMaxDataBytes)
    {
        DebugStringToFile(Format("Property (%s) does not fit: a property sheet holds less than %d bytes of values.",
                                 name.GetName(), (int)kShaderPropMaxDataBytes)
                              .c_str(),
                          0, "", __LINE__, kLogModeError);
        return nullptr;
    }
    MakeWritable();
    LayoutChanged();
    if (m_Data.capacity() < offset + bytes)  // grown by doubling: a batch adds many small values
        m_Data.reserve(m_Data.capacity() * 2 > offset + bytes ? m_Data.capacity() * 2 : offset + bytes);
    m_Data.resize_uninitialized(offset + bytes);
    // The value's bytes are already in the block; only the name and descriptor wait. The ranges do
    // not cover the entry until the merge, so lookups by range do not find it. The descriptor
    // carries no flags, so a pending value is not marked as a colour.
    m_Pending.push_back(PendingEntry{static_cast<uint32_t>(type), name.index,
                                     (static_cast<uint32_t>(arraySize) << kShaderPropDescArrayShift) |
                                         static_cast<uint32_t>(offset)});
    // Good until the next addition, which may move the block, so the caller writes the value at
    // once.
    return m_Data.data() + offset;
}

void PendingPropertySheet::Clear(bool keepMemory)
{
    // Pending descriptors hold offsets into the block that is emptied here, so the entries have to
    // go with it.
    ShaderPropertySheet::Clear(keepMemory);
    if (keepMemory)
        m_Pending.clear();
    else
        m_Pending.clear_dealloc();
}

uint8_t* PendingPropertySheet::FindOrAddPending(Tinctor::FastPropertyName name, ShaderPropertyType type, int flags)
{
    if ((flags & kShaderPropFlagAppend) == 0)
    {
        const int index = FindProperty(name, type);
        // Reuses single values only, from the merged properties first and then from the pending
        // ones. An array of the same name and type is passed over, and a separate single value is
        // added.
        if (index >= 0 && GetArraySize(index) == 0)
        {
            MakeWritable();
            return WritableValue(index);
        }
        // A plain walk through the waiting entries, whose cost grows with the batch; the append
        // flag avoids it for names known to be new.
        for (const PendingEntry& entry : m_Pending)
            if (entry.name == name.index && entry.type == static_cast<uint32_t>(type) &&
                (entry.descriptor >> kShaderPropDescArrayShift) == 0)
            {
                MakeWritable();
                return m_Data.data() + (entry.descriptor & kShaderPropDescOffsetMask);
            }
    }
    return AddPendingProperty(name, type, 0);
}

void PendingPropertySheet::SetFloatPending(Tinctor::FastPropertyName name, float value, int flags)
{
    // The value is stored as given, without the gamma conversion that SetFloat applies to colours.
    // When no room is left, nothing is written.
    if (uint8_t* target = FindOrAddPending(name, kShaderPropFloat, flags))
        std::memcpy(target, &value, sizeof(float));
}

void PendingPropertySheet::SetVectorPending(Tinctor::FastPropertyName name, const Vector4f& value, int flags)
{
    if (uint8_t* target = FindOrAddPending(name, kShaderPropVector, flags))
    {
        const float values[4] = {value.x, value.y, value.z, value.w};
        std::memcpy(target, values, sizeof(values));
    }
}

void PendingPropertySheet::SetMatrixPending(Tinctor::FastPropertyName name, const Matrix4x4f& value, int flags)
{
    if (uint8_t* target = FindOrAddPending(name, kShaderPropMatrix, flags))
        std::memcpy(target, value.GetPtr(), 16 * sizeof(float));
}

void PendingPropertySheet::MergePendingProperties()
{
    // Makes room for all waiting entries in one pass, where adding them singly would shift the
    // later ranges each time. The value block is not touched, so the offsets in old and new
    // descriptors stay valid.
    const int n = static_cast<int>(m_Pending.size());
    if (n == 0)
        return;
    MakeWritable();
    LayoutChanged();
    int counts[3] = {0, 0, 0};
    for (const PendingEntry& entry : m_Pending)
        ++counts[entry.type];
    const int oldSize = m_Start[kShaderPropTypeCount];
    const int newSize = oldSize + n;
    if (static_cast<int>(m_Names.capacity()) < newSize)
    {
        const size_t grown = m_Names.capacity() * 2 > size_t(newSize) ? m_Names.capacity() * 2 : size_t(newSize);
        m_Names.reserve(grown);
        m_Descs.reserve(grown);
    }
    m_Names.resize_uninitialized(newSize);
    m_Descs.resize_uninitialized(newSize);

    int newStart[kShaderPropTypeCount];
    int insert[3];
    int walked = 0;
    // Works out where each range will begin and where its new entries go. With starts
    // {0,2,3,3,3,3} and one float and one vector waiting, floats begin at 0 and insert at 2,
    // vectors begin at 3 and insert at 4. The loop ends once every entry has a place; the types
    // left over are empty, and walked keeps their unset starts from being read.
    for (int t = 0, total = 0; t < kShaderPropTypeCount && total < newSize; ++t, ++walked)
    {
        newStart[t] = total;
        total += m_Start[t + 1] - m_Start[t];
        if (t < 3)
        {
            insert[t] = total;
            total += counts[t];
        }
    }
    // Ranges only move towards the end, so types and entries are taken from last to first; going
    // forwards would overwrite entries that have not been moved yet.
    for (int t = walked - 1; t >= 0; --t)
    {
        const int count = m_Start[t + 1] - m_Start[t];
        if (count == 0 || newStart[t] == m_Start[t])
            continue;
        for (int i = count - 1; i >= 0; --i)
        {
            m_Names[newStart[t] + i] = m_Names[m_Start[t] + i];
            m_Descs[newStart[t] + i] = m_Descs[m_Start[t] + i];
        }
    }
    // The starts change only after the move, which still needed the old ones. Each end grows by
    // the additions of its own and all earlier types, so {0,2,3,3,3,3} becomes {0,3,5,5,5,5};
    // textures and buffers only shift.
    for (int t = 0, s = 0; t < kShaderPropTypeCount; ++t)
    {
        if (t < 3)
            s += counts[t];
        m_Start[t + 1] += s;
    }
    for (const PendingEntry& entry : m_Pending)
    {
        // New entries follow the old ones of their type in the order they were added, so the
        // companion indices in texture slots, which count from the start of the vector range,
        // remain right.
        const int p = insert[entry.type]++;
        m_Names[p] = entry.name;
        m_Descs[p] = entry.descriptor;
    }
    m_Pending.clear();
}
