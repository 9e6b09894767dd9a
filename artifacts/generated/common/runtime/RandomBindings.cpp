// Internal calls of QorvaEngine.Random: the process's scripting generator and its distributions.

#include "BindingSupport.h"

#include "Math/RandomDistributions.h"
#include "Objects/Startup/ProcessStartState.h"

extern "C" {
// The generator's seed is unsigned and the script's signed; the casts keep the bits, so
// InitState(-1) seeds with 4294967295 and a seed of that value reads as -1.
int32_t Random_get_seed() { return static_cast<int32_t>(GetScriptingRand().GetSeed()); }
void Random_InitState(int32_t seed) { GetScriptingRand().SetSeed(static_cast<uint32_t>(seed)); }
// Copies the state out; handing the copy to the setter later resumes the sequence from that point.
void Random_INTERNAL_get_state(RandState* value) { *value = GetScriptingRand().GetState(); }
void Random_INTERNAL_set_state(RandState* value) { GetScriptingRand().SetState(*value); }
// This and the calls below draw from the same generator, so for a given seed the order of calls
// decides which values each one gets.
float Random_Range(float min, float max) { return RandomRangedFloat(GetScriptingRand(), min, max); }
int32_t Random_RandomRangeInt(int32_t min, int32_t max) { return RandomRangedInt(GetScriptingRand(), min, max); }
float Random_get_value() { return GetScriptingRand().GetFloat(); }
void Random_INTERNAL_get_insideUnitSphere(Vector3f* value) { *value = RandomPointInsideUnitSphere(GetScriptingRand()); }
void Random_GetRandomUnitCircle(Vector2f* value) { *value = RandomPointInsideUnitCircle(GetScriptingRand()); }
void Random_INTERNAL_get_onUnitSphere(Vector3f* value) { *value = RandomPointOnUnitSphere(GetScriptingRand()); }
void Random_INTERNAL_get_rotation(Quaternionf* value) { *value = RandomRotation(GetScriptingRand()); }
void Random_INTERNAL_get_rotationUniform(Quaternionf* value) { *value = RandomRotationUniform(GetScriptingRand()); }
}
