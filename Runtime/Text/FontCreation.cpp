// Dynamic fonts made at run time from the names of installed font families.

#include "Text/Font.h"

#include "GameManagers/GameObjectUtility.h"
#include "GameManagers/Loading/ResourceManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/Texture2D.h"

#include <algorithm>

Font* Font::CreateDynamicFont(const FontNameList& names, int size)
{
    Font* font = NewObject<Font>(kMemBaseObject);
    Texture2D* texture = NewObject<Texture2D>(kMemBaseObject);
    Material* material = NewObject<Material>(kMemBaseObject);
    SmartResetObject(*font);
    SmartResetObject(*texture);
    SmartResetObject(*material);
    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    font->m_ConvertCase = kDynamicFont;
    // No texture yet: the reset inside fails quietly and the one below sets the texture up.
    font->SetFontNames(names);
    font->m_Texture = PPtr<Texture>(texture);
    font->m_DefaultMaterial = PPtr<Material>(material);
    font->m_FontSize = std::min(size, 500);
    font->m_FaceCache->LoadMemoryFaces(*font);
    font->ResetDynamicTexture();
    Shader* shader = static_cast<Shader*>(GetBuiltinResourceManager().GetResource(kClassIDShader, "Font.shader"));
    if (shader != nullptr)
        material->SetShader(shader);
    static const Tinctor::FastPropertyName kMainTex("_MainTex");
    // Recorded in the saved properties too, so the texture stays when the shader comes later.
    material->GetSavedProperties().m_TexEnvs[kMainTex].m_Texture = PPtr<Texture>(texture);
    material->SetTexture(kMainTex, texture);
    return font;
}
