#pragma once

// The engine-wide vectors that shaders read without any material or script setting them: the time
// in several forms and the constants that depend on the project's colour space. Graphics start-up
// writes them once and every camera again when it sets its shader properties.

class BuiltinShaderParamValues;

// What the values are made from: the time manager's time since the level was loaded (its frame
// time plus its level-load offset, added in double), delta time and smooth delta time, and the
// project's colour space (0 gamma, 1 linear).
struct ShaderTimeInputs
{
    double timeSinceLevelLoad = 0.0;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    int colorSpace = 0;
};

// Writes "_Time", "_SinTime", "_CosTime", "_PiTime", "qorva_DeltaTime" and the four colour-space
// vectors into `values`. A time of 0 or more is used as given; a negative one (or one that is not a
// number) stands for the time since the level was loaded.
void WriteShaderTimeAndColorSpaceValues(BuiltinShaderParamValues& values, float time, const ShaderTimeInputs& inputs);

// The inputs of the running player: its time manager (zeros without one) and active colour space.
ShaderTimeInputs GetPlayerShaderTimeInputs();

// Writes the values into the current device's built-in vectors (nothing without a device).
void SetShaderTimeAndColorSpaceValues(float time);
