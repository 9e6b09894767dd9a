// Internal calls of QorvaEngine.RectOffset: a handle object owning four integer offsets (left, right,
// top, bottom) that its Init allocates and Cleanup frees.

#include "GraphicsBindingSupport.h"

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
