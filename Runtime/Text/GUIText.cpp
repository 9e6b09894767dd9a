/*
 * Lays out a string through the text mesh generator, draws it over a camera's view and computes
 * the rectangle it covers. Drawing and measuring both fetch their entry through GetEntry and
 * repeat the same placement arithmetic, so a change to one has to be matched in the other. Each
 * splits on pixel correction: without it the transform's position and scale work in a 0 to 1
 * space, with it the position is rounded to whole pixels and the scale is ignored.
 */
#include "Text/GUIText.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Unicode/UnicodeConversion.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Math/Matrix4x4.h"
#include "Meshes/Mesh.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/DrawUtil.h"
#include "Rendering/CameraUtil.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/Shader.h"
#include "Text/TextMeshGenerator.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(GUIText, "GUIText", false, false)

GUIText::GUIText(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Anchor(0),
      m_Alignment(0),
      m_PixelOffset(0.0f, 0.0f),
      m_LineSpacing(1.0f),
      m_TabSize(4.0f),
      m_FontSize(0),
      m_FontStyle(0),
      m_Color(0xFFFFFFFFu),
      m_PixelCorrect(true),
      m_RichText(true)
{
}

GUIText::~GUIText() {}

// Restores the layout defaults only; text, font, material, font size, style, colour and the
// rich-text flag keep the values they had.
void GUIText::Reset()
{
    Super::Reset();
    m_PixelCorrect = true;
    m_Alignment = 0;
    m_Anchor = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font.Dereference())
        return font;
    return GetBuiltinFont();
}

// The two fallbacks are independent: an element with its own material but no font draws the
// built-in font with that material. The built-in font's material must resolve even when only the
// font was missing. On failure both outputs are null.
bool GUIText::GetFontAndMaterial(Font*& font, Material*& material) const
{
    font = m_Font.Dereference();
    material = m_Material.Dereference();
    if (font != nullptr && material == nullptr)
        material = font->GetMaterial().Dereference();
    if (font == nullptr || material == nullptr)
    {
        Font* builtin = GetBuiltinFont();
        if (builtin == nullptr)
        {
            LogString("Couldn't load default font!");
            font = nullptr;
            material = nullptr;
            return false;
        }
        Material* builtinMaterial = builtin->GetMaterial().Dereference();
        if (builtinMaterial == nullptr)
        {
            LogString("Couldn't load default font material!");
            font = nullptr;
            material = nullptr;
            return false;
        }
        if (font == nullptr)
            font = builtin;
        if (material == nullptr)
            material = builtinMaterial;
    }
    return true;
}

Material* GUIText::GetMaterial() const
{
    Font* font = nullptr;
    Material* material = nullptr;
    // The result can be ignored because a failure leaves the material null.
    GetFontAndMaterial(font, material);
    return material;
}

TextMeshGenerator* GUIText::GetEntry(Font* font) const
{
    dynamic_array<uint16_t> text(kMemTempAlloc);
    ConvertUTF8ToUTF16Array(m_Text.data(), m_Text.size(), text);
    return GetTextMeshGenerator(text.data(), int(text.size()), font, m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing,
                                m_RichText, m_PixelCorrect, m_Color, 1.0f, m_FontSize, m_FontStyle);
}

void GUIText::RenderGUIElement(const Rectf& cameraRect)
{
    if (m_Text.empty())
        return;
    Font* font = nullptr;
    Material* material = nullptr;
    if (!GetFontAndMaterial(font, material))
        return;
    TextMeshGenerator* entry = GetEntry(font);
    Mesh* mesh = entry->GetMesh();
    GfxDevice* device = GetGfxDevice();
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || device == nullptr)
        return;
    DeviceMatrixScope scope(*device);
    const float w = entry->GetRect().width, h = entry->GetRect().height;
    // GetScreenRect passes this same rectangle; if the two differ, the reported bounds no longer
    // match the drawn text.
    const Vector2f offset = entry->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    float x = offset.x;
    // Alignment 1 moves the mesh by half its width and 2 by all of it. Pixel correction rounds the
    // half to a whole pixel: a width of 25 gives floor(12.5 + 0.5) = 13.
    if (m_Alignment == 1)
        x += m_PixelCorrect ? std::floor(w / 2.0f + 0.5f) : w / 2.0f;
    else if (m_Alignment == 2)
        x += w;
    Transform* transform = GetGameObject().QueryComponentTransform();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f matrix;
    if (!m_PixelCorrect)
    {
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device->SetProjectionMatrix(projection);
        const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        const float k = font->GetPixelScale();
        const Vector3f scale(s.x * k * 0.05f, s.y * k * -0.05f, 1.0f);
        // The vertices are scaled before this translation applies, so the text offset has to be
        // multiplied by the scale by hand. The y scale is negative: with an offset of 10 and a
        // scale of -0.05 the text moves up by 0.5.
        matrix.SetTranslate(Vector3f(p.x + scale.x * x, p.y - offset.y * scale.y, 0.0f));
        Matrix4x4f scaling;
        scaling.SetScale(scale);
        matrix *= scaling;
    }
    else
    {
        SetupPixelOrthoProjection(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), *device, true, false);
        // Rounds to the nearest whole pixel: a position of 0.5 across 801 pixels with no offset
        // gives floor(400.5 + 0.5) = 401.
        matrix.SetTranslate(Vector3f(std::floor(p.x * cameraRect.width + m_PixelOffset.x + 0.5f),
                                     std::floor(p.y * cameraRect.height + m_PixelOffset.y + 0.5f), 0.0f));
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        matrix *= flip;
        Matrix4x4f shift;
        // This shift sits inside the flip, so the negated y offset comes out positive on screen,
        // as in GetScreenRect.
        shift.SetTranslate(Vector3f(x, -offset.y, 0.0f));
        matrix *= shift;
    }
    device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    device->SetViewMatrix(matrix);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : -1;
    // A pass for which no channels come back is skipped and the remaining ones are still tried.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader))
            DrawUtil::DrawTextMeshRaw(*channels, *mesh, GetTextVertexFormat());
}

Rectf GUIText::GetScreenRect(const Rectf& cameraRect)
{
    Font* font = GetFont();
    if (m_Text.empty() || font == nullptr)
        return Rectf();
    TextMeshGenerator* entry = GetEntry(font);
    const float w = entry->GetRect().width, h = entry->GetRect().height;
    const Vector2f offset = entry->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    const float W = cameraRect.width, H = cameraRect.height;
    Transform* transform = GetGameObject().QueryComponentTransform();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Rectf rect;
    if (!m_PixelCorrect)
    {
        const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
        const float k = font->GetPixelScale();
        const float sx = s.x * k * 0.05f, sy = s.y * k * -0.05f;
        rect = Rectf((sx * offset.x + p.x) * W, (p.y - offset.y * sy) * H, sx * w * W, sy * h * H);
    }
    else
    {
        const float tx = std::floor(p.x * W + m_PixelOffset.x + 0.5f), ty = std::floor(p.y * H + m_PixelOffset.y + 0.5f);
        rect = Rectf(tx + offset.x, ty + offset.y, w, -h);
    }
    // Both branches give a negative height for upright text, so the rectangle is turned over: y
    // 300 with height -20 becomes y 280 with height 20.
    if (rect.height < 0.0f)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

namespace
{
void RegisterGUITextEntry()
{
    GUIText::RegisterClassA();
    RegisterTransferRedirects<GUIText>();
}
}  // namespace

void RegisterGUITextClass() { RegisterInitializeClassCallback(kClassIDGUIText, RegisterGUITextEntry, nullptr, nullptr, nullptr); }
