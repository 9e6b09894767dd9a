#pragma once
// How the GUID the game managers store is transferred: four "unsigned int" words named
// "data[0]" to "data[3]". Hash128 and Vector2f come with the serialization's shared types.

#include "Foundation/Utilities/GUID.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializeTraits.h"
#include "Serialization/TransferPPtr.h"

template<>
struct SerializeTraits<QorvaGUID>
{
    static const char* GetTypeString(const void* = NULL) { return "GUID"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(QorvaGUID& data, TransferFunction& transfer)
    {
        static const char* const kNames[4] = {"data[0]", "data[1]", "data[2]", "data[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.data[i], kNames[i]);
    }
};
