/*
 * Gives the class registry what it needs to bring up the texture classes. Each small function
 * below registers one class and its transfer redirects. RegisterTextureClasses passes them on as
 * callbacks, with a class ID and optional hooks, so their bodies run when the registry calls them.
 * Texture and Texture2D are the two classes with hooks here, and Sprite is entered through its own
 * function.
 */
#include "Textures/TextureClasses.h"

#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/BaseClasses/Object.h"
#include "Serialization/TransferRedirects.h"
#include "Textures/BuiltinTextures.h"
#include "Textures/Cubemap.h"
#include "Textures/RenderTexture.h"
#include "Textures/SparseTexture.h"
#include "Textures/Sprite.h"
#include "Textures/Texture2D.h"
#include "Textures/VolumeTextures.h"

namespace
{
void RegisterTextureClass()
{
    Texture::RegisterClassA();
    RegisterTransferRedirects<Texture>();
}

void RegisterTexture2DClass()
{
    Texture2D::RegisterClassA();
    RegisterTransferRedirects<Texture2D>();
}

void RegisterRenderTextureClass()
{
    RenderTexture::RegisterClassA();
    RegisterTransferRedirects<RenderTexture>();
}

void RegisterCubemapClass()
{
    Cubemap::RegisterClassA();
    RegisterTransferRedirects<Cubemap>();
}

void RegisterTexture3DClass()
{
    Texture3D::RegisterClassA();
    RegisterTransferRedirects<Texture3D>();
}

void RegisterSparseTextureClass()
{
    SparseTexture::RegisterClassA();
    RegisterTransferRedirects<SparseTexture>();
}

void RegisterTexture2DArrayClass()
{
    Texture2DArray::RegisterClassA();
    RegisterTransferRedirects<Texture2DArray>();
}
}  // namespace

void RegisterTextureClasses()
{
    // The hooks after the registration function are, in order, initialise, post-initialise and
    // cleanup. The base class has no post-initialise step, so that slot is null, and its cleanup
    // is the counterpart of InitializeClass.
    RegisterInitializeClassCallback(kClassIDTexture, RegisterTextureClass, Texture::InitializeClass, nullptr,
                                    Texture::CleanupClass);
    // Once graphics have started (the class post-initialisation), the built-in textures are made.
    RegisterInitializeClassCallback(kClassIDTexture2D, RegisterTexture2DClass, nullptr, CreateBuiltinTextures,
                                    ForgetBuiltinTextures);
    // Null in all three hook slots: from here on the classes have registration work only.
    RegisterInitializeClassCallback(kClassIDRenderTexture, RegisterRenderTextureClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDCubemap, RegisterCubemapClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDTexture3D, RegisterTexture3DClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDTexture2DArray, RegisterTexture2DArrayClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSparseTexture, RegisterSparseTextureClass, nullptr, nullptr, nullptr);
    RegisterSpriteClass();
}
