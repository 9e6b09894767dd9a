// Internal calls of QorvaEngine.Gizmos (editor drawing: the player answers the fixed colour and
// matrix) and QorvaEngine.DynamicGI (no real-time GI runs on this player: only the ambient probe
// follows the skybox).

#include "RenderingBindingSupport.h"

#include "Rendering/Lighting/RenderSettings.h"

extern "C" {
void Gizmos_INTERNAL_get_color(ColorRGBAf* value) { *value = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f); }
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* value) { value->SetIdentity(); }

// The ambient probe is computed from the skybox again; without a GI runtime nothing else is told.
void DynamicGI_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->CalculateAmbientProbeFromSkybox();
}
}
