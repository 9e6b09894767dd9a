#pragma once
// TextMesh (class id 102): a string as geometry in the scene. It fills a private Mesh from the text
// mesh cache, placed in the game object's local space, and hands it to the MeshRenderer beside it.

#include "Foundation/Strings/QorvaString.h"
#include "Math/Color.h"
#include "Objects/GameObjects/GameObject.h"
#include "Serialization/TransferPPtr.h"
#include "Text/Font.h"

class Mesh;

class TextMesh : public Qorva::Component
{
    DECLARE_OBJECT_CLASS(TextMesh, Qorva::Component)
public:
    TextMesh(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TextMesh() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    Font* GetFont() const;
    Mesh* GetMesh();
    void ApplyToMesh();
    void SetupMeshRenderer();

    const QorvaStr& GetText() const { return m_Text; }
    void SetText(const QorvaStr& text);
    void SetFont(PPtr<Font> font);
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size);
    int GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int style);
    int GetAlignment() const { return m_Alignment; }
    void SetAlignment(int alignment);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetOffsetZ(float offset);
    int GetAnchor() const { return m_Anchor; }
    void SetAnchor(int anchor);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float size);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size);
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);
    // How many times the mesh was rebuilt (setters that change nothing rebuild nothing).
    int GetRebuildCount() const { return m_RebuildCount; }

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    static void OnDidAddComponent(void* receiver, int messageIndex, MessageData& data);

    QorvaStr m_Text;
    float m_OffsetZ;
    float m_CharacterSize;
    float m_LineSpacing;
    int16_t m_Anchor;
    int16_t m_Alignment;
    float m_TabSize;
    int32_t m_FontSize;
    int32_t m_FontStyle;
    bool m_RichText;
    PPtr<Font> m_Font;
    ColorRGBA32 m_Color;
    Mesh* m_Mesh;
    int m_RebuildCount;
};

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Text);
    transfer.Align();
    TRANSFER(m_OffsetZ);
    TRANSFER(m_CharacterSize);
    TRANSFER(m_LineSpacing);
    TRANSFER(m_Anchor);
    TRANSFER(m_Alignment);
    TRANSFER(m_TabSize);
    TRANSFER(m_FontSize);
    TRANSFER(m_FontStyle);
    TRANSFER(m_RichText);
    transfer.Align();
    TRANSFER(m_Font);
    TRANSFER(m_Color);
}

void RegisterTextMeshClass();
