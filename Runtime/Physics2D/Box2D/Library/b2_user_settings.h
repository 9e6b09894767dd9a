// The engine's settings for Box2D 2.4.1 (read through B2_USER_SETTINGS by box2d/b2_settings.h).
// Everything is as in Box2D's default settings, except that nine solver tunables which the library
// otherwise compiles in are process-wide run-time values (b2_solverTunables), written by the 2D
// physics settings and read by Box2D wherever it reads the constant:
//   b2_maxLinearCorrection, b2_maxAngularCorrection (radians), b2_maxTranslation and its square,
//   b2_maxRotation (radians) and its square, b2_baumgarte, b2_toiBaumgarte, b2_timeToSleep,
//   b2_linearSleepTolerance, b2_angularSleepTolerance (radians).
// box2d/b2_common.h, which defines the constants, is included only through box2d/b2_settings.h,
// so this file includes it first and then replaces them.
#ifndef QORVA_B2_USER_SETTINGS_H
#define QORVA_B2_USER_SETTINGS_H

#if defined(B2_COMMON_H) && !defined(b2_maxTranslation)
#error "include box2d/b2_settings.h (or box2d/box2d.h) before box2d/b2_common.h"
#endif

#include <stdarg.h>
#include <stdint.h>

#define b2_lengthUnitsPerMeter 1.0f
#define b2_maxPolygonVertices 8

struct B2_API b2BodyUserData
{
    b2BodyUserData() { pointer = 0; }
    uintptr_t pointer;
};

struct B2_API b2FixtureUserData
{
    b2FixtureUserData() { pointer = 0; }
    uintptr_t pointer;
};

struct B2_API b2JointUserData
{
    b2JointUserData() { pointer = 0; }
    uintptr_t pointer;
};

B2_API void* b2Alloc_Default(int32 size);
B2_API void b2Free_Default(void* mem);
B2_API void b2Log_Default(const char* string, va_list args);

inline void* b2Alloc(int32 size) { return b2Alloc_Default(size); }
inline void b2Free(void* mem) { b2Free_Default(mem); }
inline void b2Log(const char* string, ...)
{
    va_list args;
    va_start(args, string);
    b2Log_Default(string, args);
    va_end(args);
}

// The run-time tunables. The initial values are those the engine starts with before its settings
// are applied: 0.2, 8 degrees, 100 units and 157.07964 radians a step, 0.2, 0.75, 0.5 s, 0.01 and
// 2 degrees.
struct B2_API b2SolverTunables
{
    float maxLinearCorrection;
    float maxAngularCorrection;
    float maxTranslation;
    float maxTranslationSquared;
    float maxRotation;
    float maxRotationSquared;
    float baumgarte;
    float toiBaumgarte;
    float timeToSleep;
    float linearSleepTolerance;
    float angularSleepTolerance;
};
extern B2_API b2SolverTunables b2_solverTunables;

#include "box2d/b2_common.h"

#undef b2_maxLinearCorrection
#undef b2_maxAngularCorrection
#undef b2_maxTranslation
#undef b2_maxTranslationSquared
#undef b2_maxRotation
#undef b2_maxRotationSquared
#undef b2_baumgarte
#undef b2_toiBaumgarte
#undef b2_timeToSleep
#undef b2_linearSleepTolerance
#undef b2_angularSleepTolerance
#define b2_maxLinearCorrection (b2_solverTunables.maxLinearCorrection)
#define b2_maxAngularCorrection (b2_solverTunables.maxAngularCorrection)
#define b2_maxTranslation (b2_solverTunables.maxTranslation)
#define b2_maxTranslationSquared (b2_solverTunables.maxTranslationSquared)
#define b2_maxRotation (b2_solverTunables.maxRotation)
#define b2_maxRotationSquared (b2_solverTunables.maxRotationSquared)
#define b2_baumgarte (b2_solverTunables.baumgarte)
#define b2_toiBaumgarte (b2_solverTunables.toiBaumgarte)
#define b2_timeToSleep (b2_solverTunables.timeToSleep)
#define b2_linearSleepTolerance (b2_solverTunables.linearSleepTolerance)
#define b2_angularSleepTolerance (b2_solverTunables.angularSleepTolerance)

#endif
