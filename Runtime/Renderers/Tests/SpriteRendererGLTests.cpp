// Sprites on the GL core device (Mesa's llvmpipe, EGL headless, in a child process): sprite
// renderers of a checker texture, one mirrored and one tinted, drawn through their render nodes
// (a merged draw and a single draw) with a sprite shader, give the picture that a plain GL program
// draws from vertices the test computes itself.
#include "GfxDevice/opengles/Tests/GLESTestSupport.h"

#include "Foundation/Jobs/JobQueue.h"
#include "GameManagers/GameObjectUtility.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "GfxDevice/TextureIdMap.h"
#include "Math/Matrix4x4.h"
#include "Objects/Transform/Transform.h"
#include "Platform/Windows/WinUser.h"
#include "Rendering/RenderNodes/RenderNodeQueue.h"
#include "Renderers/SpriteRenderer.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Tinctor/RuntimeShader.h"
#include "Shaders/Tinctor/ShaderBuild.h"
#include "Shaders/Tinctor/ShaderPass.h"
#include "Shaders/Tinctor/Shader.h"
#include "Shaders/Tinctor/TinctorErrors.h"
#include "Shaders/Tinctor/ParsedShader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// At identity matrices one unit is half the picture, 32 pixels, so a sprite 0.8 units wide covers
// about 25.6 pixels each way.
const int kSpritePictureSize = 64;
const int kCheckerSize = 8;

// One source serves both sides: SpriteShaderText embeds it in the engine's shader and
// DrawSpritesWithPlainGL compiles it directly, so a difference in the pictures comes from the
// vertices or the state, not the shading. The text has to begin with its version line, because the
// plain side finds that line and cuts it off by length.
const char* const kSpriteGLSL = R"(#version 330
#ifdef VERTEX
uniform mat4 qorva_MatrixVP;
uniform mat4 qorva_ObjectToWorld;
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;
out vec4 vColor;
out vec2 vUV;
void main() { gl_Position = qorva_MatrixVP * (qorva_ObjectToWorld * in_POSITION0); vColor = in_COLOR0; vUV = in_TEXCOORD0; }
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec4 vColor;
in vec2 vUV;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, vUV) * vColor; }
#endif
)";

std::string SpriteShaderText()
{
    // Depth test and culling are off in the pass, as in the plain program; culling matters because
    // a flipped sprite's triangles turn the other way round. The whole GLSL, both stages, sits in
    // the "vp" program, and "fp" stays empty.
    std::string glsl = kSpriteGLSL;
    // Inside the shader's quoted program text a quote would end it; the GLSL has none.
    return std::string("Shader \"Test/Sprite\" {\nSubShader {\n  Pass {\n    ZTest Always Cull Off\n    Program \"vp\" {\n"
                       "      SubProgram \"glcore \" {\n        \"") +
           glsl + "\"\n      }\n    }\n    Program \"fp\" {\n      SubProgram \"glcore \" { }\n    }\n  }\n}\nFallback Off\n}\n";
}

// Checker pixels: texel (x, y) red-ish on even squares, blue-ish on odd, all opaque.
std::vector<ColorRGBA32> CheckerPixels()
{
    // Red grows with x on even squares and blue with y, so a mirrored or shifted picture cannot
    // pass for the right one. Texel (3, 1) is even and gives (215, 40, 20); texel (2, 1) is odd
    // and gives (30, 50, 220). With 8 texels a side no channel passes 255.
    std::vector<ColorRGBA32> pixels(kCheckerSize * kCheckerSize);
    for (int y = 0; y < kCheckerSize; ++y)
        for (int x = 0; x < kCheckerSize; ++x)
            pixels[size_t(y * kCheckerSize + x)] =
                ((x + y) & 1) == 0 ? ColorRGBA32(uint8_t(200 + x * 5), 40, uint8_t(y * 20), 255) : ColorRGBA32(30, uint8_t(x * 25), 220, 255);
    return pixels;
}

// The scene: where each sprite goes, its flip and colour, and whether it is drawn alone.
struct SpritePlacement
{
    Vector3f position;
    bool flipX;
    ColorRGBAf color;
};
// The order matters: the test merges all but the last entry and draws node 3 alone, so a fifth
// entry would need that index changed. The sprites do not overlap: from -0.45 one reaches x =
// -0.05, and its neighbour begins at 0.05, so the draw order cannot change the picture.
const SpritePlacement kPlacements[] = {
    {Vector3f(-0.45f, 0.45f, 0), false, ColorRGBAf(1, 1, 1, 1)},
    {Vector3f(0.45f, 0.45f, 0), true, ColorRGBAf(1, 1, 1, 1)},
    {Vector3f(-0.45f, -0.45f, 0), false, ColorRGBAf(0.5f, 1.0f, 0.25f, 1)},
    {Vector3f(0.45f, -0.45f, 0), true, ColorRGBAf(1, 0.5f, 1, 1)},  // drawn alone
};

// Tightly packed: 12 bytes of position, 4 of colour and 8 of UV make 24, with offsets 0, 12 and
// 16. DrawSpritesWithPlainGL writes these offsets as plain numbers, so a change here must be made
// there too.
struct ReferenceVertex
{
    float position[3];
    uint8_t color[4];
    float uv[2];
};

// The sprite of the test covers the whole 8 x 8 texture at 10 pixels a unit, pivot at its centre:
// corners (±0.4, ±0.4), UVs 0 or 1; a mirrored sprite has its x negated; colours in gamma space.
std::vector<ReferenceVertex> ReferenceTriangles()
{
    std::vector<ReferenceVertex> out;
    // Corners run top left, top right, bottom left, bottom right, and the UV table uses the same
    // order. The two triangles share the diagonal between corners 1 and 2.
    const float corner[4][2] = {{-0.4f, 0.4f}, {0.4f, 0.4f}, {-0.4f, -0.4f}, {0.4f, -0.4f}};
    const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    const int triangles[6] = {0, 1, 2, 2, 1, 3};
    for (const SpritePlacement& p : kPlacements)
    {
        // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128 and 0.25 becomes 64 (63.75 + 0.5,
        // cut). The placements keep their channels within 0 to 1, which the cast needs.
        const uint8_t color[4] = {uint8_t(p.color.r * 255 + 0.5f), uint8_t(p.color.g * 255 + 0.5f), uint8_t(p.color.b * 255 + 0.5f),
                                  uint8_t(p.color.a * 255 + 0.5f)};
        for (int k : triangles)
        {
            ReferenceVertex v;
            // The flip negates the offset from the pivot, not the final position, and the UV stays
            // with its corner; that is what mirrors the image. For the second placement corner 0
            // lands at 0.45 + 0.4 = 0.85 and still has u = 0.
            v.position[0] = p.position.x + (p.flipX ? -corner[k][0] : corner[k][0]);
            v.position[1] = p.position.y + corner[k][1];
            v.position[2] = 0;
            std::memcpy(v.color, color, 4);
            v.uv[0] = uv[k][0];
            v.uv[1] = uv[k][1];
            out.push_back(v);
        }
    }
    return out;
}

// Draws the expected picture into a target of its own, on the GL context that is current. It
// changes bindings, viewport and other state without the engine's device knowing, so the device
// must be told before it draws again.
std::vector<uint8_t> DrawSpritesWithPlainGL()
{
    ReferenceTarget target(kSpritePictureSize, kSpritePictureSize);
    // The version line is 12 characters long and GLSL wants it ahead of the defines. It is
    // therefore cut off and written again in front of the define that picks the stage.
    const std::string body = std::strstr(kSpriteGLSL, "#version 330") + 12;
    GLuint program = BuildReferenceProgram(("#version 330\n#define VERTEX 1\n" + body).c_str(),
                                           ("#version 330\n#define FRAGMENT 1\n" + body).c_str());
    glUseProgram(program);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The vertices are already in world space, so both matrices are identity. They still have to
    // be set: uniforms start at zero, and a zero matrix would collapse every vertex to one point.
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_MatrixVP"), 1, GL_FALSE, identity);
    glUniformMatrix4fv(glGetUniformLocation(program, "qorva_ObjectToWorld"), 1, GL_FALSE, identity);
    glUniform1i(glGetUniformLocation(program, "_MainTex"), 0);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    const std::vector<ColorRGBA32> pixels = CheckerPixels();
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kCheckerSize, kCheckerSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The default minifying filter expects mipmaps; with just level 0 uploaded the texture would
    // be incomplete. Nearest and clamp also match the engine texture's filter and wrap modes.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const std::vector<ReferenceVertex> vertices = ReferenceTriangles();
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(ReferenceVertex)), vertices.data(), GL_STATIC_DRAW);
    const GLint position = glGetAttribLocation(program, "in_POSITION0");
    const GLint color = glGetAttribLocation(program, "in_COLOR0");
    const GLint uv = glGetAttribLocation(program, "in_TEXCOORD0");
    glVertexAttribPointer(GLuint(position), 3, GL_FLOAT, GL_FALSE, sizeof(ReferenceVertex), reinterpret_cast<void*>(0));
    // GL_TRUE maps the bytes to 0 to 1, so 128 reaches the shader as about 0.502. For the
    // position, which has three components, GL supplies w = 1.
    glVertexAttribPointer(GLuint(color), 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ReferenceVertex), reinterpret_cast<void*>(12));
    glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, sizeof(ReferenceVertex), reinterpret_cast<void*>(16));
    for (GLint a : {position, color, uv})
        glEnableVertexAttribArray(GLuint(a));
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kSpritePictureSize, kSpritePictureSize);
    // The engine's frame ran on this context just before, so the state the picture depends on is
    // set here outright. The clear colour has to equal the one the test passes to the device, or
    // the background would differ.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    std::vector<uint8_t> result = ReadPixels(target.framebuffer, kSpritePictureSize, kSpritePictureSize);
    // The attribute arrays are switched off before their buffer is deleted, so that later draws do
    // not meet enabled arrays without storage.
    for (GLint a : {position, color, uv})
        glDisableVertexAttribArray(GLuint(a));
    glDeleteBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
    glUseProgram(0);
    glDeleteProgram(program);
    return result;
}
}  // namespace

// Does the actual drawing, in the child process that SpritesMatchThePlainProgram starts. That test
// finds this one by its name in a string, so the two must be renamed together.
TEST(SpriteRendererGLChild, MergedAndSingleDrawsMatchThePlainProgram)
{
    GLES_CHILD_ONLY();
    TextureIdMap::Initialize();
    GfxDeviceGLES* device = CreateTestDevice();
    ASSERT_NE(device, nullptr);
    HWND window = CreateTestWindowWithContext(*device, kSpritePictureSize, kSpritePictureSize);
    ASSERT_NE(window, nullptr);
    // The device is registered in three places, and the end of the test clears all three before
    // destroying it.
    SetRealGfxDevice(device);
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    // A job system is created, and later destroyed, just when none exists, so one that belongs to
    // the process is left alone.
    const bool ownJobs = !JobSystemExists();
    if (ownJobs)
        CreateJobSystem("Sprite GL Jobs", "Sprite GL Worker", 2);

    // The engine side: a checker texture, a sprite over all of it, four renderers.
    Texture2D* texture = NewObject<Texture2D>();
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(kCheckerSize, kCheckerSize, kTexFormatRGBA32, 0, 1, -1, 0));
    texture->SetFilterMode(0);  // point
    texture->SetWrapMode(1);    // clamp
    const std::vector<ColorRGBA32> pixels = CheckerPixels();
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    texture->Apply(false, false);
    Sprite* sprite = NewObject<Sprite>();
    sprite->Reset();
    // The 8 texels at 10 pixels a unit and the centred pivot give the ±0.4 that ReferenceTriangles
    // has written out by hand; rectangle, scale, pivot and that table must change together.
    sprite->Initialize(texture, Rectf(0, 0, kCheckerSize, kCheckerSize), Vector2f(0.5f, 0.5f), 10.0f, 0, kSpriteMeshTypeFullRect,
                       Vector4f(0, 0, 0, 0), -1.0f, false, nullptr);
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    Material* material = NewObject<Material>();
    std::vector<GameObject*> objects;
    std::vector<SpriteRenderer*> renderers;
    for (const SpritePlacement& p : kPlacements)
    {
        GameObject& go = CreateGameObject("Sprite", "SpriteRenderer", nullptr);
        objects.push_back(&go);
        go.QueryComponentTransform()->SetPosition(p.position);
        SpriteRenderer* renderer = static_cast<SpriteRenderer*>(go.QueryComponentExactTypeImplementation(kClassIDSpriteRenderer));
        // The renderer needs one material to make a node, but the material's own shader plays no
        // part: the test applies its own pass directly.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(material), 0);
        renderer->SetSprite(PPtr<Sprite>(sprite));
        renderer->SetFlipX(p.flipX);
        renderer->SetColor(p.color);
        // Called for its effect, the result is dropped: a changed flip leaves the transform
        // information out of date, and the nodes built below take their world matrix from it.
        renderer->GetTransformInfo();
        renderers.push_back(renderer);
    }

    TinctorErrorList errors;
    ShaderDependencyList dependencies;
    Tinctor::ParsedShader* parsed = nullptr;
    const std::string shaderText = SpriteShaderText();
    Tinctor::RuntimeShader* shader = Tinctor::ParseAndCreateRuntimeShader(shaderText.c_str(), shaderText.size(), dependencies, false,
                                                                          &parsed, errors, device->GetRenderer(), nullptr);
    // Released before the assertion, which leaves the function when it fails; deleting a null
    // pointer does nothing.
    delete parsed;
    ASSERT_NE(shader, nullptr) << errors.size();
    Tinctor::Pass& pass = *shader->subShaders[0]->passes[0];
    ASSERT_TRUE(pass.IsSupported());

    RenderNodeQueue queue(kMemTempJobAlloc);
    // One slot for each renderer: renderer i is added under index i, and the draws below rely on
    // node and placement sharing that number.
    queue.Resize(uint32_t(renderers.size()));
    PerThreadPageAllocator allocator(queue.GetPageAllocator());
    std::vector<BatchInstanceData> merged;
    for (uint32_t i = 0; i < renderers.size(); ++i)
    {
        DeprecatedSourceData source{renderers[i], 0.0f, i, &allocator};
        ASSERT_EQ(i, renderers[i]->AddAsRenderNode(queue, source));
        // Collects nodes 0 to 2 for the merged draw and leaves the last for the single one.
        if (i + 1 < renderers.size())
            merged.push_back({i, 0});
    }

    std::vector<uint8_t> drawn(size_t(kSpritePictureSize) * kSpritePictureSize * 4);
    // The second frame matters as much as the first: it shows that the device draws correctly
    // again after the plain program has changed the GL state.
    for (int frame = 0; frame < 2; ++frame)
    {
        device->InvalidateState();  // the plain program changed the GL state behind the device
        device->BeginFrame();
        device->SetViewport(RectInt(0, 0, kSpritePictureSize, kSpritePictureSize));
        device->Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), 1.0f, 0);
        device->SetProjectionMatrix(Matrix4x4f::identity);
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        ShaderPropertySheet materialProperties;
        ShaderPassContext context;
        // The pass has to be applied before the draws, since both take the channel assignments it
        // returns.
        const ChannelAssigns* channels = pass.ApplyPass(0, &materialProperties, context, nullptr);
        ASSERT_NE(channels, nullptr);
        // Three sprites in one merged draw, the last one alone at its node's world matrix.
        queue.GetNode(0).drawMultiple(queue, RenderMultipleData{merged.data(), uint32_t(merged.size()), 1, nullptr}, channels);
        const RenderNode& alone = queue.GetNode(3);
        // A merged draw writes vertices that are already in world space, so the identity set above
        // suits it. The single draw needs the sprite's matrix on the device; without it the sprite
        // would sit at the centre.
        device->SetWorldMatrixAndType(alone.rendererData.m_TransformInfo.worldMatrix, alone.rendererData.m_TransformInfo.transformType);
        alone.drawSingle(queue, 3, channels, 0);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, kSpritePictureSize, kSpritePictureSize, drawn.data()));
        device->EndFrame();
        device->PresentFrame();
        device->BeginDynamicVBOFrame(DynamicVBO::AdvanceFrame());

        const std::vector<uint8_t> expected = DrawSpritesWithPlainGL();
        size_t where = 0;
        const int difference = MaxChannelDifference(drawn, expected, &where);
        // Counts pixels unlike the first one, which is background because the sprites end at
        // ±0.85. Two empty pictures would match perfectly, and this count catches them: four
        // sprites cover roughly 2600 of 4096 pixels, well above the 1365 asked for.
        int covered = 0;
        for (size_t i = 0; i < drawn.size(); i += 4)
            covered += std::memcmp(&drawn[i], &drawn[0], 4) != 0 ? 1 : 0;
        std::printf("SPRITES frame=%d difference=%d at=(%d,%d) covered=%d\n", frame, difference, int(where % kSpritePictureSize),
                    int(where / kSpritePictureSize), covered);
        // One step in a channel is allowed for rounding to 8 bits.
        EXPECT_LE(difference, 1) << "frame " << frame;
        EXPECT_GT(covered, kSpritePictureSize * kSpritePictureSize / 3) << "the four sprites were drawn";
    }

    // Users go before what they use: nodes, shader, game objects, then material, sprite and
    // texture. The device is unregistered before it is destroyed, and the window that carries its
    // context goes last.
    queue.ReleaseNodes();
    QORVA_DELETE(shader, kMemShader);
    for (GameObject* go : objects)
        DestroyObjectHighLevel(go);
    DestroySingleObject(material);
    DestroySingleObject(sprite);
    DestroySingleObject(texture);
    if (ownJobs)
        DestroyJobSystem();
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    DestroyTestDevice(device);
    DestroyWindow(window);
}

TEST(SpriteRendererGL, SpritesMatchThePlainProgram)
{
    const std::string output = RunGLESChild("SpriteRendererGLChild.MergedAndSingleDrawsMatchThePlainProgram", "-DISPLAY");
    EXPECT_TRUE(ScreenChildPassed(output)) << output;
    // The child prints this line after comparing its second frame, so a run that drew nothing or
    // stopped early fails here.
    EXPECT_NE(output.find("SPRITES frame=1"), std::string::npos) << output;
}
