// The player's start-up entry of the animation subsystem: the clip classes join the engine's class
// registration, the binding services start before the classes initialise (their initialisation
// hands the animation bindings their handlers), and the player says once which clip and which
// avatar of the game's files it loaded first. Kept apart so that test programs, which register on
// their own, do not link it.
#include "Animation/AnimationClasses.h"
#include "Animation/AnimationClip.h"
#include "Animation/Avatar.h"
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

void ReportFirstAvatar(Avatar& avatar)
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    const AvatarConstant* constant = avatar.GetConstant();
    const Skeleton* skeleton = constant ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (constant == nullptr || skeleton == nullptr)
    {
        printf_console("Animation: first avatar '%s' loaded, not valid\n", avatar.GetName());
        return;
    }
    // The root-motion bone by its path, and its local position in the default pose (the scene's).
    const char* rootMotion = "none";
    float3 local;
    const uint32_t node = uint32_t(constant->m_RootMotionBoneIndex);
    if (avatar.HasRootMotion() && node < skeleton->NodeCount())
    {
        const QorvaStr* path = avatar.FindPath(skeleton->m_ID[node]);
        rootMotion = path ? path->c_str() : "unnamed";
        if (const SkeletonPose* pose = constant->m_DefaultPose.Get())
            if (node < pose->m_X.size())
                local = pose->m_X[node].t;
    }
    printf_console("Animation: first avatar '%s' loaded, %s, %u nodes, %u paths, root motion '%s' at local (%.2f, %.2f, %.2f)\n",
                   avatar.GetName(), avatar.IsHuman() ? "human" : "generic", skeleton->NodeCount(), unsigned(avatar.GetTOS().size()),
                   rootMotion, local.x, local.y, local.z);
}

void Start(void*)
{
    StartAnimationServices();
    AnimationClip::SetLoadListener(ReportFirstClip);
    Avatar::SetLoadListener(ReportFirstAvatar);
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
    Avatar::SetLoadListener(nullptr);
    StopAnimationServices();
}

StartupTableRegistration gStartup(Start, Stop);
}  // namespace
