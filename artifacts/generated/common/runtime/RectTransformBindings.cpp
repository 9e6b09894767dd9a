// Internal calls of QorvaEngine.RectTransform: receiver check, then the stored anchor fields. The
// setters leave a value that is approximately the stored one alone (no store, no notification);
// the driven-properties members answer as a player without the editor's driving does.

#include "BindingSupport.h"

#include "Objects/Transform/RectTransform.h"

namespace
{
RectTransform& RectSelf(MonoObject* self) { return ReceiverOf<RectTransform>(self); }
}  // namespace

extern "C" {
void RectTransform_INTERNAL_get_rect(MonoObject* self, Rectf* value) { *value = RectSelf(self).GetRect(); }
void RectTransform_INTERNAL_get_anchorMin(MonoObject* self, Vector2f* value) { *value = RectSelf(self).GetAnchorMin(); }
void RectTransform_INTERNAL_set_anchorMin(MonoObject* self, Vector2f* value) { RectSelf(self).SetAnchorMin(*value); }
void RectTransform_INTERNAL_get_anchorMax(MonoObject* self, Vector2f* value) { *value = RectSelf(self).GetAnchorMax(); }
void RectTransform_INTERNAL_set_anchorMax(MonoObject* self, Vector2f* value) { RectSelf(self).SetAnchorMax(*value); }
void RectTransform_INTERNAL_get_anchoredPosition(MonoObject* self, Vector2f* value) { *value = RectSelf(self).GetAnchoredPosition(); }
void RectTransform_INTERNAL_set_anchoredPosition(MonoObject* self, Vector2f* value) { RectSelf(self).SetAnchoredPosition(*value); }
void RectTransform_INTERNAL_get_sizeDelta(MonoObject* self, Vector2f* value) { *value = RectSelf(self).GetSizeDelta(); }
void RectTransform_INTERNAL_set_sizeDelta(MonoObject* self, Vector2f* value) { RectSelf(self).SetSizeDelta(*value); }
void RectTransform_INTERNAL_get_pivot(MonoObject* self, Vector2f* value) { *value = RectSelf(self).GetPivot(); }
void RectTransform_INTERNAL_set_pivot(MonoObject* self, Vector2f* value) { RectSelf(self).SetPivot(*value); }

MonoObject* RectTransform_get_drivenByObject(MonoObject* self)
{
    RectSelf(self);
    return nullptr;
}
void RectTransform_set_drivenByObject(MonoObject* self, MonoObject*) { RectSelf(self); }
int32_t RectTransform_get_drivenProperties(MonoObject* self)
{
    RectSelf(self);
    return 0;
}
void RectTransform_set_drivenProperties(MonoObject* self, int32_t) { RectSelf(self); }
}
