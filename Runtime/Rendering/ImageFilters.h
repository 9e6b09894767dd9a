#pragma once
// The blit core: drawing a full-screen quad from a source texture into a destination render
// texture (none = the back buffer) with a material. Scripts reach it through Graphics.Blit and its
// material and multi-tap forms. The copy
// material is made once from the shader "Hidden/BlitCopy".

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Vector2.h"

#include <vector>

class Material;
class Shader;
class SharedMaterialData;
class Object;
class RenderTexture;
class Texture;
struct ShaderPassContext;

// An image effect a component registers with its camera: the component (which also orders the
// filters), the function called with (component, source, destination), and the two flags its
// script's attributes give. Two filters are the same filter when component and function are.
struct ImageFilter
{
    Object* owner;
    void (*callback)(Object* owner, RenderTexture* source, RenderTexture* destination);
    bool transformsToLDR;
    bool afterOpaque;
    bool operator==(const ImageFilter& other) const { return owner == other.owner && callback == other.callback; }
};

// A camera's two chains of image filters (after the opaque objects, and at the end of the render)
// and the two camera-sized temporaries they run through.
class ImageFilters
{
public:
    ImageFilters();
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Moves an equal filter, else inserts it, into its chain in the order of its component's index
    // on its game object (-1 when not found there); equal indices keep the order of adding.
    void AddImageFilter(const ImageFilter& filter);
    // Removes every equal filter from both chains.
    void RemoveImageFilter(const ImageFilter& filter);
    const dynamic_array<ImageFilter>& GetAfterOpaqueFilters() const { return m_AfterOpaque; }
    const dynamic_array<ImageFilter>& GetFinalFilters() const { return m_Final; }
    bool IsEmpty() const { return m_AfterOpaque.empty() && m_Final.empty(); }

    // Takes the two temporaries of a render: the first of the camera's size with depth (HDR when
    // asked), the second without depth, LDR unless HDR is on and no after-opaque filter turns the
    // image to LDR. Nothing without filters and without an intermediate target; without render
    // texture support it logs "can't use image filters (npot-RT are not supported or RT are
    // disabled completely)" once and takes nothing.
    void Prepare(bool needsIntermediate, bool hdr, int antiAliasing);
    // The texture the camera renders into before the final chain.
    RenderTexture* GetTargetTexture(bool needsIntermediate, bool useSecond) const;
    RenderTexture* GetTemporary(int index) const { return m_Temporaries[index]; }
    // The texture a chain starts from (where the screen is grabbed when the camera drew there).
    RenderTexture* GetChainSource(bool needsIntermediate, bool afterOpaquePass, bool compositeThroughScreen) const;
    // Runs one chain, the last filter writing into `finalTarget` (the after-opaque chain into the
    // second temporary while more has to follow); after the final chain the temporaries go back.
    void Render(ShaderPassContext& context, RenderTexture* finalTarget, bool needsIntermediate, bool afterOpaquePass,
                bool compositeThroughScreen, bool hdr);
    // Where the last chain's result went (the active texture when nothing ran).
    RenderTexture* GetLastOutput() const { return m_LastOutput; }
    // The temporaries back to the pool (a render that stopped before its final chain).
    void ReleaseTemporaries();

private:
    dynamic_array<ImageFilter> m_AfterOpaque;
    dynamic_array<ImageFilter> m_Final;
    RenderTexture* m_Temporaries[2];
    RenderTexture* m_LastOutput;
};

// True when the device can run image filters (render textures of any size).
bool CanRunImageFilters();

// The copy material; when "Hidden/BlitCopy" cannot be found it logs "Unable to use Blit. Shader is
// not yet initialized!" and returns null (and tries again on the next call).
Material* GetBlitCopyMaterial();

// Graphics.Blit: with a source, or without a destination, draws the source with the copy material
// into the destination; with only a destination, copies the current camera's rectangle of the
// active target (the whole destination without a camera) into the destination.
void BlitCopy(ShaderPassContext& context, Texture* source, RenderTexture* destination);

// Draws the source with the material's pass (-1: every pass in order) into the destination. The
// destination is bound when bindDestination is set or when the active target is multi-sampled. A
// pass outside the material's range logs "Invalid pass number (%d) for Graphics.Blit (Material
// \"%s\" with %d passes)" and draws nothing.
void BlitWithMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material, int pass,
                      bool bindDestination, int cubeFace, const Vector2f& scale, const Vector2f& offset);

// The command-buffer form: draws the source with the passes of the shader's first sub-shader (pass
// -1: all of them in order), each applied with the material data and its keywords, into the
// destination; no "_MainTex" assignment (the command buffer gave it to the material) and scale (1, 1),
// offset (0, 0). A pass outside the range logs "Invalid pass number (%d) for Graphics.Blit.
// Material=%s, npasses=%d" (the shader's name) and draws nothing.
void BlitWithSharedMaterial(ShaderPassContext& context, Texture* source, RenderTexture* destination, const SharedMaterialData& data,
                            Shader* shader, int pass, bool bindDestination, int cubeFace);

// Every pass of the material over an immediate quad whose texture unit k is shifted by offset k
// (in texels of the source); the material's "_BlurOffsets" carries the first offset and the flip.
// The destination is always bound; the material's own "_MainTex" is cleared afterwards when the
// source was assigned.
void BlitMultiTap(ShaderPassContext& context, Texture* source, RenderTexture* destination, Material& material,
                  const std::vector<Vector2f>& offsets, int cubeFace);

// Sets the texture as the material's "_MainTex" with scale (1, 1) and offset (0, 0) when both
// exist and the material has that property.
void SetBlitSourceOnMaterial(Material* material, Texture* texture);

// Script behaviours with "OnRenderImage" join and leave their camera's filters (installed into the
// behaviours at start-up; false takes the functions out again).
void InstallScriptImageFilters(bool install);
// The filter function of a script behaviour: runs its OnRenderImage(source, destination).
void RenderScriptImageFilter(Object* behaviour, RenderTexture* source, RenderTexture* destination);
