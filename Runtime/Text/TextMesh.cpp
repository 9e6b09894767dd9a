#include "Text/TextMesh.h"

#include "Foundation/Unicode/UnicodeConversion.h"
#include "Math/Geometry/Intersection.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Renderers/MeshRenderer.h"
#include "Serialization/TransferRedirects.h"
#include "Text/TextMeshGenerator.h"

IMPLEMENT_OBJECT_CLASS(TextMesh, "TextMesh", false, false)

TextMesh::TextMesh(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_OffsetZ(0.0f),
      m_CharacterSize(1.0f),
      m_LineSpacing(1.0f),
      m_Anchor(0),
      m_Alignment(0),
      m_TabSize(4.0f),
      m_FontSize(0),
      m_FontStyle(0),
      m_RichText(true),
      m_Color(0xFFFFFFFFu),
      m_Mesh(nullptr),
      m_RebuildCount(0)
{
}

TextMesh::~TextMesh() {}

void TextMesh::Reset()
{
    Super::Reset();
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_OffsetZ = 0.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_TabSize = 4.0f;
}

void TextMesh::MainThreadCleanup()
{
    if (m_Mesh != nullptr)
        DestroySingleObject(m_Mesh);
    m_Mesh = nullptr;
    Super::MainThreadCleanup();
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font.Dereference())
        return font;
    return GetBuiltinFont();
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = NewObject<Mesh>(kMemBaseObject);
        m_Mesh->Reset();
        m_Mesh->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
        m_Mesh->SetHideFlags(61);
    }
    return m_Mesh;
}

void TextMesh::ApplyToMesh()
{
    ++m_RebuildCount;
    Mesh* mesh = GetMesh();
    Font* font = GetFont();
    dynamic_array<uint16_t> text(kMemTempAlloc);
    ConvertUTF8ToUTF16Array(m_Text.data(), m_Text.size(), text);
    TextMeshGenerator* entry = GetTextMeshGenerator(text.data(), int(text.size()), font, m_Anchor, m_Alignment, 0.0f, m_TabSize,
                                                    m_LineSpacing, m_RichText, false, m_Color, 1.0f, m_FontSize, m_FontStyle);
    const float w = entry->GetRect().width, h = entry->GetRect().height;
    const Vector2f offset = entry->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    float x = offset.x;
    if (m_Alignment == 1)
        x += w / 2.0f;
    else if (m_Alignment == 2)
        x += w;
    const float k = m_CharacterSize * (font != nullptr ? font->GetPixelScale() : 1.0f);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(k * x, k * offset.y, m_OffsetZ));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(k, -k, k));
    matrix *= scale;
    if (Mesh* source = entry->GetMesh())
    {
        mesh->CopyTransformed(*source, matrix);
        AABB bounds;
        TransformAABB(source->GetBounds(), matrix, bounds);
        mesh->SetBounds(bounds);
    }
    if (GameObject* go = GetGameObjectPtr())
        if (Qorva::Component* component = go->QueryComponentExactTypeImplementation(kClassIDMeshRenderer))
            static_cast<MeshRenderer*>(component)->SetSharedMesh(PPtr<Mesh>(mesh));
}

void TextMesh::SetupMeshRenderer()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    Qorva::Component* component = go->QueryComponentExactTypeImplementation(kClassIDMeshRenderer);
    if (component == nullptr)
        return;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(component);
    renderer->SetSharedMesh(PPtr<Mesh>(GetMesh()));
    if (renderer->GetMaterialCount() > 0 && renderer->GetMaterial(0).Dereference() == nullptr)
        if (Font* font = GetFont())
            renderer->SetMaterial(font->GetMaterial(), 0);
}

void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActive())
    {
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

void TextMesh::OnDidAddComponent(void* receiver, int, MessageData&) { static_cast<TextMesh*>(receiver)->SetupMeshRenderer(); }

void TextMesh::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDTextMesh, kDidAddComponent, &TextMesh::OnDidAddComponent, kClassIDComponent);
}

#define TEXT_MESH_SETTER(Name, field, Type)  \
    void TextMesh::Set##Name(Type value)     \
    {                                        \
        if (field == value)                  \
            return;                          \
        field = value;                       \
        ApplyToMesh();                       \
    }

TEXT_MESH_SETTER(FontSize, m_FontSize, int)
TEXT_MESH_SETTER(FontStyle, m_FontStyle, int)
TEXT_MESH_SETTER(OffsetZ, m_OffsetZ, float)
TEXT_MESH_SETTER(CharacterSize, m_CharacterSize, float)
TEXT_MESH_SETTER(LineSpacing, m_LineSpacing, float)
TEXT_MESH_SETTER(TabSize, m_TabSize, float)
TEXT_MESH_SETTER(RichText, m_RichText, bool)
#undef TEXT_MESH_SETTER

// The 16-bit fields compare what they would store, so a value beyond 16 bits set twice rebuilds once.
void TextMesh::SetAlignment(int alignment)
{
    if (m_Alignment == int16_t(alignment))
        return;
    m_Alignment = int16_t(alignment);
    ApplyToMesh();
}

void TextMesh::SetAnchor(int anchor)
{
    if (m_Anchor == int16_t(anchor))
        return;
    m_Anchor = int16_t(anchor);
    ApplyToMesh();
}

void TextMesh::SetText(const QorvaStr& text)
{
    if (m_Text.size() == text.size() && m_Text == text)
        return;
    m_Text = text;
    ApplyToMesh();
}

void TextMesh::SetFont(PPtr<Font> font)
{
    if (m_Font.GetInstanceID() == font.GetInstanceID())
        return;
    m_Font = font;
    ApplyToMesh();
}

void TextMesh::SetColor(ColorRGBA32 color)
{
    if (m_Color.r == color.r && m_Color.g == color.g && m_Color.b == color.b && m_Color.a == color.a)
        return;
    m_Color = color;
    ApplyToMesh();
}

namespace
{
void RegisterTextMeshEntry()
{
    TextMesh::RegisterClassA();
    RegisterTransferRedirects<TextMesh>();
}
}  // namespace

void RegisterTextMeshClass()
{
    RegisterInitializeClassCallback(kClassIDTextMesh, RegisterTextMeshEntry, TextMesh::InitializeClass, nullptr, nullptr);
}
