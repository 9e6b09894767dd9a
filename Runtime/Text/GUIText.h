#pragma once
// GUIText (class id 132): legacy screen-space text. The game object's position is the anchor point
// in viewport coordinates; each camera's GUI layer draws the cached mesh of the text with the
// element's material, in viewport units or, with pixel correction, one font pixel per screen pixel.

#include "Foundation/Strings/QorvaString.h"
#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Rendering/GUILayer.h"
#include "Serialization/TransferPPtr.h"
#include "Text/Font.h"

class Material;
class TextMeshGenerator;

class GUIText : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUIText, GUIElement)
public:
    GUIText(MemLabelIdentifier label, ObjectCreationMode mode);
    ~GUIText() override;

    void Reset() override;
    void RenderGUIElement(const Rectf& cameraRect) override;
    // In the camera's pixel space, as the other GUI elements' rectangles are.
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Font* GetFont() const;
    // The font and the material to draw with: the element's, the font's default material, else the
    // built-in font's; false when none is found.
    bool GetFontAndMaterial(Font*& font, Material*& material) const;
    Material* GetMaterial() const;
    void SetMaterial(Material* material) { m_Material = PPtr<Material>(material); }
    void SetFont(PPtr<Font> font) { m_Font = font; }

    const QorvaStr& GetText() const { return m_Text; }
    void SetText(const QorvaStr& text) { m_Text = text; }
    int GetAnchor() const { return m_Anchor; }
    void SetAnchor(int anchor) { m_Anchor = int16_t(anchor); }
    int GetAlignment() const { return m_Alignment; }
    void SetAlignment(int alignment) { m_Alignment = int16_t(alignment); }
    bool GetPixelCorrect() const { return m_PixelCorrect; }
    void SetPixelCorrect(bool pixelCorrect) { m_PixelCorrect = pixelCorrect; }
    const Vector2f& GetPixelOffset() const { return m_PixelOffset; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size) { m_TabSize = size; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style) { m_FontStyle = style; }
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText) { m_RichText = richText; }
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    TextMeshGenerator* GetEntry(Font* font) const;

    QorvaStr m_Text;
    int16_t m_Anchor;
    int16_t m_Alignment;
    Vector2f m_PixelOffset;
    float m_LineSpacing;
    float m_TabSize;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    ColorRGBA32 m_Color;
    bool m_PixelCorrect;
    bool m_RichText;
};

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", 0x800);
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Alignment, "m_Alignment", 0x800);
    TRANSFER(m_PixelOffset);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_TabSize);
    TRANSFER(m_Font);
    TRANSFER(m_Material);
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    TRANSFER(m_Color);
    TRANSFER(m_PixelCorrect);
    TRANSFER(m_RichText);
}

void RegisterGUITextClass();
