// Internal calls of QorvaEngine.Sprite, SpriteRenderer and Sprites.DataUtility: sprites made from a
// texture rectangle by scripts, their rectangles, packing and mesh, the renderer's sprite, colour
// and flips, and the texture-space sizes the UI reads.

#include "RenderingBindingSupport.h"

#include "Mono/EngineScriptingClasses.h"
#include "Mono/ScriptingAPI.h"
#include "Renderers/SpriteRenderer.h"
#include "Textures/Sprite.h"

#include <vector>

namespace
{
Sprite& SpriteSelf(MonoObject* self) { return ReceiverOf<Sprite>(self); }
SpriteRenderer& SpriteRendererSelf(MonoObject* self) { return ReceiverOf<SpriteRenderer>(self); }

// The managed element class of ushort arrays.
MonoClass* UInt16Class()
{
    static MonoClass* klass = nullptr;
    if (klass == nullptr)
        klass = mono_class_from_name(mono_get_corlib(), "System", "UInt16");
    return klass;
}

// x and y of every vertex position, or u and v of every vertex.
MonoArray* SpriteVertexComponents(const Sprite& sprite, bool uv)
{
    const SpriteRenderGeometry* geometry = sprite.GetRenderData().GetGeometry();
    const size_t count = geometry != nullptr ? geometry->vertices.size() : 0;
    std::vector<Vector2f> values(count);
    for (size_t i = 0; i < count; ++i)
    {
        const SpriteVertex& v = geometry->vertices[i];
        values[i] = uv ? v.uv : Vector2f(v.pos.x, v.pos.y);
    }
    return ScriptingArrayOfValues(GetCommonScriptingClasses().vector2, values.data(), count);
}

// The texture rectangle and its offset mean nothing for a sprite packed into a tight (not
// rectangular) atlas slot.
void RequireRectanglePacked(const Sprite& sprite, const char* message)
{
    const SpriteRenderData& rd = sprite.GetRenderData();
    if (rd.IsPacked() && rd.GetPackingMode() == 0)
        Scripting::RaiseEngineException("%s", message);
}

void RequirePacked(const Sprite& sprite)
{
    if (!sprite.GetRenderData().IsPacked())
        Scripting::RaiseEngineException("Sprite is not packed.");
}
}  // namespace

extern "C" {
// Null for a missing texture; a rectangle beyond the texture's pixels is refused before anything
// is made.
MonoObject* Sprite_INTERNAL_CALL_Create(MonoObject* texture, Rectf* rect, Vector2f* pivot, float pixelsPerUnit, uint32_t extrude,
                                        int32_t meshType, Vector4f* border)
{
    Texture2D* source = NativeArgumentOf<Texture2D>(texture);
    if (source == nullptr)
        return nullptr;
    const int width = source->GetDataWidth(), height = source->GetDataHeight();
    if (rect->x + rect->width > float(width) || rect->y + rect->height > float(height))
        Scripting::RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect->x, rect->y, rect->width,
                                          rect->height, width, height);
    Sprite* sprite = NewObject<Sprite>(kMemBaseObject, kCreateObjectDefault);
    sprite->Reset();
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    sprite->Initialize(source, *rect, *pivot, pixelsPerUnit, extrude, meshType, *border, -1.0f, false, nullptr);
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return WrapperOf(sprite);
}

void Sprite_INTERNAL_get_bounds(MonoObject* self, AABB* value) { *value = SpriteSelf(self).CalculateBounds(Vector2f(0, 0), false, false); }
void Sprite_INTERNAL_get_rect(MonoObject* self, Rectf* value) { *value = SpriteSelf(self).GetRect(); }
float Sprite_get_pixelsPerUnit(MonoObject* self) { return SpriteSelf(self).GetPixelsToUnits(); }
MonoObject* Sprite_get_texture(MonoObject* self) { return WrapperOf(SpriteSelf(self).GetRenderData().texture.Dereference()); }
MonoObject* Sprite_get_associatedAlphaSplitTexture(MonoObject* self)
{
    return WrapperOf(SpriteSelf(self).GetRenderData().alphaTexture.Dereference());
}
void Sprite_INTERNAL_get_textureRect(MonoObject* self, Rectf* value)
{
    const Sprite& sprite = SpriteSelf(self);
    RequireRectanglePacked(sprite, "Sprite is not rectangle-packed. TextureRect is invalid.");
    *value = sprite.GetRenderData().textureRect;
}
uint8_t Sprite_get_packed(MonoObject* self) { return SpriteSelf(self).GetRenderData().IsPacked(); }
int32_t Sprite_get_packingMode(MonoObject* self)
{
    const Sprite& sprite = SpriteSelf(self);
    RequirePacked(sprite);
    return sprite.GetRenderData().GetPackingMode();
}
int32_t Sprite_get_packingRotation(MonoObject* self)
{
    const Sprite& sprite = SpriteSelf(self);
    RequirePacked(sprite);
    return sprite.GetRenderData().GetPackingRotation();
}
void Sprite_Internal_GetTextureRectOffset(MonoObject* self, Vector2f* output)
{
    const Sprite& sprite = SpriteSelf(self);
    RequireRectanglePacked(sprite, "Sprite is not rectangle-packed. TextureRectOffset is invalid.");
    *output = sprite.GetRenderData().textureRectOffset;
}
// The pivot in pixels from the rectangle's lower-left corner.
void Sprite_Internal_GetPivot(MonoObject* self, Vector2f* output)
{
    const Sprite& sprite = SpriteSelf(self);
    const Rectf& rect = sprite.GetRect();
    *output = Vector2f(rect.width * 0.5f + sprite.GetOffset().x, rect.height * 0.5f + sprite.GetOffset().y);
}
void Sprite_INTERNAL_get_border(MonoObject* self, Vector4f* value) { *value = SpriteSelf(self).GetBorder(); }
MonoArray* Sprite_get_vertices(MonoObject* self) { return SpriteVertexComponents(SpriteSelf(self), false); }
MonoArray* Sprite_get_triangles(MonoObject* self)
{
    const SpriteRenderGeometry* geometry = SpriteSelf(self).GetRenderData().GetGeometry();
    const size_t count = geometry != nullptr ? geometry->indices.size() : 0;
    return ScriptingArrayOfValues(UInt16Class(), count != 0 ? geometry->indices.data() : static_cast<const uint16_t*>(nullptr), count);
}
// The UVs are brought up to date first (a texture's GPU size may have changed since they were made).
MonoArray* Sprite_get_uv(MonoObject* self)
{
    Sprite& sprite = SpriteSelf(self);
    sprite.GetRenderData().UpdateUVs(false, sprite.GetPivot(), sprite.GetRect());
    return SpriteVertexComponents(sprite, true);
}
// The sprite's own checks refuse indices beyond the given vertices and vertices outside the
// rectangle; null arrays count as empty.
void Sprite_OverrideGeometry(MonoObject* self, MonoArray* vertices, MonoArray* triangles)
{
    Sprite& sprite = SpriteSelf(self);
    sprite.OverrideGeometryFromScript(ScriptingArrayData<Vector2f>(vertices), ScriptingArrayLength(vertices),
                                      ScriptingArrayData<uint16_t>(triangles), ScriptingArrayLength(triangles));
}

MonoObject* SpriteRenderer_GetSprite_INTERNAL(MonoObject* self) { return WrapperOf(SpriteRendererSelf(self).GetSprite().Dereference()); }
void SpriteRenderer_SetSprite_INTERNAL(MonoObject* self, MonoObject* sprite)
{
    SpriteRenderer& renderer = SpriteRendererSelf(self);
    const Object* native = NativeObjectOf(sprite);
    renderer.SetSprite(PPtr<Sprite>::FromInstanceID(native != nullptr ? native->GetInstanceID() : 0));
}
void SpriteRenderer_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value) { *value = SpriteRendererSelf(self).GetColor(); }
void SpriteRenderer_INTERNAL_set_color(MonoObject* self, ColorRGBAf* value) { SpriteRendererSelf(self).SetColor(*value); }
uint8_t SpriteRenderer_get_flipX(MonoObject* self) { return SpriteRendererSelf(self).GetFlipX(); }
void SpriteRenderer_set_flipX(MonoObject* self, uint8_t value) { SpriteRendererSelf(self).SetFlipX(value != 0); }
uint8_t SpriteRenderer_get_flipY(MonoObject* self) { return SpriteRendererSelf(self).GetFlipY(); }
void SpriteRenderer_set_flipY(MonoObject* self, uint8_t value) { SpriteRendererSelf(self).SetFlipY(value != 0); }
void SpriteRenderer_INTERNAL_CALL_GetSpriteBounds(MonoObject* self, AABB* value) { *value = SpriteRendererSelf(self).GetSpriteBounds(); }

void DataUtility_INTERNAL_CALL_GetInnerUV(MonoObject* sprite, Vector4f* value) { *value = SpriteSelf(sprite).GetInnerUV(); }
void DataUtility_INTERNAL_CALL_GetOuterUV(MonoObject* sprite, Vector4f* value) { *value = SpriteSelf(sprite).GetOuterUV(); }
void DataUtility_INTERNAL_CALL_GetPadding(MonoObject* sprite, Vector4f* value) { *value = SpriteSelf(sprite).GetPadding(); }
void DataUtility_Internal_GetMinSize(MonoObject* sprite, Vector2f* output) { *output = SpriteSelf(sprite).GetMinSize(); }
}
