// The player's start-up entry of the animation subsystem: the clip classes join the engine's class
// registration, the binding services start before the classes initialise (their initialisation
// hands the animation bindings their handlers), and the player says once which clip of the game's
// files it loaded first. Kept apart so that test programs, which register on their own, do not
// link it.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Startup/StartupTable.h"
#include "WindowsPlayer/EngineServices.h"

namespace
{
void (*gRegisterOtherClasses)() = nullptr;

void RegisterClassesWithAnimation()
{
    if (gRegisterOtherClasses)
        gRegisterOtherClasses();
    RegisterAnimationClasses();
}

void ReportFirstClip(AnimationClip& clip)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    const std::pair<float, float> range = clip.GetRange();
    size_t keys = 0;
    for (const QuaternionCurve& curve : clip.GetRotationCurves())
        keys += size_t(curve.curve.GetKeyCount());
    printf_console("Animation: first clip '%s' loaded, %s, %s rotations, %u rotation curves (%u keys), %u position curves, "
                   "%u events, range %.3f to %.3f s at %.0f fps\n",
                   clip.GetName(), clip.IsLegacy() ? "legacy" : "not legacy", clip.GetCompressed() ? "compressed" : "plain",
                   unsigned(clip.GetRotationCurves().size()), unsigned(keys), unsigned(clip.GetPositionCurves().size()),
                   unsigned(clip.GetEvents().size()), range.first, range.second, clip.GetSampleRate());
    if (!clip.GetRotationCurves().empty() && clip.GetRotationCurves()[0].curve.GetKeyCount() > 1)
    {
        const KeyframeTpl<Quaternionf>& key = clip.GetRotationCurves()[0].curve.GetKey(1);
        printf_console("Animation: clip '%s' rotation key 1 at %.2f s is (%.4f, %.4f, %.4f, %.4f)\n", clip.GetName(), key.time,
                       key.value.x, key.value.y, key.value.z, key.value.w);
    }
}

void Start(void*)
{
    StartAnimationServices();
    AnimationClip::SetLoadListener(ReportFirstClip);
    EngineServices& services = GetEngineServices();
    if (services.registerAllClasses != RegisterClassesWithAnimation)
    {
        gRegisterOtherClasses = services.registerAllClasses;
        services.registerAllClasses = RegisterClassesWithAnimation;
    }
}

void Stop(void*)
{
    AnimationClip::SetLoadListener(nullptr);
    StopAnimationServices();
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
