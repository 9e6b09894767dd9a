#pragma once
// Encodes every value a legacy network message carries over a bit stream, and the delta compression
// of state synchronisation: against a reference state (the bytes of the last state sent or received
// for a view) a value travels only when it changed, as a flag bit and the value, and the state written
// or read is recorded so that the next message can be compressed against it. The state blob is each
// peer's own (never sent): the values in order, little-endian, without padding.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Networking/NetworkViewID.h"

#include <cstddef>
#include <cstdint>

class BitStream;

class BitstreamPacker
{
public:
    // Strings carry at most this many bytes with their terminator.
    static const uint32_t kMaxStringBytes = 4096;

    BitstreamPacker(BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* reference, int referenceSize,
                    bool reading);
    BitstreamPacker(BitStream& stream, bool reading);

    void Serialize(bool& value);
    void Serialize(char& value);
    void Serialize(int16_t& value);
    void Serialize(int32_t& value);
    void Serialize(float& value, float maxDelta = 0.0f);
    void Serialize(Vector3f& value, float maxDelta = 0.0f);
    void Serialize(Quaternionf& value, float maxDelta = 0.0f);
    void Serialize(NetworkViewID& value);
    void Serialize(QorvaStr& value);
    // A block of length bytes as it lies in memory; only without a reference state.
    void Serialize(char* data, int& length);

    bool IsReading() const { return m_Reading; }
    bool IsWriting() const { return !m_Reading; }
    bool HasChanged() const { return m_Changed; }
    bool IsOk() const { return m_Ok; }
    // True once a float read from the stream was not finite (that value was refused: the variable
    // kept what it held).
    bool ReadNonFinite() const { return m_NonFinite; }

    // A state's shape: the kind of each value in the order it was served (a byte block's kind is
    // followed by its length, four bytes). A script's state is read by the script itself, value by
    // value; its shape lets the whole state be read and judged before the script sees any of it.
    enum ShapeKind : uint8_t
    {
        kShapeBool,
        kShapeChar,
        kShapeShort,
        kShapeInt,
        kShapeViewID,
        kShapeFloat,
        kShapeString,
        kShapeBytes
    };
    // Appends the kind of every value served from now on to `shape` (null stops recording).
    void RecordShape(dynamic_array<uint8_t>* shape) { m_Shape = shape; }
    // Reads values of the kinds a shape lists and drops them; false when the shape itself is cut.
    // Whether they were there and finite is what IsOk and ReadNonFinite tell afterwards.
    bool ReadShape(const uint8_t* shape, size_t size);

private:
    bool IsDelta() const { return m_NewState != nullptr; }
    // The reference value's bytes at the cursor (zero when the reference is shorter); the cursor advances.
    void TakeReference(void* out, size_t size);
    void AppendState(const void* data, size_t size);
    template<class T> void SerializeExact(T& value);
    void SerializeFloat(float& value, float maxDelta);
    void ReadFloat(float& value);
    void Record(ShapeKind kind)
    {
        if (m_Shape != nullptr)
            m_Shape->push_back(uint8_t(kind));
    }

    BitStream& m_Stream;
    size_t m_ReferenceCursor;
    const uint8_t* m_Reference;
    size_t m_ReferenceSize;
    dynamic_array<uint8_t>* m_NewState;
    size_t m_NewStateCursor;
    bool m_Changed;
    bool m_Reading;
    bool m_Ok;
    bool m_NonFinite;
    dynamic_array<uint8_t>* m_Shape = nullptr;
};
