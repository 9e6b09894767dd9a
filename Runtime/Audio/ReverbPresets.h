#pragma once
// The 27 built-in reverb presets (0 off, 1 generic ... 26 psychotic); 27 is the user preset, whose
// properties come from the component's own fields.
#include "Platform/AudioKit/AudioKit.h"

const int kReverbPresetCount = 27;
const int kReverbUserPreset = 27;
// The row of a preset 0 to 26; null for any other value (the user preset).
const AudioKit::FMOD_REVERB_PROPERTIES* GetReverbPreset(int preset);
