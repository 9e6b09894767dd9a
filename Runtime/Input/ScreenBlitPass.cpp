// The screen manager's present blit pass.
#include "Input/ScreenManager.h"

#include "Foundation/Log/Log.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/ScriptMapper.h"
#include "Shaders/Tinctor/Shader.h"
#include "Textures/ScreenBlitTexture.h"

// The objects are looked up by instance id on each call and no pointer is kept, so one destroyed
// in the meantime gives null and GetBlitToScreenPass makes it anew. Id 0 means none was made yet.
ScreenBlitTexture* ScreenManager::GetBlitTexture() const
{
    return m_BlitTextureID != 0 ? static_cast<ScreenBlitTexture*>(Object::IDToPointer(m_BlitTextureID)) : nullptr;
}

Material* ScreenManager::GetBlitMaterial() const
{
    return m_BlitMaterialID != 0 ? static_cast<Material*>(Object::IDToPointer(m_BlitMaterialID)) : nullptr;
}

const ChannelAssigns* ScreenManager::GetBlitToScreenPass()
{
    ScreenBlitTexture* texture = GetBlitTexture();
    if (texture == nullptr)
    {
        texture = ScreenBlitTexture::Create();
        m_BlitTextureID = texture->GetInstanceID();
        m_BlitMaterialID = 0;  // a material made before holds the texture that is gone
    }
    // Set on every call, since the texture outlives a change of resolution.
    texture->SetScreenSize(GetWidth(), GetHeight());
    Material* material = GetBlitMaterial();
    if (material == nullptr)
    {
        Shader* shader = nullptr;
        if (ScriptMapper* mapper = GetScriptMapperPtr())
            shader = mapper->FindShader("Hidden/BlitCopy");
        if (shader == nullptr)
        {
            // No material id is stored on this path, so the next call looks for the shader again,
            // while the texture made above is kept and reused.
            ErrorString("Unable to use Blit. Shader is not yet initialized!");
            return nullptr;
        }
        material = Material::CreateMaterial(*shader, 61);
        static const Tinctor::FastPropertyName kMainTex("_MainTex");
        material->SetTexture(kMainTex, texture);
        // From here on the material is found by its id, and the shader lookup is skipped until the
        // texture or the material has to be made again.
        m_BlitMaterialID = material->GetInstanceID();
    }
    Shader* shader = material->GetShader();
    return material->SetPassSlow(0, GetDefaultPassContext(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
}
