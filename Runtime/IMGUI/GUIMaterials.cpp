/*
 * The GUI's drawing resources are made or looked up on first request and then served from
 * file-level caches, apart from the skin, which is fetched on each call. The three material
 * getters share one routine that finds the shader, falls back to the error shader and also makes
 * sure the clip texture exists. That texture is published as a global shader property, so the
 * materials need no texture assignment of their own here.
 */
#include "IMGUI/GUIMaterials.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Mono/MonoBehaviour.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Text/Font.h"
#include "Textures/Texture2D.h"

namespace
{
PPtr<Texture2D> gClipTexture;
PPtr<Font> gBuiltinFont;

const int kClipTextureSize = 16;

// The three materials, each with whether its missing shader was reported.
struct GUIMaterialSlot
{
    PPtr<Material> material;
    bool reported = false;
};
GUIMaterialSlot gBlitSlot, gBlendSlot, gTextSlot;

// A fallback material is cached like a proper one, so a shader that turns up later is not picked
// up while the cached material lives. Null comes back only when even the error shader is missing,
// and that result is not cached, so the next call tries again.
Material* MakeGUIMaterial(GUIMaterialSlot& slot, const char* shaderName)
{
    PPtr<Material>& cached = slot.material;
    if (Material* material = cached)
        return material;
    Shader* shader = nullptr;
    if (ScriptMapper* mapper = static_cast<ScriptMapper*>(GetManagerFromContext(kScriptMapper)))
        shader = mapper->FindShader(shaderName);
    if (shader == nullptr)
    {
        // The flag belongs to the slot, so each of the three materials warns at most once.
        if (!slot.reported)
            WarningString(Format("The GUI shader \"%s\" is not among the game's shaders: its GUI material draws with the error shader",
                                 shaderName));
        slot.reported = true;
        shader = GetInternalErrorShader();
    }
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 61, false);
    cached = material;
    // Called for its side effect: the global clip texture must be set before anything draws with
    // this material.
    GetGUIClipTexture();
    return material;
}
}  // namespace

Texture2D* GetGUIClipTexture()
{
    if (Texture2D* texture = gClipTexture)
        return texture;
    Texture2D* texture = NewObject<Texture2D>(kMemBaseObject);
    SmartResetObject(*texture);
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(61);
    texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 0);
    texture->SetStoredColorSpaceNoDirtyNoApply(TextureColorSpace(0));
    texture->SetName("QorvaGUIClip");
    uint8_t* texels = texture->GetWritableImageData();
    for (int y = 0; y < kClipTextureSize; ++y)
    {
        for (int x = 0; x < kClipTextureSize; ++x)
        {
            // Alpha8 holds one byte for each texel, so the index is y * 16 + x: x 1, y 1 is byte
            // 17 and gets 255, while x 0, y 1 is byte 16 and gets 0.
            const bool border = x == 0 || y == 0 || x == kClipTextureSize - 1 || y == kClipTextureSize - 1;
            texels[y * kClipTextureSize + x] = border ? 0 : 255;
        }
    }
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    // The texels were written to the image data in memory, so the upload has to follow the loop.
    texture->UpdateImageData();
    gClipTexture = texture;
    static const Tinctor::FastPropertyName kClipTextureName("_GUIClipTexture");
    GetDefaultPassContext().properties.SetTextureProperty(kClipTextureName, texture->GetTextureID(), kTexDim2D);
    return texture;
}

Material* GetGUIBlitMaterial() { return MakeGUIMaterial(gBlitSlot, "Hidden/Internal-GUITextureBlit"); }
Material* GetGUIBlendMaterial() { return MakeGUIMaterial(gBlendSlot, "Hidden/Internal-GUITextureClip"); }
Material* GetGUITextMaterial() { return MakeGUIMaterial(gTextSlot, "Hidden/Internal-GUITextureClipText"); }

Font* GetBuiltinGUIFont()
{
    if (Font* font = gBuiltinFont)
        return font;
    Font* font = static_cast<Font*>(GetBuiltinResourceManager().GetResource(kClassIDFont, "Arial.ttf"));
    // A failure is not cached: each later call looks again and logs again.
    if (font == nullptr)
    {
        DebugStringToFile(LogMessageText("Couldn't load default font or font material!"), 0, "", __LINE__, kLogModeLog);
        return nullptr;
    }
    gBuiltinFont = font;
    return font;
}

MonoObject* GetBuiltinGUISkin()
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    // Checking for the resource's id first lets a player without the skin get null before any load
    // is tried.
    if (!resources.IsAccessAllowed() || resources.GetResourceInstanceID(kClassIDMonoBehaviour, "GameSkin/GameSkin.guiskin") == 0)
        return nullptr;
    // A behaviour binds only a script that is loaded already: the skin's script comes first.
    resources.GetResource(kClassIDMonoScript, "GUISkin");
    MonoBehaviour* skin = static_cast<MonoBehaviour*>(resources.GetResource(kClassIDMonoBehaviour, "GameSkin/GameSkin.guiskin"));
    return skin != nullptr ? skin->GetInstance() : nullptr;
}
