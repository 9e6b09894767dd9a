/*
 * Writes values to a bit stream and reads them back through the same Serialize calls, so both
 * sides must make them in the same order. In plain mode each value goes whole. In delta mode a
 * value is compared with the next part of a reference state, and what the receiver ends up with is
 * appended to a new state that can serve as a later reference. Except for bools and raw bytes, an
 * unchanged value then costs one 0 bit, and a changed one a 1 bit plus the value. Failed reads
 * clear m_Ok, and m_Changed tells a writer whether anything differed.
 */
#include "Networking/BitstreamPacker.h"

#include "Foundation/Log/Log.h"
#include "Platform/PeerKit/BitStream.h"
#include "Platform/PeerKit/StringCompressor.h"

#include <cmath>
#include <cstring>

namespace
{
// The plain forms of the values, shared by both modes.
void WritePlain(BitStream& stream, char value) { stream.Write(uint8_t(value)); }
void WritePlain(BitStream& stream, int16_t value) { stream.Write(value); }
void WritePlain(BitStream& stream, int32_t value) { stream.Write(value); }
void WritePlain(BitStream& stream, const NetworkViewID& value) { value.Write(stream); }

bool ReadPlain(BitStream& stream, char& value)
{
    // Goes through an unsigned byte because the sign of char depends on the platform; -1 travels
    // as 255.
    uint8_t raw;
    if (!stream.Read(raw))
        return false;
    value = char(raw);
    return true;
}
bool ReadPlain(BitStream& stream, int16_t& value) { return stream.Read(value); }
bool ReadPlain(BitStream& stream, int32_t& value) { return stream.Read(value); }
bool ReadPlain(BitStream& stream, NetworkViewID& value)
{
    // Read into a temporary so that a failed read leaves the caller's id as it was.
    NetworkViewID read;
    if (!read.Read(stream))
        return false;
    value = read;
    return true;
}

bool SameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The overload is picked by type and the argument is not read. A new type for SerializeExact needs
// an overload here, one each of WritePlain and ReadPlain, and a case in ReadShape.
BitstreamPacker::ShapeKind ShapeKindOf(const char&) { return BitstreamPacker::kShapeChar; }
BitstreamPacker::ShapeKind ShapeKindOf(const int16_t&) { return BitstreamPacker::kShapeShort; }
BitstreamPacker::ShapeKind ShapeKindOf(const int32_t&) { return BitstreamPacker::kShapeInt; }
BitstreamPacker::ShapeKind ShapeKindOf(const NetworkViewID&) { return BitstreamPacker::kShapeViewID; }
}

// A null reference or a size of zero or less becomes an empty reference, against which values
// compare as zero. The stream, reference and new state are kept by address, so they must outlive
// the packer.
BitstreamPacker::BitstreamPacker(BitStream& stream, dynamic_array<uint8_t>* newState, const uint8_t* reference,
                                 int referenceSize, bool reading)
    : m_Stream(stream), m_ReferenceCursor(0), m_Reference(reference),
      m_ReferenceSize(reference != nullptr && referenceSize > 0 ? size_t(referenceSize) : 0), m_NewState(newState),
      m_NewStateCursor(0), m_Changed(false), m_Reading(reading), m_Ok(true), m_NonFinite(false)
{
}

BitstreamPacker::BitstreamPacker(BitStream& stream, bool reading)
    : BitstreamPacker(stream, nullptr, nullptr, 0, reading)
{
}

// Copies the next `size` reference bytes, or zeros when too few are left. The cursor moves either
// way: with 6 bytes, a first int takes 4, a second finds only 2 and reads as 0, and the cursor
// stands at 8. From then on every value is zero, and the first half of the test keeps the unsigned
// subtraction from wrapping.
void BitstreamPacker::TakeReference(void* out, size_t size)
{
    if (m_ReferenceCursor <= m_ReferenceSize && m_ReferenceSize - m_ReferenceCursor >= size)
        std::memcpy(out, m_Reference + m_ReferenceCursor, size);
    else
        std::memset(out, 0, size);
    m_ReferenceCursor += size;
}

void BitstreamPacker::AppendState(const void* data, size_t size)
{
    // Grows the state only when needed, so bytes already in the array are overwritten from the
    // start.
    if (m_NewState->size() < m_NewStateCursor + size)
        m_NewState->resize_initialized(m_NewStateCursor + size);
    if (size > 0)
        std::memcpy(m_NewState->data() + m_NewStateCursor, data, size);
    m_NewStateCursor += size;
}

// For kinds that must arrive unchanged to the last bit. Any difference from the reference sends
// the whole value.
template<class T> void BitstreamPacker::SerializeExact(T& value)
{
    Record(ShapeKindOf(value));
    if (!IsDelta())
    {
        // The read stands before && so that it still runs after an earlier failure; once false,
        // m_Ok stays false.
        if (m_Reading)
            m_Ok = ReadPlain(m_Stream, value) && m_Ok;
        else
        {
            WritePlain(m_Stream, value);
            m_Changed = true;
        }
        return;
    }
    T reference;
    TakeReference(&reference, sizeof(T));
    if (m_Reading)
    {
        bool flag = false;
        if (!m_Stream.ReadBit(flag))
            m_Ok = false;
        if (flag)
        {
            if (!ReadPlain(m_Stream, value))
                m_Ok = false;
        }
        else
            value = reference;
        // Appended even after a failed read, so that the following values keep their offsets in
        // the state.
        AppendState(&value, sizeof(T));
        return;
    }
    if (SameBytes(&value, &reference, sizeof(T)))
    {
        m_Stream.Write0();
        AppendState(&reference, sizeof(T));
        return;
    }
    m_Stream.Write1();
    WritePlain(m_Stream, value);
    AppendState(&value, sizeof(T));
    m_Changed = true;
}

void BitstreamPacker::Serialize(bool& value)
{
    Record(kShapeBool);
    if (!IsDelta())
    {
        if (m_Reading)
            m_Ok = m_Stream.ReadBit(value) && m_Ok;
        else
        {
            m_Stream.WriteBit(value);
            m_Changed = true;
        }
        return;
    }
    // A bool has no changed flag, since its own bit costs no more than the flag would. With no
    // reference left it compares with 0, so true counts as a change and false does not.
    uint8_t reference;
    TakeReference(&reference, 1);
    if (m_Reading)
    {
        if (!m_Stream.ReadBit(value))
            m_Ok = false;
    }
    else
    {
        m_Stream.WriteBit(value);
        if (uint8_t(value ? 1 : 0) != reference)
            m_Changed = true;
    }
    const uint8_t stored = value ? 1 : 0;
    AppendState(&stored, 1);
}

void BitstreamPacker::Serialize(char& value) { SerializeExact(value); }
void BitstreamPacker::Serialize(int16_t& value) { SerializeExact(value); }
void BitstreamPacker::Serialize(int32_t& value) { SerializeExact(value); }
void BitstreamPacker::Serialize(NetworkViewID& value)
{
    // An id with no wire form is written (and so recorded) as the unassigned id.
    if (!m_Reading && !value.IsEncodable())
    {
        ErrorString(QorvaStr("Network view ID ") + value.ToString() + " has no wire form; it is sent as the unassigned ID");
        // The replacement is what gets compared and recorded, so the state matches what the
        // receiver holds. The caller's own value is not altered.
        NetworkViewID sent;
        SerializeExact(sent);
        return;
    }
    SerializeExact(value);
}

void BitstreamPacker::ReadFloat(float& value)
{
    float read = 0.0f;
    if (!m_Stream.Read(read))
    {
        m_Ok = false;
        return;
    }
    // A peer's value that is not finite is refused: the value keeps what it held.
    if (!std::isfinite(read))
    {
        // This is kept apart from m_Ok because the stream itself is still in step: the four bytes
        // were read, only their value was turned down.
        m_NonFinite = true;
        return;
    }
    value = read;
}

void BitstreamPacker::SerializeFloat(float& value, float maxDelta)
{
    Record(kShapeFloat);
    if (!IsDelta())
    {
        if (m_Reading)
            ReadFloat(value);
        else
        {
            m_Stream.Write(value);
            m_Changed = true;
        }
        return;
    }
    float reference;
    TakeReference(&reference, 4);
    if (m_Reading)
    {
        bool flag = false;
        if (!m_Stream.ReadBit(flag))
            m_Ok = false;
        if (flag)
            ReadFloat(value);
        else
            value = reference;
        AppendState(&value, 4);
        return;
    }
    // A NaN fails this comparison and is therefore sent as a change.
    if (std::fabs(value - reference) <= maxDelta)
    {
        m_Stream.Write0();
        // Records the reference and not the current value, so slow drift adds up until it is sent.
        // With maxDelta 0.5 and reference 1.0, a value of 1.25 sends nothing and 1.0 stays
        // recorded; 1.625 is then 0.625 away and goes out.
        AppendState(&reference, 4);
        return;
    }
    m_Stream.Write1();
    m_Stream.Write(value);
    AppendState(&value, 4);
    m_Changed = true;
}

void BitstreamPacker::Serialize(float& value, float maxDelta) { SerializeFloat(value, maxDelta); }

void BitstreamPacker::Serialize(Vector3f& value, float maxDelta)
{
    // Each component has its own flag and reference, so a move along one axis sends one float and
    // two 0 bits. The shape sees three separate floats.
    for (int i = 0; i < 3; ++i)
        SerializeFloat(value[i], maxDelta);
}

void BitstreamPacker::Serialize(Quaternionf& value, float maxDelta)
{
    for (int i = 0; i < 4; ++i)
        SerializeFloat(value[i], maxDelta);
}

void BitstreamPacker::Serialize(QorvaStr& value)
{
    Record(kShapeString);
    const StringCompressor& code = StringCompressor::Instance();
    if (!IsDelta())
    {
        if (m_Reading)
        {
            QorvaStr read;
            code.DecodeString(read, kMaxStringBytes, m_Stream);
            value = read;
        }
        else
        {
            code.EncodeString(value.data(), value.size(), kMaxStringBytes - 1, m_Stream);
            m_Changed = true;
        }
        return;
    }

    // The reference string: its stored length and bytes, when they are present.
    QorvaStr reference;
    if (m_ReferenceCursor <= m_ReferenceSize && m_ReferenceSize - m_ReferenceCursor >= 4)
    {
        int32_t length;
        std::memcpy(&length, m_Reference + m_ReferenceCursor, 4);
        m_ReferenceCursor += 4;
        if (length > 0)
        {
            // If the stored bytes are cut short the reference stays empty, but the cursor still
            // moves past them, so later values read as zeros and not as pieces of this text.
            if (m_ReferenceSize - m_ReferenceCursor >= size_t(length))
                reference.assign(reinterpret_cast<const char*>(m_Reference + m_ReferenceCursor), size_t(length));
            m_ReferenceCursor += size_t(length);
        }
    }

    QorvaStr result;
    if (m_Reading)
    {
        bool flag = false;
        if (!m_Stream.ReadBit(flag))
            m_Ok = false;
        // A text that cannot be decoded falls back to the reference, just like an unchanged one.
        if (!flag || !code.DecodeString(result, kMaxStringBytes, m_Stream))
            result = reference;
        value = result;
    }
    else
    {
        // The state records what the receiver gets: the text as the encoder cuts it.
        result = value.size() > kMaxStringBytes - 1 ? value.substr(0, kMaxStringBytes - 1) : value;
        if (result == reference)
            m_Stream.Write0();
        else
        {
            m_Stream.Write1();
            code.EncodeString(result.data(), result.size(), kMaxStringBytes - 1, m_Stream);
            m_Changed = true;
        }
    }
    const int32_t length = int32_t(result.size());
    AppendState(&length, 4);
    AppendState(result.data(), result.size());
}

// Raw bytes are sent whole in both modes and touch neither the reference nor the new state. A
// length of zero or less writes nothing and leaves no trace in the shape, so both sides must agree
// on the length beforehand.
void BitstreamPacker::Serialize(char* data, int& length)
{
    if (length <= 0)
        return;
    if (m_Shape != nullptr)
    {
        Record(kShapeBytes);
        const int32_t recorded = length;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&recorded);
        // The length follows the kind byte in this machine's byte order, as ReadShape takes it
        // back.
        m_Shape->insert(m_Shape->end(), bytes, bytes + 4);
    }
    if (m_Reading)
        m_Ok = m_Stream.ReadBytes(data, size_t(length)) && m_Ok;
    else
    {
        m_Stream.WriteBytes(data, size_t(length));
        m_Changed = true;
    }
}

// Reads the values that a recorded shape describes and drops them; what remains is the advanced
// stream and, in delta mode, the new state. The packer must be a reading one. False means the
// shape itself is malformed, while trouble in the stream shows in m_Ok.
bool BitstreamPacker::ReadShape(const uint8_t* shape, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        switch (shape[i])
        {
        case kShapeBool:
        {
            bool value = false;
            Serialize(value);
            break;
        }
        case kShapeChar:
        {
            char value = 0;
            Serialize(value);
            break;
        }
        case kShapeShort:
        {
            int16_t value = 0;
            Serialize(value);
            break;
        }
        case kShapeInt:
        {
            int32_t value = 0;
            Serialize(value);
            break;
        }
        case kShapeViewID:
        {
            NetworkViewID value;
            Serialize(value);
            break;
        }
        case kShapeFloat:
        {
            // A value refused for not being finite is recorded as the reference held it.
            float value = 0.0f;
            // Peeks at the reference without moving the cursor, since Serialize takes the same
            // four bytes itself.
            if (IsDelta() && m_ReferenceCursor <= m_ReferenceSize && m_ReferenceSize - m_ReferenceCursor >= 4)
                std::memcpy(&value, m_Reference + m_ReferenceCursor, 4);
            Serialize(value);
            break;
        }
        case kShapeString:
        {
            QorvaStr value;
            Serialize(value);
            break;
        }
        case kShapeBytes:
        {
            // In a shape of 6 bytes with kShapeBytes at index 1, exactly 4 remain for the length.
            // The index then moves to 5, and the loop's own step ends the walk.
            if (size - i - 1 < 4)
                return false;
            int32_t length;
            std::memcpy(&length, shape + i + 1, 4);
            i += 4;
            // Checked before allocating, so a length larger than the rest of the stream reserves
            // no memory. The product is taken in 64 bits because a large int times 8 would
            // overflow 32.
            if (length <= 0 || uint64_t(length) * 8 > m_Stream.GetNumberOfUnreadBits())
            {
                m_Ok = false;
                break;
            }
            dynamic_array<char> bytes(kMemTempAlloc);
            bytes.resize_initialized(size_t(length));
            Serialize(bytes.data(), length);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}
