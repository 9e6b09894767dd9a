/*
 * Fills the ambient colour parameter and a fixed array of light records, then hands both device
 * and pass context to SetupVertexLightParams. With no device nothing is written at all.
 */
#include "Rendering/RenderLoops/ScriptVertexLights.h"

#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Rendering/Lighting/Light.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Rendering/RenderLoops/ForwardObjectLights.h"
#include "GfxDevice/BuiltinShaderParamNames.h"

namespace
{
const int kScriptVertexLights = 8;
}  // namespace

void SetupVertexLightsFromLights(const std::vector<Light*>& lights, ShaderPassContext& context)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Without render settings the ambient colour becomes black with alpha 0.
    const ColorRGBAf ambient = settings != nullptr ? settings->GetFFAmbientDeviceColor() : ColorRGBAf(0, 0, 0, 0);
    int ambientIndex = -1;
    if (FindBuiltinVectorParam("glstate_lightmodel_ambient", &ambientIndex) && ambientIndex >= 0)
        device->GetBuiltinParamValues().SetVectorParam(ambientIndex, ambient.r, ambient.g, ambient.b, ambient.a);
    VertexLightRecord records[kScriptVertexLights];
    int count = 0;
    for (Light* light : lights)
    {
        // Tested before a record is taken, so a null uses up no slot: {A, null, B} fills records 0
        // and 1 and ends with count 2.
        if (light == nullptr)
            continue;
        // Stops before records[8] would be written.
        if (count == kScriptVertexLights)
            break;
        const LightVertexParams& v = light->GetLightData().m_VertexParams;
        VertexLightRecord& r = records[count++];
        r.position = v.position;
        r.spotDirection = v.spotDirection;
        r.color = v.color;
        r.range = v.range;
        r.quadraticAttenuation = v.attenuation;
        r.spotAngle = v.spotAngle;
        r.type = v.type;
    }
    // Also runs with count 0; records from count onwards are left unset, so count must bound the
    // reading.
    SetupVertexLightParams(count, records, *device, context);
}
