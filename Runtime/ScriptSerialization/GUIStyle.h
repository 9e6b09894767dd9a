#pragma once
// The native value behind a managed GUIStyle: a name, eight visual states, four rect offsets, a
// font reference and the text and layout settings. One Transfer template in serialized order
// serves the streamed writer and readers, the reference remapper and the type-tree generator;
// the tolerant reader has its own specialisation that takes the composite parts whatever their
// stored type names.

#include "Foundation/Strings/QorvaString.h"
#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/SerializeTraits.h"

#include <cstdint>

// An object reference kept as a bare instance id (the referenced classes are not part of this
// player yet); serialized as "PPtr<...>" with the name the kind gives.
template<class Kind>
struct InstanceIDReference
{
    int32_t m_InstanceID = 0;

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }
    bool operator==(const InstanceIDReference& other) const { return m_InstanceID == other.m_InstanceID; }
};

struct Texture2DReferenceKind { static const char* GetPPtrTypeString() { return "PPtr<Texture2D>"; } };
struct FontReferenceKind { static const char* GetPPtrTypeString() { return "PPtr<Font>"; } };

template<class Kind>
struct SerializeTraits<InstanceIDReference<Kind> >
{
    static const char* GetTypeString(const void* = NULL) { return Kind::GetPPtrTypeString(); }
    static bool AllowTransferOptimization() { return false; }
    static bool IsBasicType() { return false; }
    static bool IgnoreTypeMismatch() { return true; }
    template<class TransferFunction>
    static void Transfer(InstanceIDReference<Kind>& data, TransferFunction& transfer)
    {
        int32_t instanceID = data.m_InstanceID;
        transfer.TransferPPtr(instanceID);
        if (transfer.IsReading() || transfer.IsReadingPPtr())
            data.m_InstanceID = instanceID;
    }
};

// A float colour as "ColorRGBA" with the parts "r", "g", "b", "a".
struct SerializedColorRGBAf
{
    ColorRGBAf& color;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(color.r, "r", kMetaHidden);
        transfer.Transfer(color.g, "g", kMetaHidden);
        transfer.Transfer(color.b, "b", kMetaHidden);
        transfer.Transfer(color.a, "a", kMetaHidden);
    }
};

struct RectOffset
{
    int32_t m_Left = 0;
    int32_t m_Right = 0;
    int32_t m_Top = 0;
    int32_t m_Bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Left);
        TRANSFER(m_Right);
        TRANSFER(m_Top);
        TRANSFER(m_Bottom);
    }
    bool operator==(const RectOffset& o) const
    {
        return m_Left == o.m_Left && m_Right == o.m_Right && m_Top == o.m_Top && m_Bottom == o.m_Bottom;
    }
};

struct GUIStyleState
{
    InstanceIDReference<Texture2DReferenceKind> m_Background;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Background);
        SerializedColorRGBAf color = {m_TextColor};
        transfer.Transfer(color, "m_TextColor");
    }
};

class SafeBinaryRead;

class GUIStyle
{
public:
    enum { kStateCount = 8, kOffsetCount = 4 };

    GUIStyle();
    GUIStyle(const GUIStyle& other) = default;
    GUIStyle& operator=(const GUIStyle& other) = default;

    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The states by index, 0 normal to 7 on-focused; the offsets 0 border to 3 overflow.
    GUIStyleState& GetState(int index) { return (&m_Normal)[index]; }
    RectOffset& GetOffset(int index) { return (&m_Border)[index]; }

    QorvaStr m_Name;
    GUIStyleState m_Normal;
    GUIStyleState m_Hover;
    GUIStyleState m_Active;
    GUIStyleState m_Focused;
    GUIStyleState m_OnNormal;
    GUIStyleState m_OnHover;
    GUIStyleState m_OnActive;
    GUIStyleState m_OnFocused;
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    InstanceIDReference<FontReferenceKind> m_Font;
    int32_t m_Alignment;
    bool m_WordWrap;
    bool m_RichText;
    int32_t m_TextClipping;
    int32_t m_ImagePosition;
    Vector2f m_ContentOffset;
    Vector2f m_ClipOffset;  // set by the GUI while drawing; never serialized
    float m_FixedWidth;
    float m_FixedHeight;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    bool m_StretchWidth;
    bool m_StretchHeight;
};

// Serialized order: the font size and style follow the font, ahead of the alignment.
template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Normal);
    TRANSFER(m_Hover);
    TRANSFER(m_Active);
    TRANSFER(m_Focused);
    TRANSFER(m_OnNormal);
    TRANSFER(m_OnHover);
    TRANSFER(m_OnActive);
    TRANSFER(m_OnFocused);
    TRANSFER(m_Border);
    TRANSFER(m_Margin);
    TRANSFER(m_Padding);
    TRANSFER(m_Overflow);
    TRANSFER(m_Font);
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    TRANSFER(m_Alignment);
    TRANSFER(m_WordWrap);
    TRANSFER(m_RichText);
    transfer.Align();
    TRANSFER(m_TextClipping);
    TRANSFER(m_ImagePosition);
    TRANSFER(m_ContentOffset);
    TRANSFER(m_FixedWidth);
    TRANSFER(m_FixedHeight);
    TRANSFER(m_StretchWidth);
    TRANSFER(m_StretchHeight);
    transfer.Align();
}

// By name: the plain values with their type checked, the states, offsets, font and content
// offset whatever their stored type names. A field the data lacks keeps its value.
template<>
void GUIStyle::Transfer(SafeBinaryRead& transfer);
