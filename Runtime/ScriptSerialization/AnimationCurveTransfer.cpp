/*
 * Moves float animation curves between memory and the binary formats. Each Transfer handles the
 * key array first and then the two infinity settings and the rotation order; the streamed forms
 * carry no names, so writer and readers must keep that same order. The readers go through an
 * overload of TransferKeyframeArray, which checks the stored count, sizes the array with
 * ResizeKeyframeArray and then fills it. The tolerant reader first tries to copy all keys at once
 * and otherwise reads them one by one. Reading ends with InvalidateCache, since the keys may have
 * changed.
 */
#include "ScriptSerialization/AnimationCurveTransfer.h"

#include "Serialization/SafeBinaryRead.h"
#include "Serialization/StreamedBinaryRead.h"
#include "Serialization/StreamedBinaryWrite.h"

#include <cstring>

namespace
{
const size_t kStoredKeyframeSize = 4 * sizeof(float);

// Whether a stored key element is exactly today's key: the four float parts in order, 16 bytes.
bool StoredKeyMatchesLayout(const TypeTreeIterator& element)
{
    // The names are checked in order because the size alone proves little: four floats stored in
    // another order also take 16 bytes.
    static const char* const kParts[4] = {"time", "value", "inSlope", "outSlope"};
    if (element.GetNode()->m_ByteSize != static_cast<int32_t>(kStoredKeyframeSize))
        return false;
    TypeTreeIterator part = element.FirstChild();
    for (const char* name : kParts)
    {
        if (part.IsNull() || std::strcmp(part.Name(), name) != 0 || std::strcmp(part.Type(), "float") != 0 ||
            part.GetNode()->m_ByteSize != 4)
            return false;
        part = part.Next();
    }
    // A part left over after the four means a different layout, so it is refused as well.
    return part.IsNull();
}

// When the stored elements have today's fixed layout, all keys are read with one copy (each float
// swapped afterwards for big-endian data); otherwise nothing is read and false is returned.
bool ReadStoredKeysInOnePiece(FloatKeyframeArray& keys, SafeBinaryRead& transfer)
{
    const int probe = transfer.BeginTransfer("data", "Keyframe", NULL, true);
    // Nothing was opened in this case, so there is no EndTransfer to call.
    if (probe == SafeBinaryRead::kNotFound)
        return false;
    const bool matches = probe == SafeBinaryRead::kFastPath && StoredKeyMatchesLayout(transfer.GetActiveOldTypeTreeIterator());
    if (matches)
    {
        // The raw copy starts at the first stored element and fills the array's current size, so
        // the caller must have resized `keys` to the stored count beforehand.
        CachedReader& cache = transfer.GetCachedReader();
        cache.SetPosition(transfer.GetActiveBytePosition());
        cache.ReadSpan(keys.data(), keys.size() * kStoredKeyframeSize);
        if (transfer.ConvertEndianess())
            for (KeyframeTpl<float>& key : keys)
            {
                SwapEndianBytes(key.time);
                SwapEndianBytes(key.value);
                SwapEndianBytes(key.inSlope);
                SwapEndianBytes(key.outSlope);
            }
    }
    // Closes the probe on a mismatch too, keeping the begin and end calls paired.
    transfer.EndTransfer();
    return matches;
}

// The fixed byte size of the stored elements of the open array, 1 when they vary.
size_t StoredElementSize(const SafeBinaryRead& transfer)
{
    // In the type tree an array node has the size as its first child and the element as the next
    // one, hence the step from first child to sibling.
    const TypeTreeIterator array = transfer.GetActiveOldTypeTreeIterator();
    const TypeTreeIterator size = array.IsNull() ? TypeTreeIterator() : array.FirstChild();
    const TypeTreeIterator element = size.IsNull() ? TypeTreeIterator() : size.Next();
    // With no fixed size, 1 is the loosest useful bound: the count is still held against the bytes
    // left, at one byte per element.
    if (element.IsNull() || element.GetNode()->m_ByteSize <= 0)
        return 1;
    return static_cast<size_t>(element.GetNode()->m_ByteSize);
}

MemLabelIdentifier ReaderLabel(const TransferBase& transfer)
{
    const int label = transfer.GetMemoryLabel();
    // Labels of zero or below are not used for allocation and fall back to the default.
    return label > 0 ? static_cast<MemLabelIdentifier>(label) : kMemDefault;
}
}

void ResizeKeyframeArray(FloatKeyframeArray& keys, int32_t count, MemLabelIdentifier label)
{
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    // An array that already has storage keeps its label, as its block was allocated under it.
    if (keys.data() == nullptr)
        keys.set_memory_label(label);
    if (n > keys.capacity())
        keys.reserve(n);
    keys.resize_initialized(n, KeyframeTpl<float>(0.0f, 0.0f, 0.0f, 0.0f));
}

void TransferKeyframeArray(FloatKeyframeArray& keys, StreamedBinaryRead<false>& transfer)
{
    int32_t count = 0;
    // A refused count empties the array, and the caller still goes on to the fields after it.
    if (!transfer.ReadCount(count, kStoredKeyframeSize))
        count = 0;
    ResizeKeyframeArray(keys, count, ReaderLabel(transfer));
    // Key and stream share the layout: four floats per key, read in one piece.
    static_assert(sizeof(KeyframeTpl<float>) == kStoredKeyframeSize, "keys are read as raw bytes");
    // Three keys, for example, are one read of 48 bytes. An empty array may have no storage, so it
    // is skipped.
    if (count != 0)
        transfer.ReadDirect(keys.data(), count * static_cast<int>(kStoredKeyframeSize));
}

void TransferKeyframeArray(FloatKeyframeArray& keys, StreamedBinaryRead<true>& transfer)
{
    int32_t count = 0;
    if (!transfer.ReadCount(count, kStoredKeyframeSize))
        count = 0;
    ResizeKeyframeArray(keys, count, ReaderLabel(transfer));
    // Swapped data is read float by float, because each value needs its own bytes reversed.
    for (KeyframeTpl<float>& key : keys)
    {
        transfer.TransferBasicData(key.time);
        transfer.TransferBasicData(key.value);
        transfer.TransferBasicData(key.inSlope);
        transfer.TransferBasicData(key.outSlope);
    }
}

void TransferKeyframeArray(FloatKeyframeArray& keys, SafeBinaryRead& transfer)
{
    int32_t count = static_cast<int32_t>(keys.size());
    // Without a stored array the existing keys are left untouched.
    if (!transfer.BeginArrayTransfer("Array", "Array", count))
        return;
    // The element size comes from the array that is currently open, so this has to follow
    // BeginArrayTransfer.
    if (!transfer.CheckStoredCount(count, StoredElementSize(transfer)))
        count = 0;
    ResizeKeyframeArray(keys, count, ReaderLabel(transfer));
    if (count != 0 && ReadStoredKeysInOnePiece(keys, transfer))
    {
        transfer.EndArrayTransfer();
        return;
    }
    // The failed attempt may already have stepped onto the first element; without the restart the
    // loop would begin at the wrong one.
    transfer.RestartArrayElements();
    if (count != 0)
    {
        // Each lookup of "data" yields the next stored element (found at once when the elements
        // have a fixed size); an element stored under another type name is read part by part, and
        // a key whose element or part is missing keeps its value.
        for (KeyframeTpl<float>& key : keys)
        {
            ConversionFunction* converter = NULL;
            const int result = transfer.BeginTransfer("data", "Keyframe", &converter, true);
            if (result == SafeBinaryRead::kNotFound)
                continue;
            key.Transfer(transfer);
            transfer.EndTransfer();
        }
    }
    transfer.EndArrayTransfer();
}

template<> template<>
void AnimationCurveTpl<float>::Transfer(StreamedBinaryWrite<false>& transfer)
{
    // The count goes first because the readers size the array from it before they read a key.
    int32_t count = static_cast<int32_t>(m_Curve.size());
    transfer.TransferBasicData(count);
    for (KeyframeTpl<float>& key : m_Curve)
    {
        transfer.TransferBasicData(key.time);
        transfer.TransferBasicData(key.value);
        transfer.TransferBasicData(key.inSlope);
        transfer.TransferBasicData(key.outSlope);
    }
    transfer.TransferBasicData(m_PreInfinity);
    transfer.TransferBasicData(m_PostInfinity);
    transfer.TransferBasicData(m_RotationOrder);
}

template<> template<>
void AnimationCurveTpl<float>::Transfer(StreamedBinaryRead<false>& transfer)
{
    TransferKeyframeArray(m_Curve, transfer);
    transfer.TransferBasicData(m_PreInfinity);
    transfer.TransferBasicData(m_PostInfinity);
    transfer.TransferBasicData(m_RotationOrder);
    InvalidateCache();
}

template<> template<>
void AnimationCurveTpl<float>::Transfer(StreamedBinaryRead<true>& transfer)
{
    TransferKeyframeArray(m_Curve, transfer);
    transfer.TransferBasicData(m_PreInfinity);
    transfer.TransferBasicData(m_PostInfinity);
    transfer.TransferBasicData(m_RotationOrder);
    InvalidateCache();
}

template<> template<>
void AnimationCurveTpl<float>::Transfer(SafeBinaryRead& transfer)
{
    transfer.SetVersion(2);
    ConversionFunction* converter = NULL;
    const int result = transfer.BeginTransfer("m_Curve", "vector", &converter, true);
    if (result != SafeBinaryRead::kNotFound)
    {
        // A positive result means the stored data can be read as a key array. Otherwise a
        // converter is used if one was found, and without one the keys stay as they are.
        if (result > 0)
            TransferKeyframeArray(m_Curve, transfer);
        else if (converter != NULL)
            converter(&m_Curve, transfer);
        transfer.EndTransfer();
    }
    transfer.Transfer(m_PreInfinity, "m_PreInfinity");
    transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    transfer.Transfer(m_RotationOrder, "m_RotationOrder");
    // Runs even when no keys were found, because the other fields may have changed.
    InvalidateCache();
}
