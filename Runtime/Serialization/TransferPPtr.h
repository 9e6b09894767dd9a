#pragma once
// Object references and constant strings in every back end. A reference is stored as the pair
// "m_FileID" (int) and "m_PathID" (SInt64); each back end's TransferPPtr decides what the pair
// means (file-relative identifiers in file passes, the instance id itself in memory passes).

#include "Objects/BaseClasses/ConstantString.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/SerializeTraits.h"

template<class T>
struct SerializeTraits<PPtr<T> >
{
    static const char* GetTypeString(const void* = NULL) { return T::GetPPtrTypeString(); }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    // References to any class share one layout: a stored reference of another class is read.
    static bool IgnoreTypeMismatch() { return true; }
    template<class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        transfer.TransferPPtr(instanceID);
        if (transfer.IsReading() || transfer.IsReadingPPtr())
            data.SetInstanceID(instanceID);
    }
};

// A resolved reference: a reader looks the object up at once; a loading thread finds or
// produces it without reading it (the persistent manager reads it later).
template<class T>
struct SerializeTraits<ImmediatePtr<T> >
{
    static const char* GetTypeString(const void* = NULL) { return T::GetPPtrTypeString(); }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(ImmediatePtr<T>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.GetInstanceID();
        transfer.TransferPPtr(instanceID);
        if (transfer.IsReading() || transfer.IsReadingPPtr())
        {
            const bool loadingThread = (transfer.GetFlags() & kTransferThreadedLoad) != 0;
            Object* target = instanceID != 0 ? InstanceIDToObjectThreaded(instanceID, loadingThread) : NULL;
            data = ImmediatePtr<T>(ObjectAsClass<T>(target));
        }
    }
};

// A ConstantString is transferred as a string; readers assign it under the "String" label (the
// streamed reader without a temporary string).
template<>
struct SerializeTraits<ConstantString>
{
    static const char* GetTypeString(const void* = NULL) { return "string"; }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        if constexpr (requires { transfer.ReadConstantString(data); })
            transfer.ReadConstantString(data);
        else
        {
            QorvaStr text;
            if (!transfer.IsReading())
                text = data.c_str();
            SerializeTraits<QorvaStr>::Transfer(text, transfer);
            if (transfer.IsReading())
                data.Assign(text.c_str(), kMemString);
        }
    }
};
