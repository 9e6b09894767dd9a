// Internal calls of QorvaEngine.Gizmos (editor drawing: the player answers the fixed colour and
// matrix). QorvaEngine.DynamicGI's are the real-time GI module's own table.

#include "RenderingBindingSupport.h"

extern "C" {
void Gizmos_INTERNAL_get_color(ColorRGBAf* value) { *value = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f); }
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* value) { value->SetIdentity(); }
}
