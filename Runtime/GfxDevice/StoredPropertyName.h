#pragma once

// The stored form of a property name: a structure of type "FastPropertyName" with the name's text
// in one field "name" (a "string"). Writing stores the text of the id; reading interns the text
// read. The type-tree-checked reader interns only when it actually read "name"; otherwise the
// name keeps its previous id.

#include "Serialization/SafeBinaryRead.h"
#include "Serialization/SerializeTraits.h"
#include "GfxDevice/ShaderPropertyNames.h"

#include <type_traits>

template<>
struct SerializeTraits<Tinctor::FastPropertyName>
{
    static const char* GetTypeString(const void* = NULL) { return "FastPropertyName"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(Tinctor::FastPropertyName& data, TransferFunction& transfer)
    {
        QorvaStr text;
        if (!transfer.IsReading())
            text = data.GetName();
        transfer.Transfer(text, "name");
        bool read = transfer.IsReading();
        if constexpr (std::is_same<TransferFunction, SafeBinaryRead>::value)
            read = transfer.DidReadLastProperty();
        if (read)
            data.Init(text.c_str());
    }
};
