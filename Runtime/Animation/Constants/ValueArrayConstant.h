#pragma once
// Value layouts and typed value arrays. A layout (ValueArrayConstant) lists values by id, each with
// its type and its slot in the array of that type; a ValueArray holds the values themselves in six
// typed groups. Controllers describe their parameters this way, clips and bindings their animated
// values.

#include "Animation/Constants/BlobFormat.h"

#include <cstdint>

// m_Type values of a layout entry; other types take no slot in a value array.
enum ValueKind : uint32_t
{
    kValueFloat = 1,
    kValueInt = 3,
    kValueBool = 4,
    kValuePosition = 6,
    kValueRotation = 7,
    kValueScale = 8,
    kValueTrigger = 9,
    kValueNone = 10
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    uint32_t m_Type = kValueNone;
    uint32_t m_Index = 0;
    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_TypeID, "m_TypeID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_ValueArray, "m_ValueArray", transfer);
    }
};

struct ValueArray
{
    BlobArray<bool> m_BoolValues;
    BlobArray<int32_t> m_IntValues;
    BlobArray<float> m_FloatValues;
    BlobArray<float3> m_PositionValues;
    BlobArray<float4> m_QuaternionValues;
    BlobArray<float3> m_ScaleValues;
    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(m_BoolValues, "m_BoolValues", transfer);
        TransferBlobArray(m_IntValues, "m_IntValues", transfer);
        TransferBlobArray(m_FloatValues, "m_FloatValues", transfer);
        TransferBlobArray(m_PositionValues, "m_PositionValues", transfer);
        TransferBlobArray(m_QuaternionValues, "m_QuaternionValues", transfer);
        TransferBlobArray(m_ScaleValues, "m_ScaleValues", transfer);
    }
};

static_assert(sizeof(ValueConstant) == 16 && sizeof(ValueArrayConstant) == 16 && sizeof(ValueArray) == 96, "value layouts");
