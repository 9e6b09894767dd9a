/*
 * Turns one time value, two frame deltas and the colour space into nine built-in shader vectors.
 * SetShaderTimeAndColorSpaceValues collects the inputs with GetPlayerShaderTimeInputs and passes
 * them, with the current device's parameter values, to WriteShaderTimeAndColorSpaceValues, which
 * does the arithmetic and needs no device itself. The vectors' indices are found by name on the
 * first write and kept in a function static shared by later calls.
 */
#include "Shaders/Services/BuiltinTimeValues.h"

#include "GfxDevice/BuiltinShaderParams.h"
#include "GfxDevice/GfxDevice.h"
#include "GfxDevice/GfxDeviceSetup.h"
#include "Input/TimeManager.h"
#include "Math/Color.h"
#include "Math/ColorSpaceConversion.h"
#include "Math/ColorUtility.h"
#include "Shaders/ActiveColorSpace.h"
#include "GfxDevice/BuiltinShaderParamNames.h"

#include <cmath>

namespace
{
// Indices of the vectors written here, looked up once by name.
struct TimeVectorIndices
{
    int time, sinTime, cosTime, piTime, deltaTime, grey, twice, dielectricSpec, luminance;

    TimeVectorIndices()
    {
        time = Find("_Time");
        sinTime = Find("_SinTime");
        cosTime = Find("_CosTime");
        piTime = Find("_PiTime");
        deltaTime = Find("qorva_DeltaTime");
        grey = Find("qorva_ColorSpaceGrey");
        twice = Find("qorva_ColorSpaceDouble");
        dielectricSpec = Find("qorva_ColorSpaceDielectricSpec");
        luminance = Find("qorva_ColorSpaceLuminance");
    }
    static int Find(const char* name)
    {
        // Stays -1 for a name that gives no index; Write then skips that vector.
        int index = -1;
        FindBuiltinVectorParam(name, &index);
        return index;
    }
};

const TimeVectorIndices& Indices()
{
    static const TimeVectorIndices indices;
    return indices;
}

void Write(BuiltinShaderParamValues& values, int index, float x, float y, float z, float w)
{
    if (index >= 0)
        values.SetVectorParam(index, x, y, z, w);
}

// Below 0.005 becomes 0.005, above 0.2 becomes 0.2; a value that is not a number passes.
float ClampDelta(float dt)
{
    // The deltas are also passed as reciprocals, so the bounds keep those between 5 and 200: a
    // delta of 0 gives 0.005 and 200 instead of a division by zero.
    if (dt < 0.005f)
        return 0.005f;
    if (dt > 0.2f)
        return 0.2f;
    return dt;
}
}  // namespace

void WriteShaderTimeAndColorSpaceValues(BuiltinShaderParamValues& values, float time, const ShaderTimeInputs& in)
{
    const TimeVectorIndices& at = Indices();
    // A time of 0 counts as given, so a caller passes something like -1 to get the level time,
    // which is narrowed from double only here.
    const float t = time >= 0.0f ? time : (float)in.timeSinceLevelLoad;
    const float dt = ClampDelta(in.deltaTime);
    const float sdt = ClampDelta(in.smoothDeltaTime);
    const float pi = 3.1415927f;
    Write(values, at.time, t * 0.05f, t, t * 2.0f, t * 3.0f);
    Write(values, at.sinTime, std::sin(t * 0.125f), std::sin(t * 0.25f), std::sin(t * 0.5f), std::sin(t));
    Write(values, at.cosTime, std::cos(t * 0.125f), std::cos(t * 0.25f), std::cos(t * 0.5f), std::cos(t));
    // Each multiple of the time is wrapped below pi: t = 4 gives about 0.86, 1.72, 2.58 and 0.29.
    Write(values, at.piTime, std::fmod(t, pi), std::fmod(t * 2.0f, pi), std::fmod(t * 3.0f, pi), std::fmod(t * 4.0f, pi));
    Write(values, at.deltaTime, dt, 1.0f / dt, sdt, 1.0f / sdt);

    const int space = in.colorSpace;
    const float grey = GammaToColorSpace(0.5f, space);
    // The fourth component stays 0.5 in both colour spaces, as the 2.0 of the next vector does.
    Write(values, at.grey, grey, grey, grey, 0.5f);
    const float twice = GammaToColorSpace(2.0f, space);
    Write(values, at.twice, twice, twice, twice, 2.0f);
    // 0.04 is a linear value, so it is brought to gamma first: linear space gets about 0.04 back
    // and 0.96 in the last component, gamma space about 0.22 and 0.78.
    const float c = GammaToColorSpace(LinearToGammaSpace(0.04f), space);
    Write(values, at.dielectricSpec, c, c, c, 1.0f - c);
    // The last component also differs, 1 in linear space and 0 in gamma space.
    if (space == kLinearColorSpace)
    {
        const ColorRGBAf luminance = GammaToLinearSpace(ColorRGBAf(0.22f, 0.707f, 0.071f, 0.0f));
        Write(values, at.luminance, luminance.r, luminance.g, luminance.b, 1.0f);
    }
    else
        Write(values, at.luminance, 0.22f, 0.707f, 0.071f, 0.0f);
}

ShaderTimeInputs GetPlayerShaderTimeInputs()
{
    ShaderTimeInputs inputs;
    if (const TimeManager* manager = GetTimeManagerPtr())
    {
        // Without a manager the zeros stay, and the deltas are later raised to 0.005.
        inputs.timeSinceLevelLoad = manager->GetTimeSinceLevelLoad();
        inputs.deltaTime = manager->GetDeltaTime();
        inputs.smoothDeltaTime = manager->GetSmoothDeltaTime();
    }
    inputs.colorSpace = GetActiveColorSpace();
    return inputs;
}

void SetShaderTimeAndColorSpaceValues(float time)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    WriteShaderTimeAndColorSpaceValues(device->GetBuiltinParamValues(), time, GetPlayerShaderTimeInputs());
}
