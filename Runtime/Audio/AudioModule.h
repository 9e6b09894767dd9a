#pragma once
// The audio module's four registrations (RegisterModule_Audio adds them to the module manager).
#include "Objects/BaseClasses/Object.h"

void RegisterAudioClasses(ClassRegistrationContext& context);
void RegisterAudioBindings();
// The IAudio object: made at module setup, freed at module clean-up.
void CreateAudioModuleInterface();
void DestroyAudioModuleInterface();
