#pragma once

#include <cstdint>

#include "Foundation/Strings/QorvaString.h"

// The serialization's per-field meta flags; only the hidden flag (1) is used here.
enum TransferMetaFlags : uint32_t;

// A byte range of a resource file, as serialized records name it (an audio clip's sound data).
struct StreamedResource
{
    QorvaStr m_Source;     // path of the resource file
    uint64_t m_Offset = 0; // byte offset in it
    uint64_t m_Size = 0;   // byte count

    static const char* GetTypeString() { return "StreamedResource"; }

    bool operator==(const StreamedResource& other) const
    {
        return m_Source == other.m_Source && m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }

    // "m_Source" (string, aligned after), "m_Offset" and "m_Size" (UInt64), each with meta flag 1.
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const TransferMetaFlags kHidden = static_cast<TransferMetaFlags>(1);
        transfer.Transfer(m_Source, "m_Source", kHidden);
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset", kHidden);
        transfer.Transfer(m_Size, "m_Size", kHidden);
    }
};
