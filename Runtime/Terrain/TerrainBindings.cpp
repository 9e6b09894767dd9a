// The terrain module's scripting bindings: QorvaEngine.WindZone's six fields, plain reads and
// writes of the component (a write stores only a differing value); a wrapper that stands for no
// live zone raises the managed null-reference error. The wind zone's table is the core list's
// sixtieth entry, registered in its place there (between the speech and the scene groups); the
// module's own callback registers the Terrain and TerrainData tables after the core list.
#include "Terrain/TerrainBindings.h"

#include "Mono/ScriptingAPI.h"
#include "Mono/ScriptingExceptions.h"
#include "Mono/ScriptingObjectUtilities.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/InternalCallRegistration.h"
#include "Terrain/WindZone.h"
#include "WindZoneModuleBindings.gen.h"

#include <cstring>

namespace
{
WindZone& ZoneOf(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    WindZone* zone = native != nullptr && native->IsDerivedFrom(kClassIDWindZone) ? static_cast<WindZone*>(native) : nullptr;
    if (zone == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *zone;
}
}  // namespace

extern "C" {
int32_t WindZone_get_mode(MonoObject* self) { return ZoneOf(self).GetMode(); }
void WindZone_set_mode(MonoObject* self, int32_t value)
{
    WindZone& zone = ZoneOf(self);
    if (zone.GetMode() != value)
        zone.SetMode(value);
}
#define QORVA_WIND_FLOAT_FIELD(Managed, Native)                                    \
    float WindZone_get_##Managed(MonoObject* self) { return ZoneOf(self).Get##Native(); } \
    void WindZone_set_##Managed(MonoObject* self, float value)                     \
    {                                                                              \
        WindZone& zone = ZoneOf(self);                                             \
        if (zone.Get##Native() != value)                                           \
            zone.Set##Native(value);                                               \
    }
QORVA_WIND_FLOAT_FIELD(radius, Radius)
QORVA_WIND_FLOAT_FIELD(windMain, WindMain)
QORVA_WIND_FLOAT_FIELD(windTurbulence, WindTurbulence)
QORVA_WIND_FLOAT_FIELD(windPulseMagnitude, WindPulseMagnitude)
QORVA_WIND_FLOAT_FIELD(windPulseFrequency, WindPulseFrequency)
#undef QORVA_WIND_FLOAT_FIELD
}

namespace
{
bool InstallWindZoneBindings()
{
    for (int i = 0; i < GetCoreBindingGroupCount(); ++i)
        if (std::strcmp(GetCoreBindingGroup(i).classes, "WindZone") == 0)
        {
            SetCoreBindingGroup(i, kWindZoneBindingNames, kWindZoneBindingFunctions);
            return true;
        }
    return false;
}

// The module's files are linked whole, so the group is in the core list before start-up.
const bool gWindZoneBindingsInstalled = InstallWindZoneBindings();
}  // namespace

bool AreWindZoneBindingsInstalled() { return gWindZoneBindingsInstalled; }

void RegisterTerrainBindings() { RegisterTerrainDataBindings(); }
