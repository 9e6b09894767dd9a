#pragma once
// The albedo and emission of a GI system's surfaces, drawn on the GPU with the materials' "META"
// passes in the system's real-time lightmap layout, read back, dilated and halved.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashes/Hash128.h"
#include "Math/Vector4.h"

#include <cstdint>

class Image;
class Material;
class MeshRenderer;
class Light;
class Terrain;
struct DilationIdMap;

struct MetaRendererEntry
{
    int32_t instanceID;
    Vector4f lightmapST;
    Vector4f chunkST;
};

enum MetaPassFlags
{
    kMetaAlbedo = 1,
    kMetaRealtimeEmission = 2,
    kMetaBakedEmission = 4,
    kMetaStaticLightmapUVs = 8
};

// Lookups by instance id that never load: exactly the class asked for, else null.
MeshRenderer* GetMeshRendererFromInstanceID(int32_t id);
Terrain* GetTerrainFromInstanceID(int32_t id);
Light* GetLightFromInstanceID(int32_t id);
// The last "META" pass of the material's active sub-shader; -1 without.
int FindMetaPass(Material* material);

void CollectSystemMetaRenderers(const Hash128& systemGuid, dynamic_array<MetaRendererEntry>& out);
bool RenderAlbedo(int width, int height, const dynamic_array<MetaRendererEntry>& list, uint8_t* out, int downsamplingSteps,
                  int dilationPasses, int metaFlags, bool postProcess, const DilationIdMap* map);
bool RenderEmission(int width, int height, const dynamic_array<MetaRendererEntry>& list, uint8_t* out, int downsamplingSteps,
                    int dilationPasses, int metaFlags, bool postProcess, const DilationIdMap* map);
// kind 0 albedo, 1 emission; the image is 32-bit ARGB as read back, RGBA after the call.
bool RenderMetaPass(int kind, const dynamic_array<MetaRendererEntry>& list, int metaFlags, Image& image);
void DrawMetaPassObjects(int metaFlags, const dynamic_array<MetaRendererEntry>& list, int kind);

// Image processing on RGBA8 texels (a texel is empty when its alpha is 0). A map whose size is not
// the image's is not used.
void DilateAndDownsample(const uint8_t* image, int width, int height, int downsamplingSteps, int dilationPasses, uint8_t* out,
                         const DilationIdMap* map);
void DilatePass(const uint8_t* source, uint8_t* destination, int width, int height, const int32_t* ids);
void Downsample2x2(uint8_t* buffer, int width, int height);
void SwizzleARGBToRGBA(uint8_t* texels, int width, int height);

// What a material's GI flags say (1 realtime, 2 baked, 4 emission is black).
inline bool HasRealtimeEmission(int flags) { return (flags & 4) == 0 && (flags & 1) != 0; }
inline bool HasBakedEmission(int flags) { return (flags & 4) == 0 && (flags & 2) != 0; }
