#pragma once
// The identity of a network view on every peer: a scene id (kind 1, unique with the level prefix that
// was current when its scene loaded) or an id allocated at run time from the view-id batches (kind 0).
// The all-zero value is the unassigned id.

#include "Foundation/Strings/QorvaString.h"

#include <cstdint>

class BitStream;

class NetworkViewID
{
public:
    enum Kind : uint32_t
    {
        kAllocatedKind = 0,
        kSceneKind = 1,
    };

    NetworkViewID() : m_LevelPrefix(0), m_ID(0), m_Type(kAllocatedKind) {}

    static NetworkViewID MakeSceneID(uint32_t id);
    static NetworkViewID MakeAllocatedID(uint32_t id);
    static NetworkViewID Unassigned() { return NetworkViewID(); }

    // The shortest of the four wire forms; an id no form holds goes out as the unassigned id, with an error.
    void Write(BitStream& stream) const;
    // False when the stream is too short for the form its first bits name; the id is then unassigned.
    bool Read(BitStream& stream);
    // Whether one of the four wire forms holds this id.
    bool IsEncodable() const;

    bool operator==(const NetworkViewID& other) const
    {
        return m_LevelPrefix == other.m_LevelPrefix && m_ID == other.m_ID && m_Type == other.m_Type;
    }
    bool operator!=(const NetworkViewID& other) const { return !(*this == other); }

    QorvaStr ToString() const;
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }

    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    uint32_t GetID() const { return m_ID; }
    uint32_t GetType() const { return m_Type; }

    // Fields in this order: the state blob keeps the 12 bytes as they lie in memory.
    uint32_t m_LevelPrefix;
    uint32_t m_ID;
    uint32_t m_Type;
};
static_assert(sizeof(NetworkViewID) == 12, "a view id is 12 bytes in the state blob");
