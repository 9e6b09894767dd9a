/*
 * Gives a style its starting values and fills one from stored data through SafeBinaryRead. Scalars
 * go through TRANSFER, composite parts through TransferAnyType, and a field the data lacks keeps
 * what the constructor or the caller put there.
 */
#include "ScriptSerialization/GUIStyle.h"

#include "Serialization/SafeBinaryRead.h"

// States, offsets and the font are absent from this list because their own member initialisers
// apply: opaque black text, zero offsets, instance id 0.
GUIStyle::GUIStyle()
    : m_Alignment(0),
      m_WordWrap(false),
      m_RichText(true),
      m_TextClipping(0),
      m_ImagePosition(0),
      m_ContentOffset(0.0f, 0.0f),
      m_ClipOffset(0.0f, 0.0f),
      m_FixedWidth(0.0f),
      m_FixedHeight(0.0f),
      m_FontSize(0),
      m_FontStyle(0),
      m_StretchWidth(true),
      m_StretchHeight(false)
{
}

namespace
{
// A value whose stored node may carry another type name: its parts are matched by name.
template<class T>
void TransferAnyType(SafeBinaryRead& transfer, T& value, const char* name)
{
    ConversionFunction* converter = NULL;
    // Nothing was entered when the name is not found, so this return skips EndTransfer, which
    // pairs with a successful BeginTransfer only.
    if (transfer.BeginTransfer(name, SerializeTraits<T>::GetTypeString(&value), &converter, true) ==
        SafeBinaryRead::kNotFound)
        return;
    SerializeTraits<T>::Transfer(value, transfer);
    transfer.EndTransfer();
}
}

template<>
void GUIStyle::Transfer(SafeBinaryRead& transfer)
{
    TRANSFER(m_Name);
    for (int i = 0; i < kStateCount; ++i)
    {
        // Must follow the member order from m_Normal on, because GetState indexes from there: 5 is
        // m_OnHover.
        static const char* const kStateNames[kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                             "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
        TransferAnyType(transfer, GetState(i), kStateNames[i]);
    }
    for (int i = 0; i < kOffsetCount; ++i)
    {
        static const char* const kOffsetNames[kOffsetCount] = {"m_Border", "m_Margin", "m_Padding", "m_Overflow"};
        TransferAnyType(transfer, GetOffset(i), kOffsetNames[i]);
    }
    TransferAnyType(transfer, m_Font, "m_Font");
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    TRANSFER(m_Alignment);
    TRANSFER(m_WordWrap);
    TRANSFER(m_RichText);
    TRANSFER(m_TextClipping);
    TRANSFER(m_ImagePosition);
    TransferAnyType(transfer, m_ContentOffset, "m_ContentOffset");
    TRANSFER(m_FixedWidth);
    TRANSFER(m_FixedHeight);
    TRANSFER(m_StretchWidth);
    TRANSFER(m_StretchHeight);
}
