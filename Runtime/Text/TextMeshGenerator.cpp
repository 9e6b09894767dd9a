#include "Text/TextMeshGenerator.h"

#include "Foundation/Log/Log.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Input/TimeManager.h"
#include "Meshes/Mesh.h"
#include "Objects/Startup/DeferredStaticRequests.h"
#include "GfxDevice/GraphicsCaps.h"
#include "Text/Font.h"
#include "Text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
const uint32_t kTextChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Plain storage: the list outlives the memory manager's teardown at process exit.
std::vector<TextMeshGenerator*>& GetCache()
{
    static std::vector<TextMeshGenerator*> cache;
    return cache;
}

VertexFormatRequest gTextVertexFormat;
struct RegisterTextVertexFormat
{
    RegisterTextVertexFormat() { RegisterVertexFormatRequest(gTextVertexFormat, kTextChannels); }
} gRegisterTextVertexFormat;

PPtr<Font> gBuiltinFont;
bool gBuiltinFontLookedUp = false;


bool SameKey(const TextMeshGenerator::Key& a, const TextMeshGenerator::Key& b, bool anyAnchor)
{
    return a.fontInstanceID == b.fontInstanceID && (anyAnchor || (a.anchor == b.anchor && a.alignment == b.alignment)) &&
           a.wrapWidth == b.wrapWidth && a.tabSize == b.tabSize && a.lineSpacing == b.lineSpacing && a.fontSize == b.fontSize &&
           a.pixelScale == b.pixelScale && a.fontStyle == b.fontStyle && a.richText == b.richText &&
           a.pixelCorrect == b.pixelCorrect && a.color.r == b.color.r && a.color.g == b.color.g && a.color.b == b.color.b &&
           a.color.a == b.color.a;
}

void DestroyEntry(TextMeshGenerator* entry) { QORVA_DELETE(entry, kMemFont); }
}  // namespace

const VertexFormatRequest& GetTextVertexFormat() { return gTextVertexFormat; }

Font* GetBuiltinFont()
{
    if (!gBuiltinFontLookedUp)
    {
        gBuiltinFontLookedUp = true;
        gBuiltinFont = static_cast<Font*>(GetBuiltinResourceManager().GetResource(kClassIDFont, "Arial.ttf"));
    }
    return gBuiltinFont.Dereference();
}

void ForgetBuiltinFont()
{
    gBuiltinFont = PPtr<Font>();
    gBuiltinFontLookedUp = false;
}

TextMeshGenerator::TextMeshGenerator(const uint16_t* text, int length, const Key& key)
    : m_Key(key), m_Text(kMemFont), m_CursorPositions(kMemFont), m_Mesh(nullptr), m_LastUsedFrame(0)
{
    if (length > 0)
        m_Text.assign(text, text + length);
}

TextMeshGenerator::~TextMeshGenerator()
{
    if (m_Mesh != nullptr)
        DestroySingleObject(m_Mesh);
}

bool TextMeshGenerator::Matches(const uint16_t* text, int length, const Key& key) const
{
    if (!SameKey(m_Key, key, key.anchor == 9))
        return false;
    if (int(m_Text.size()) != length)
        return false;
    return length == 0 || std::memcmp(m_Text.data(), text, size_t(length) * 2) == 0;
}

void TextMeshGenerator::Generate(Font* font)
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = NewObject<Mesh>(kMemBaseObject);
        m_Mesh->Reset();
        m_Mesh->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
        m_Mesh->SetHideFlags(61);
    }
    else
        m_Mesh->Clear(true);
    m_CursorPositions.clear();
    m_Rect = Rectf();
    if (font == nullptr)
        return;

    const int length = int(m_Text.size());
    // Zeroed: the layout leaves the colours and uvs of spaces and tags unwritten.
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(size_t(length) * 4 + 4);
    std::memset(static_cast<void*>(vertices.data()), 0, vertices.size() * sizeof(UIVertex));
    TextLayoutSettings settings;
    settings.text = m_Text.data();
    settings.textLength = length;
    settings.font = font;
    settings.color = m_Key.color;
    settings.fontSize = m_Key.fontSize;
    settings.fontStyle = m_Key.fontStyle;
    settings.maxWidth = m_Key.wrapWidth;
    settings.maxHeight = 3.4028235e38f;
    settings.richText = m_Key.richText;
    settings.lineSpacing = m_Key.lineSpacing;
    settings.alignment = m_Key.alignment;
    settings.tabSize = std::isfinite(m_Key.tabSize) && std::fabs(m_Key.tabSize) < 1.0e6f ? int(m_Key.tabSize) : 0;
    settings.pixelCorrect = m_Key.pixelCorrect;
    settings.pixelScale = m_Key.pixelScale;
    settings.deviceColorOrder = true;
    settings.vertices = vertices.data();
    settings.vertexCount = int(vertices.size());
    TextLayout layout(settings);
    layout.Prepare();
    layout.Layout();
    m_Rect = layout.GetTextRect();

    const uint32_t vertexCount = uint32_t(std::min<int64_t>(int64_t(4) * (length + 1), 65532));
    if (!m_Mesh->ResizeVertices(vertexCount, kTextChannels))
        return;
    m_Mesh->SetVertexColorsSwizzled(GetGraphicsCapabilities().needsToSwizzleVertexColors);
    const VertexData& data = m_Mesh->GetVertexData();
    uint8_t* positions = data.GetChannelPointer(kShaderChannelVertex);
    uint8_t* colors = data.GetChannelPointer(kShaderChannelColor);
    uint8_t* uvs = data.GetChannelPointer(kShaderChannelTexCoord0);
    const size_t positionStride = data.GetChannelStride(kShaderChannelVertex);
    const size_t colorStride = data.GetChannelStride(kShaderChannelColor);
    const size_t uvStride = data.GetChannelStride(kShaderChannelTexCoord0);
    const bool byteColors = data.GetChannel(kShaderChannelColor).format == kVertexFormatColor;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const UIVertex& v = vertices[i];
        std::memcpy(positions + i * positionStride, &v.position, sizeof(Vector3f));
        if (byteColors)
            std::memcpy(colors + i * colorStride, &v.color, 4);
        else
        {
            float* c = reinterpret_cast<float*>(colors + i * colorStride);
            c[0] = v.color.r / 255.0f;
            c[1] = v.color.g / 255.0f;
            c[2] = v.color.b / 255.0f;
            c[3] = v.color.a / 255.0f;
        }
        std::memcpy(uvs + i * uvStride, &v.uv0, sizeof(Vector2f));
    }
    m_Mesh->SetSubMeshCount(size_t(layout.GetMaterialCount()), false);
    for (int material = 0; material < layout.GetMaterialCount(); ++material)
    {
        const dynamic_array<uint16_t>& indices = layout.GetIndices(material);
        if (!indices.empty())
            m_Mesh->SetIndicesComplex(indices.data(), uint32_t(indices.size()), uint32_t(material), kPrimitiveTriangles,
                                      Mesh::kIndices16Bit | Mesh::kIndicesDontRecalculateBounds);
    }
    m_Mesh->SetBounds(AABB(Vector3f(m_Rect.x + m_Rect.width / 2.0f, m_Rect.y + m_Rect.height / 2.0f, 0.0f),
                           Vector3f(m_Rect.width / 2.0f, m_Rect.height / 2.0f, 0.0f)));
    m_Mesh->SetChannelsDirty(kTextChannels, true);
    const dynamic_array<Vector2f>& cursors = layout.GetCursorPositions();
    m_CursorPositions.assign(cursors.begin(), cursors.end());
}

Vector2f TextMeshGenerator::GetTextOffset(const Rectf& r) const
{
    auto s = [this](float v) { return m_Key.pixelCorrect ? std::floor(v + 0.5f) : v; };
    const float h = m_Rect.height;
    if (m_Key.anchor < 0 || m_Key.anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const int column = m_Key.anchor % 3, row = m_Key.anchor / 3;
    const float x = column == 0 ? s(r.x) : column == 1 ? s(r.x + r.width / 2.0f) : s(r.x + r.width);
    const float y = row == 0 ? s(r.y) : row == 1 ? s((2.0f * r.y + r.height - h) / 2.0f) : s(r.y + r.height - h);
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int index) const
{
    if (m_CursorPositions.empty())
        return GetTextOffset(rect);
    index = std::max(index, 0);
    index = std::min(index, GetTextLength());
    index = std::min(index, 16382);
    index = std::min(index, int(m_CursorPositions.size()) - 1);
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f& cursor = m_CursorPositions[size_t(index)];
    return Vector2f(cursor.x + offset.x, cursor.y + offset.y);
}

int TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f offset = GetTextOffset(rect);
    const Vector2f p(point.x - offset.x, point.y - offset.y);
    float L = 0.0f;
    if (Font* font = PPtr<Font>::FromInstanceID(m_Key.fontInstanceID).Dereference())
    {
        L = font->GetLineSpacing();
        if (m_Key.fontSize != 0 && font->GetFontSize() != 0)
            L = L * float(std::min(m_Key.fontSize, 500)) / float(font->GetFontSize());
        if (m_Key.pixelCorrect)
            L = std::floor(L + 0.5f);
    }
    const int n = int(m_CursorPositions.size());
    if (n == 0)
        return 0;
    int lo = 0, hi = n - 1;
    while (lo <= hi)
    {
        const int m = (lo + hi) / 2;
        const Vector2f& c = m_CursorPositions[size_t(m)];
        if (p.y - L >= c.y)
            lo = m + 1;
        else if (p.y < c.y)
            hi = m - 1;
        else
        {
            const Vector2f& nextCursor = m_CursorPositions[size_t(m + 1 < n ? m + 1 : n - 1)];
            const float nextX = nextCursor.y == c.y ? nextCursor.x : 10000.0f;
            if (p.x > (c.x + nextX) / 2.0f)
                lo = m + 1;
            else
            {
                const Vector2f& previousCursor = m_CursorPositions[size_t(m > 0 ? m - 1 : 0)];
                const float previousX = previousCursor.y == c.y ? previousCursor.x : -10000.0f;
                if (p.x >= (previousX + c.x) / 2.0f)
                    return m;
                hi = m - 1;
            }
        }
    }
    return std::max(hi, 0);
}

TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int length, Font* font, int anchor, int alignment, float wrapWidth,
                                        float tabSize, float lineSpacing, bool richText, bool pixelCorrect, ColorRGBA32 color,
                                        float pixelScale, int fontSize, int fontStyle)
{
    if (font == nullptr)
        font = GetBuiltinFont();
    bool overrideWarning = false;
    if (font != nullptr && font->IsDynamic())
        fontSize = std::min(fontSize, 500);
    else
    {
        overrideWarning = fontSize != 0 || fontStyle != 0;
        fontSize = 0;
        fontStyle = 0;
    }
    if (alignment == 3 && anchor >= 0 && anchor <= 8)
        alignment = anchor % 3;
    TextMeshGenerator::Key key;
    key.fontInstanceID = font != nullptr ? font->GetInstanceID() : 0;
    key.anchor = anchor;
    key.alignment = alignment;
    key.wrapWidth = wrapWidth;
    key.tabSize = tabSize;
    key.lineSpacing = lineSpacing;
    key.richText = richText;
    key.pixelCorrect = pixelCorrect;
    key.fontSize = fontSize;
    key.pixelScale = pixelScale;
    key.fontStyle = fontStyle;
    key.color = color;
    const int frame = GetTextRenderedFrame();
    for (TextMeshGenerator* entry : GetCache())
        if (entry->Matches(text, length, key))
        {
            entry->SetLastUsedFrame(frame);
            return entry;
        }
    if (overrideWarning)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    if (key.anchor == 9)
        key.anchor = 0;
    TextMeshGenerator* entry = QORVA_NEW(TextMeshGenerator, kMemFont)(text, length, key);
    entry->Generate(font);
    entry->SetLastUsedFrame(frame);
    GetCache().push_back(entry);
    return entry;
}

void GarbageCollectTextMeshGenerators()
{
    std::vector<TextMeshGenerator*>& cache = GetCache();
    const int frame = GetTextRenderedFrame();
    for (size_t i = cache.size(); i-- > 0;)
        if (frame - cache[i]->GetLastUsedFrame() > 5)
        {
            DestroyEntry(cache[i]);
            cache.erase(cache.begin() + i);
        }
}

void FlushTextMeshGenerators()
{
    std::vector<TextMeshGenerator*>& cache = GetCache();
    for (size_t i = cache.size(); i-- > 0;)
        DestroyEntry(cache[i]);
    cache.clear();
    cache.shrink_to_fit();
}

size_t GetTextMeshGeneratorCount() { return GetCache().size(); }
