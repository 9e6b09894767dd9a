// Internal calls of QorvaEngine.Time: the TimeManager's values as floats, and its three checked setters.

#include "BindingSupport.h"

#include "Input/TimeManager.h"

extern "C" {
// Each call fetches the manager through GetTimeManager() and makes one request of it; nothing is
// cached or stored here. A float carries 24 significant bits, so a clock returned this way gets
// coarser as it grows: around 100000 seconds, neighbouring values are 1/128 s apart.
float Time_get_time() { return static_cast<float>(GetTimeManager().GetCurTime()); }
float Time_get_timeSinceLevelLoad() { return static_cast<float>(GetTimeManager().GetTimeSinceLevelLoad()); }
float Time_get_deltaTime() { return GetTimeManager().GetDeltaTime(); }
float Time_get_fixedTime() { return static_cast<float>(GetTimeManager().GetFixedTime()); }
float Time_get_unscaledTime() { return static_cast<float>(GetTimeManager().GetUnscaledTime()); }
float Time_get_unscaledDeltaTime() { return static_cast<float>(GetTimeManager().GetUnscaledDeltaTime()); }
float Time_get_fixedDeltaTime() { return GetTimeManager().GetFixedDeltaTime(); }
// The value is forwarded unaltered, so zero, negative and NaN inputs reach the manager's setter,
// which has to judge them.
void Time_set_fixedDeltaTime(float value) { GetTimeManager().SetFixedDeltaTime(value); }
float Time_get_maximumDeltaTime() { return GetTimeManager().GetMaximumDeltaTime(); }
void Time_set_maximumDeltaTime(float value) { GetTimeManager().SetMaximumDeltaTime(value); }
float Time_get_smoothDeltaTime() { return GetTimeManager().GetSmoothDeltaTime(); }
float Time_get_timeScale() { return GetTimeManager().GetTimeScale(); }
void Time_set_timeScale(float value) { GetTimeManager().SetTimeScale(value); }
// The frame counts stay integers; as floats, neighbouring counts would stop being distinct past
// 16777216.
int32_t Time_get_frameCount() { return GetTimeManager().GetFrameCount(); }
int32_t Time_get_renderedFrameCount() { return GetTimeManager().GetRenderFrameCount(); }
float Time_get_realtimeSinceStartup() { return static_cast<float>(GetTimeManager().GetRealtimeSinceStartup()); }
int32_t Time_get_captureFramerate() { return GetTimeManager().GetCaptureFramerate(); }
void Time_set_captureFramerate(int32_t value) { GetTimeManager().SetCaptureFramerate(value); }
}
