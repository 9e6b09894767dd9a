#pragma once
// The scenes of the Direct3D 12 picture comparison, as plain data: the device test draws them through
// the device, and d3d12_picture_reference draws them with plain OpenGL. Every value is the engine's
// own code (blend factors, compare functions, stencil operations, cull modes); each side maps them to
// its API by itself. Positions are clip-space x, y and a depth z in [0, 1), moved per draw by an
// offset and scale that the vertex program reads from a constant buffer; the pixel program multiplies
// the vertex colour (and a texture's texel) by a tint from another constant buffer.
#include <cstdint>
#include <vector>

namespace d3d12pictures
{
const int kSize = 64;         // the screen, square
const int kTextureSize = 32;  // the render texture, square
// What the render texture is cleared to before its first draw.
const float kTextureClear[4] = {0.9f, 0.8f, 0.1f, 1.0f};

struct Vertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};
static_assert(sizeof(Vertex) == 24, "interleaved picture vertex");

struct Draw
{
    bool textured = false;     // samples the scene's texture (or the render texture) times the colour
    bool sampleTarget = false;  // reads the render texture instead of the scene's texture
    bool intoTexture = false;   // drawn into the render texture instead of the screen
    uint32_t firstIndex = 0, indexCount = 0, baseVertex = 0;  // indexCount 0: not indexed
    uint32_t firstVertex = 0, vertexCount = 0;
    uint32_t instances = 1;  // the engine's instance count: 0 draws one
    float offsetScale[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t srcBlend = 1, dstBlend = 0;  // colour and alpha alike
    uint8_t writeMask = 0xF;             // bit 3 red ... bit 0 alpha
    int8_t depthFunc = 4;                // 0 off
    bool depthWrite = true;
    bool stencil = false;
    uint8_t stencilFunc = 8, stencilPass = 0;
    int stencilRef = 0;
    uint8_t cull = 0;  // 0 none, 1 front, 2 back; front faces wind clockwise on the screen
    // The raster state's depth bias (units of the depth format's least step) and slope-scaled bias,
    // and the device's global pair added to them (units, slope), as the shadow casters set it.
    int32_t depthBias = 0;
    float slopeBias = 0.0f;
    float globalBias[2] = {0.0f, 0.0f};
};

// How the textured program reads the scene's texture: a 2D texture at uv; a cube along the direction
// (2u - 1, 2v - 1, 0.6); a volume at (u, v, 0.7); slice 1 of an array at uv.
enum TextureKind
{
    kTexture2D = 0,
    kTextureCube = 1,
    kTexture3D = 2,
    kTextureArray = 3,
};

struct Texture
{
    int width = 0, height = 0;
    int kind = kTexture2D;
    int depth = 1;              // 3D depth or array slices (6 faces for a cube)
    std::vector<uint8_t> rgba;  // rows from v = 0 up; faces or slices one after another
    int filter = 0;             // 0 point, 1 bilinear
    int wrap = 0;               // 0 repeat, 1 clamp
};

struct Scene
{
    explicit Scene(const char* n) : name(n) {}
    const char* name;
    float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Draw> draws;
    Texture texture;  // width 0: none
};

inline Vertex V(float x, float y, float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, float u = 0.0f, float v = 0.0f)
{
    return Vertex{{x, y, z}, {r, g, b, a}, {u, v}};
}

// A quad wound clockwise on the screen (bottom left, top left, top right, bottom right), its uv
// spanning [u0, u1] x [v0, v1]; indices 0 1 2, 0 2 3 from its first vertex.
inline void AddQuad(Scene& s, float x0, float y0, float x1, float y1, float z, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255,
                    float u0 = 0.0f, float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f)
{
    const uint16_t base = static_cast<uint16_t>(s.vertices.size());
    s.vertices.push_back(V(x0, y0, z, r, g, b, a, u0, v0));
    s.vertices.push_back(V(x0, y1, z, r, g, b, a, u0, v1));
    s.vertices.push_back(V(x1, y1, z, r, g, b, a, u1, v1));
    s.vertices.push_back(V(x1, y0, z, r, g, b, a, u1, v0));
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        s.indices.push_back(static_cast<uint16_t>(base + i));
}

inline Draw Indexed(uint32_t firstIndex, uint32_t count, uint32_t baseVertex = 0)
{
    Draw d;
    d.firstIndex = firstIndex;
    d.indexCount = count;
    d.baseVertex = baseVertex;
    return d;
}

// A 4 x 4 texture of distinct texels (alpha opaque).
inline Texture Checker(int filter, int wrap)
{
    Texture t;
    t.width = t.height = 4;
    t.filter = filter;
    t.wrap = wrap;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const bool odd = ((x + y) & 1) != 0;
            t.rgba.insert(t.rgba.end(), {uint8_t(odd ? 230 : 40 + 50 * x), uint8_t(odd ? 60 * y : 200), uint8_t(30 + 60 * x), 255});
        }
    return t;
}

// A 4 x 4 texture of the kind, every face or slice with its own colours (point sampled, clamped).
inline Texture Layered(int kind)
{
    Texture t;
    t.width = t.height = 4;
    t.kind = kind;
    t.depth = kind == kTextureCube ? 6 : kind == kTexture3D ? 4 : 3;
    t.filter = 0;
    t.wrap = 1;
    for (int layer = 0; layer < t.depth; ++layer)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const bool odd = ((x + y) & 1) != 0;
                t.rgba.insert(t.rgba.end(), {uint8_t(40 * layer + 20), uint8_t(odd ? 230 - 50 * y : 60 + 30 * x), uint8_t(odd ? 40 : 200 - 35 * layer), 255});
            }
    return t;
}

inline std::vector<Scene> MakeScenes()
{
    std::vector<Scene> scenes;
    {
        Scene s("VertexColours");
        s.vertices = {V(-0.9f, -0.85f, 0.5f, 255, 0, 0), V(0.05f, 0.9f, 0.5f, 0, 255, 0), V(0.93f, -0.7f, 0.5f, 0, 0, 255)};
        Draw d;
        d.vertexCount = 3;
        s.draws.push_back(d);
        scenes.push_back(s);
    }
    {
        // 300 unused indices first: the quads' indices start at byte 600.
        Scene s("IndexRangesBaseVerticesAndInstanceCountZero");
        s.indices.assign(300, 0);
        AddQuad(s, -0.93f, -0.93f, -0.07f, -0.07f, 0.5f, 255, 128, 0);
        AddQuad(s, 0.11f, 0.13f, 0.91f, 0.89f, 0.5f, 0, 200, 255);
        // The first quad whole from byte 600; the second quad's first triangle through a base vertex
        // with the first quad's indices; then an additive quad of instance count 0: drawn once.
        s.draws.push_back(Indexed(300, 6));
        s.draws.push_back(Indexed(300, 3, 4));
        Draw once = Indexed(303, 3, 4);
        once.offsetScale[0] = -0.6f;
        once.instances = 0;
        once.srcBlend = once.dstBlend = 1;
        once.tint[0] = 0.3f;
        once.tint[1] = once.tint[2] = 0.25f;
        s.draws.push_back(once);
        scenes.push_back(s);
    }
    const struct
    {
        const char* name;
        int filter, wrap;
        float u0, u1;
    } kTextures[] = {{"TexturePointRepeat", 0, 0, -1.0f, 2.0f}, {"TextureBilinearClamp", 1, 1, -0.3f, 1.2f}};
    for (const auto& k : kTextures)
    {
        Scene s(k.name);
        AddQuad(s, -0.87f, -0.83f, 0.89f, 0.81f, 0.5f, 255, 220, 180, 255, k.u0, k.u0, k.u1, k.u1);
        Draw d = Indexed(0, 6);
        d.textured = true;
        d.tint[1] = 0.8f;
        s.draws.push_back(d);
        s.texture = Checker(k.filter, k.wrap);
        scenes.push_back(s);
    }
    const struct
    {
        const char* name;
        int kind;
    } kLayered[] = {{"CubeTextureAlongDirections", kTextureCube}, {"VolumeTextureSlice", kTexture3D}, {"ArrayTextureSlice", kTextureArray}};
    for (const auto& k : kLayered)
    {
        Scene s(k.name);
        AddQuad(s, -0.91f, -0.87f, 0.93f, 0.89f, 0.5f, 255, 255, 255);
        Draw d = Indexed(0, 6);
        d.textured = true;
        s.draws.push_back(d);
        s.texture = Layered(k.kind);
        scenes.push_back(s);
    }
    {
        Scene s("BlendDepthStencilCull");
        AddQuad(s, -0.97f, -0.97f, 0.61f, 0.59f, 0.3f, 255, 0, 0);           // near red, writes stencil 1
        AddQuad(s, -0.59f, -0.63f, 0.97f, 0.95f, 0.7f, 0, 255, 0);           // far green, hidden by red
        AddQuad(s, -0.91f, -0.21f, 0.89f, 0.19f, 0.1f, 0, 0, 255, 128);      // blue blended where stencil is 1
        AddQuad(s, 0.13f, -0.97f, 0.95f, -0.11f, 0.05f, 255, 255, 0);        // culled as a front face
        AddQuad(s, -0.95f, 0.67f, -0.33f, 0.93f, 0.05f, 255, 0, 255);        // kept with back faces culled
        Draw red = Indexed(0, 6);
        red.stencil = true;
        red.stencilPass = 2;
        red.stencilRef = 1;
        Draw green = Indexed(6, 6);
        Draw blue = Indexed(12, 6);
        blue.srcBlend = 5;
        blue.dstBlend = 10;
        blue.depthWrite = false;
        blue.depthFunc = 8;
        blue.stencil = true;
        blue.stencilFunc = 3;
        blue.stencilRef = 1;
        Draw culled = Indexed(18, 6);
        culled.cull = 1;
        Draw kept = Indexed(24, 6);
        kept.cull = 2;
        kept.writeMask = 0xC | 0x1;  // red, green and alpha: the blue of the clear stays
        s.draws = {red, green, blue, culled, kept};
        scenes.push_back(s);
    }
    {
        // One quad drawn three times, each time with its own offset and scale (vertex program's buffer)
        // and tint (pixel program's buffer).
        Scene s("ConstantBuffersPerDraw");
        AddQuad(s, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 255, 255, 255);
        const float placements[3][8] = {{-0.45f, -0.41f, 0.9f, 0.8f, 1.0f, 0.2f, 0.1f, 1.0f},
                                        {0.43f, 0.37f, 0.7f, 1.1f, 0.2f, 0.9f, 0.3f, 1.0f},
                                        {0.09f, -0.13f, 0.45f, 0.35f, 0.25f, 0.35f, 1.0f, 1.0f}};
        for (const auto& p : placements)
        {
            Draw d = Indexed(0, 6);
            for (int i = 0; i < 4; ++i)
            {
                d.offsetScale[i] = p[i];
                d.tint[i] = p[4 + i];
            }
            d.depthFunc = 8;
            s.draws.push_back(d);
        }
        scenes.push_back(s);
    }
    {
        // Depth bias against a 24-bit depth buffer. Top band: a quad whose depth runs 0.45 to 0.55 from
        // left to right (green), then a flat quad at 0.5 (red, LESS) pushed back by 100,000 units:
        // red shows only right of where the green is farther than 0.5 + 100,000 / 2^24, about four
        // pixels right of the crossing. Bottom band: a quad from 0.45 to 0.55 (blue), then one from
        // 0.55 to 0.45 (yellow, LESS) pushed back by 8 times its slope plus the global pair (1, 1):
        // their crossing moves left by the slope bias. A factor lost or doubled moves either edge by
        // pixels.
        Scene s("DepthBiasConstantSlopeAndGlobal");
        auto slanted = [&](float y0, float y1, float zLeft, float zRight, uint8_t r, uint8_t g, uint8_t b) {
            const uint16_t base = static_cast<uint16_t>(s.vertices.size());
            s.vertices.push_back(V(-1.0f, y0, zLeft, r, g, b));
            s.vertices.push_back(V(-1.0f, y1, zLeft, r, g, b));
            s.vertices.push_back(V(1.0f, y1, zRight, r, g, b));
            s.vertices.push_back(V(1.0f, y0, zRight, r, g, b));
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                s.indices.push_back(static_cast<uint16_t>(base + i));
        };
        slanted(0.1f, 0.9f, 0.45f, 0.55f, 0, 255, 0);
        slanted(0.1f, 0.9f, 0.5f, 0.5f, 255, 0, 0);
        slanted(-0.9f, -0.1f, 0.45f, 0.55f, 0, 0, 255);
        slanted(-0.9f, -0.1f, 0.55f, 0.45f, 255, 255, 0);
        Draw green = Indexed(0, 6);
        Draw red = Indexed(6, 6);
        red.depthFunc = 2;
        red.depthBias = 100000;
        Draw blue = Indexed(12, 6);
        Draw yellow = Indexed(18, 6);
        yellow.depthFunc = 2;
        yellow.slopeBias = 8.0f;
        yellow.globalBias[0] = yellow.globalBias[1] = 1.0f;
        s.draws = {green, red, blue, yellow};
        scenes.push_back(s);
    }
    {
        // A triangle into the render texture (cleared yellow), then a quad on the screen sampling it.
        Scene s("RenderTextureThenSampled");
        s.vertices = {V(-0.8f, -0.9f, 0.5f, 255, 0, 128), V(-0.1f, 0.85f, 0.5f, 0, 128, 255), V(0.9f, -0.3f, 0.5f, 40, 255, 40)};
        AddQuad(s, -0.83f, -0.79f, 0.87f, 0.91f, 0.5f, 255, 255, 255);
        Draw triangle;
        triangle.vertexCount = 3;
        triangle.intoTexture = true;
        triangle.depthFunc = 0;
        triangle.depthWrite = false;
        Draw quad = Indexed(0, 6);
        quad.textured = quad.sampleTarget = true;
        quad.tint[2] = 0.9f;
        s.draws = {triangle, quad};
        scenes.push_back(s);
    }
    return scenes;
}
}  // namespace d3d12pictures
