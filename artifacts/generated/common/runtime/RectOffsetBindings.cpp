// Internal calls of QorvaEngine.RectOffset (a handle object owning four integer offsets: left,
// right, top, bottom, that its Init allocates and Cleanup frees) and of the legacy screen-space GUI
// components GUIElement, GUITexture and GUILayer.

#include "GraphicsBindingSupport.h"

#include "Mono/EngineScriptingClasses.h"
#include "Rendering/Camera.h"
#include "Rendering/CameraUtil.h"
#include "Rendering/GUILayer.h"
#include "ScriptSerialization/GUIStyle.h"

#include <new>

namespace
{
RectOffset& OffsetsOf(MonoObject* self) { return GfxBindingHandles::Ref<RectOffset>(self); }

// Sums in 32-bit two's complement, as the managed integers wrap.
int32_t WrappingSum(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
}  // namespace

extern "C" {
void RectOffset_Init(MonoObject* self) { GfxBindingHandles::Set(self, new (std::nothrow) RectOffset()); }

// The handle is cleared before the offsets are freed, so that later calls raise "GetRef".
void RectOffset_Cleanup(MonoObject* self)
{
    RectOffset* native = GfxBindingHandles::Get<RectOffset>(self);
    if (native == nullptr)
        return;
    GfxBindingHandles::Set<RectOffset>(self, nullptr);
    delete native;
}

int32_t RectOffset_get_left(MonoObject* self) { return OffsetsOf(self).m_Left; }
void RectOffset_set_left(MonoObject* self, int32_t value) { OffsetsOf(self).m_Left = value; }
int32_t RectOffset_get_right(MonoObject* self) { return OffsetsOf(self).m_Right; }
void RectOffset_set_right(MonoObject* self, int32_t value) { OffsetsOf(self).m_Right = value; }
int32_t RectOffset_get_top(MonoObject* self) { return OffsetsOf(self).m_Top; }
void RectOffset_set_top(MonoObject* self, int32_t value) { OffsetsOf(self).m_Top = value; }
int32_t RectOffset_get_bottom(MonoObject* self) { return OffsetsOf(self).m_Bottom; }
void RectOffset_set_bottom(MonoObject* self, int32_t value) { OffsetsOf(self).m_Bottom = value; }

int32_t RectOffset_get_horizontal(MonoObject* self)
{
    const RectOffset& o = OffsetsOf(self);
    return WrappingSum(o.m_Left, o.m_Right);
}

int32_t RectOffset_get_vertical(MonoObject* self)
{
    const RectOffset& o = OffsetsOf(self);
    return WrappingSum(o.m_Top, o.m_Bottom);
}

void RectOffset_INTERNAL_CALL_Add(MonoObject* self, Rectf* rect, Rectf* value)
{
    const RectOffset& o = OffsetsOf(self);
    *value = Rectf(rect->x - o.m_Left, rect->y - o.m_Top, rect->width + o.m_Left + o.m_Right, rect->height + o.m_Top + o.m_Bottom);
}

void RectOffset_INTERNAL_CALL_Remove(MonoObject* self, Rectf* rect, Rectf* value)
{
    const RectOffset& o = OffsetsOf(self);
    *value = Rectf(rect->x + o.m_Left, rect->y + o.m_Top, rect->width - o.m_Left - o.m_Right, rect->height - o.m_Top - o.m_Bottom);
}
}  // extern "C"

extern "C" {
// Against the camera's pixel rectangle, or the whole screen for a null or destroyed camera.
uint8_t GUIElement_INTERNAL_CALL_HitTest(MonoObject* self, Vector3f* screenPosition, MonoObject* camera)
{
    GUIElement& element = ReceiverOf<GUIElement>(self);
    return element.HitTest(Vector2f(screenPosition->x, screenPosition->y), GetCameraOrScreenRect(NativeArgumentOf<Camera>(camera)));
}

void GUIElement_INTERNAL_CALL_GetScreenRect(MonoObject* self, MonoObject* camera, Rectf* value)
{
    GUIElement& element = ReceiverOf<GUIElement>(self);
    *value = element.GetScreenRect(GetCameraOrScreenRect(NativeArgumentOf<Camera>(camera)));
}

void GUITexture_INTERNAL_get_color(MonoObject* self, ColorRGBAf* value) { *value = ReceiverOf<GUITexture>(self).GetColor(); }
void GUITexture_INTERNAL_set_color(MonoObject* self, ColorRGBAf* value) { ReceiverOf<GUITexture>(self).SetColor(*value); }
MonoObject* GUITexture_get_texture(MonoObject* self) { return WrapperOf(ReceiverOf<GUITexture>(self).GetTexture()); }
void GUITexture_set_texture(MonoObject* self, MonoObject* value) { ReceiverOf<GUITexture>(self).SetTexture(NativeArgumentOf<Texture>(value)); }
void GUITexture_INTERNAL_get_pixelInset(MonoObject* self, Rectf* value) { *value = ReceiverOf<GUITexture>(self).GetPixelInset(); }
void GUITexture_INTERNAL_set_pixelInset(MonoObject* self, Rectf* value) { ReceiverOf<GUITexture>(self).SetPixelInset(*value); }

// A new managed RectOffset (no constructor runs) owning a new native copy of the four borders.
MonoObject* GUITexture_get_border(MonoObject* self)
{
    const GUITexture& texture = ReceiverOf<GUITexture>(self);
    MonoObject* managed = scripting_object_new(GetCommonScriptingClasses().rectOffset);
    RectOffset* offsets = new (std::nothrow) RectOffset();
    if (offsets != nullptr)
        texture.GetBorders(offsets->m_Left, offsets->m_Right, offsets->m_Top, offsets->m_Bottom);
    GfxBindingHandles::Set(managed, offsets);
    return managed;
}

// The offset's handle is checked before the receiver.
void GUITexture_set_border(MonoObject* self, MonoObject* value)
{
    const RectOffset& o = OffsetsOf(value);
    ReceiverOf<GUITexture>(self).SetBorders(o.m_Left, o.m_Right, o.m_Top, o.m_Bottom);
}

MonoObject* GUILayer_INTERNAL_CALL_HitTest(MonoObject* self, Vector3f* screenPosition)
{
    return WrapperOf(ReceiverOf<GUILayer>(self).HitTest(Vector2f(screenPosition->x, screenPosition->y)));
}
}  // extern "C"
