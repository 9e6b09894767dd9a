// Internal calls of QorvaEngine.Gizmos (editor drawing: the player answers the fixed colour and
// matrix) and QorvaEngine.DynamicGI (no real-time GI runs on this player: only the ambient probe
// follows the skybox; the indirect scale and the update threshold are the scene's lightmap settings).

#include "RenderingBindingSupport.h"

#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"


namespace
{
const int kMaxIndirectScale = 5;

// The active scene's real-time GI settings; a scene without lightmap settings answers the defaults
// and keeps nothing.
GISettings CurrentGISettings()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetGISettings() : GISettings();
}

template<class Change>
void ChangeGISettings(Change change)
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    GISettings gi = settings->GetGISettings();
    change(gi);
    settings->SetGISettings(gi);
}
}  // namespace

extern "C" {
void Gizmos_INTERNAL_get_color(ColorRGBAf* value) { *value = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f); }
void Gizmos_INTERNAL_get_matrix(Matrix4x4f* value) { value->SetIdentity(); }

// The ambient probe is computed from the skybox again; without a GI runtime nothing else is told.
void DynamicGI_UpdateEnvironment()
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->CalculateAmbientProbeFromSkybox();
}

float DynamicGI_get_indirectScale() { return CurrentGISettings().m_IndirectOutputScale; }

// Clamped to 0..5 with a warning first; NaN is out of range too and stores 0.
void DynamicGI_set_indirectScale(float value)
{
    float stored = value;
    if (!(value >= 0.0f && value <= static_cast<float>(kMaxIndirectScale)))
    {
        WarningString(Format("Clamping DynamicGI.indirectScale to 0-%i range, was set to %f.", kMaxIndirectScale,
                             static_cast<double>(value)));
        stored = value > static_cast<float>(kMaxIndirectScale) ? static_cast<float>(kMaxIndirectScale) : 0.0f;
    }
    ChangeGISettings([stored](GISettings& gi) { gi.m_IndirectOutputScale = stored; });
}

float DynamicGI_get_updateThreshold() { return CurrentGISettings().m_TemporalCoherenceThreshold; }
void DynamicGI_set_updateThreshold(float value)
{
    ChangeGISettings([value](GISettings& gi) { gi.m_TemporalCoherenceThreshold = value; });
}
}
