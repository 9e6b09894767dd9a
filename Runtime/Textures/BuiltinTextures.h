#pragma once
// The textures the engine makes in code once graphics start: constant colours for unset material
// slots, the lookup textures shaders sample (attenuation, halo, random rotations, dither masks,
// the specular lookup) and one default texture per dimension. Hidden, never saved, handed to the
// device as the values of its built-in texture properties and to the shader layer as the default
// texture of each dimension.

#include "GfxDevice/GfxDeviceTypes.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "GfxDevice/Formats/TextureFormat.h"

#include <cstdint>

class Texture;
class Texture2D;
class Texture3D;
class Texture2DArray;
class Cubemap;

// Makes every built-in texture once (later calls return at once) and fills the device's built-in
// texture properties and the default texture of each dimension.
void CreateBuiltinTextures();
// Forgets the built-in textures (they are destroyed with every other object at shutdown), so that
// a later start makes them again.
void ForgetBuiltinTextures();

Texture2D* GetBuiltinWhiteTexture();
Texture2D* GetBuiltinBlackTexture();
Texture2D* GetBuiltinAttenuationTexture();
Texture2D* GetBuiltinHaloTexture();
Cubemap* GetBuiltinBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
TextureID GetDefaultTextureIDForDimension(TextureDimension dimension);
const TexturePropertySlot& GetDefaultTexEnvForDimension(TextureDimension dimension);

// Writes one texel: its address, x, y (and the slice for volumes and arrays), the size.
typedef void (*BuiltinTexelGenerator)(uint8_t* texel, int x, int y, int z, int width, int height);

Cubemap* CreateBuiltinCubemap(const char* name, int size, TextureFormat format, BuiltinTexelGenerator generator,
                              TextureColorSpace colorSpace);
Texture3D* CreateBuiltinTexture3D(const char* name, int width, int height, int depth, TextureFormat format,
                                  BuiltinTexelGenerator generator, TextureColorSpace colorSpace);
Texture2DArray* CreateBuiltinTexture2DArray(const char* name, int width, int height, int depth, TextureFormat format,
                                            BuiltinTexelGenerator generator, TextureColorSpace colorSpace);

// 1 / (1 + 25u) for the normalised squared distance u, faded linearly to 0 from u = 0.64 to 1.
float CalculateLightAttenuation(float u);
