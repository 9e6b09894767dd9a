// AudioSource: component life cycle, parameters, routing, pause state, playback and the per-frame
// spatial update of its channels.
#include "Audio/AudioSource.h"
#include "Audio/Video/MoviePlayback.h"
#include "Audio/AudioFilter.h"

#include "Audio/AudioCustomFilter.h"
#include "Audio/AudioErrors.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioMixer.h"
#include "Audio/AudioModuleCallbacks.h"
#include "Audio/PluginEffects.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Mono/MonoBehaviour.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferRedirects.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace AudioKit;

IMPLEMENT_OBJECT_CLASS(AudioSource, "AudioSource", false, true)

namespace
{
const char* const kAudioSourceFile = "Runtime/Audio/AudioSource";
#define SOURCE_CHECK(call) FMOD_CHECK_IN(kAudioSourceFile, call)
#define SOURCE_CHECK_TEXT(result, text) FMOD_CHECK_TEXT(kAudioSourceFile, result, text)

// Raw pointers in construction order. The constructor adds a source, and both MainThreadCleanup
// and the destructor take it out, so a source that is inactive or silent is listed too.
std::vector<AudioSource*> gSources;

// A missing manager counts as disabled, so Play and PlayOneShot leave before they reach
// GetAudioManager(), whose result they use without a null test.
bool SourceAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return !manager || manager->IsAudioDisabled();
}

// A curve with a single key acts as a constant: ReadCurve returns the key's value without
// evaluating, and the plain getters such as GetSpatialBlend read key 0 back.
AnimationCurve OneKey(float value)
{
    AnimationCurve curve;
    curve.AddKey(AnimationCurve::Keyframe(0.0f, value));
    return curve;
}

// A float setter stores only a different value (a NaN always differs).
bool Differs(float a, float b) { return a != b || std::isnan(a) || std::isnan(b); }

FMOD_VECTOR SourceKitVector(const Vector3f& v) { return FMOD_VECTOR{v.x, v.y, v.z}; }

// The pointer must have been a SoundChannelOwner* when it became a void*, as the cast back has to
// name the same type. The dynamic_cast then sorts out owners of another kind; for those answered
// is false and the returned 1 carries no meaning.
float SourceAttenuation(void* owner, bool& answered)
{
    AudioSource* source = dynamic_cast<AudioSource*>(static_cast<SoundChannelOwner*>(owner));
    answered = source != nullptr;
    // A spatializer applies the attenuation itself (through the source's volume).
    if (!source || source->GetSpatializerDSP())
        return 1.0f;
    return source->GetAttenuation();
}

// A filter added to the game object joins the route of its source at once while the source plays
// (its main channel, paused or waiting for its start, or one-shots). A source that plays nothing
// keeps its filters off its route, as its stop leaves them, and takes them at its next play: on the
// route of a silent source a script generator would sound unscheduled, unpanned and at full level.
void SourceDidAddComponent(void* receiver, int, MessageData&)
{
    AudioSource* source = static_cast<AudioSource*>(receiver);
    if (source->HasPlayback())
        source->ApplyFilters();
}
}  // namespace

const std::vector<AudioSource*>& AllAudioSources() { return gSources; }

// Three curves start as constants: blend 1, spread 0, reverb mix 1. The custom rolloff curve stays
// empty until CheckConsistency gives it its two keys. Reset ends differently, with a blend of 0,
// because it empties the curves and lets CheckConsistency fill them.
AudioSource::AudioSource(MemLabelIdentifier label, ObjectCreationMode mode) : AudioBehaviour(label, mode), m_LastPosition(0, 0, 0)
{
    m_Curves[kSpatialBlendCurve] = OneKey(1.0f);
    m_Curves[kSpreadCurve] = OneKey(0.0f);
    m_Curves[kReverbZoneMixCurve] = OneKey(1.0f);
    gSources.push_back(this);
}

// After MainThreadCleanup the source is no longer in the list; the erase then finds nothing and
// changes nothing.
AudioSource::~AudioSource()
{
    // The kit and the manager were left in MainThreadCleanup (destruction may run on another thread).
    gSources.erase(std::remove(gSources.begin(), gSources.end(), this), gSources.end());
}

// Goes from the outside in: the manager forgets the source, the channels stop, and then the
// spatializer and the groups they played through are released. The pointers are cleared so that
// methods testing them see a source without groups.
void AudioSource::MainThreadCleanup()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(this);
    StopForTeardown();
    ReleaseSpatializer();
    if (m_DryGroup)
        SOURCE_CHECK(m_DryGroup->release());
    if (m_WetGroup)
        SOURCE_CHECK(m_WetGroup->release());
    m_DryGroup = nullptr;
    m_WetGroup = nullptr;
    gSources.erase(std::remove(gSources.begin(), gSources.end(), this), gSources.end());
    Super::MainThreadCleanup();
}

// The teardown counterpart of Stop(true). It leaves out the walk over the game object's components
// that Stop makes to detach filter units, and it empties the one-shot list outright instead of
// keeping handles that are still valid.
void AudioSource::StopForTeardown()
{
    m_HasScheduledStartDelay = false;
    if (m_Channel.IsValid())
    {
        // The call goes through a second handle, so that a RemoveChannel arriving during the stop
        // can release m_Channel without touching the handle in use.
        SoundChannel main = m_Channel;
        main->Stop();
    }
    m_Channel.Release();
    // Iterates over a copy because RemoveChannel erases from m_OneShots, which would invalidate
    // the iterators of a loop over the member itself.
    std::vector<SoundChannel> oneShots = m_OneShots;
    for (SoundChannel& c : oneShots)
        if (c.IsValid())
            c->Stop();
    m_OneShots.clear();
    if (m_PlayingDSP)
    {
        void* user = nullptr;
        // The unit's user data leads back to the script filter it belongs to. Its m_PlayingSource
        // has to be cleared here, or it would go on pointing at a source that is being destroyed.
        m_PlayingDSP->getUserData(&user);
        if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(user))
            filter->m_PlayingSource = nullptr;
        SOURCE_CHECK(m_PlayingDSP->remove());
        m_PlayingDSP = nullptr;
    }
}

// Both registrations are per class, not per source: the handler is given the receiving source, and
// the attenuation query is given the owner of the channel being asked about.
void AudioSource::InitializeClass()
{
    GameObject::RegisterMessageHandler(kClassIDAudioSource, kDidAddComponent, SourceDidAddComponent, kDidAddComponent.parameterClassId);
    SetChannelAttenuationQuery(SourceAttenuation);
}

bool AudioSource::IsActiveAndEnabled() const
{
    const GameObject* go = GetGameObjectPtr();
    return GetEnabled() && go && go->IsActive();
}

// A source without a game object or transform sits at the world origin; callers need no null test
// of their own.
Vector3f AudioSource::CurrentPosition() const
{
    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    return transform ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// ---- life cycle ----
void AudioSource::Reset()
{
    Super::Reset();
    m_Pitch = 1.0f;
    m_Priority = 128;
    m_Pan2D = 0.0f;
    m_Loop = m_Mute = m_Spatialize = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_IgnoreListenerPause = false;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Volume = 1.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_PlayOnAwake = true;
    // The curves are emptied rather than set to defaults, since CheckConsistency fills empty ones:
    // a linear fall from 1 to 0 for the custom rolloff, blend 0, spread 0 and reverb mix 1.
    for (AnimationCurve& curve : m_Curves)
        curve = AnimationCurve();
    CheckConsistency();
}

// Brings loaded or reset values into range and makes sure that none of the four curves is left
// without keys. It changes the fields alone; playing channels get the values when AssignProps next
// runs.
void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    // The minimum is settled first because the maximum is bounded by it. With a minimum of 0 the
    // maximum still comes out at 1e-6 or more, so dividing a distance by it stays defined.
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 1e-6f);
    struct CurveDefault
    {
        int type;
        float value;
        float top;
    };
    const CurveDefault defaults[] = {{kRolloffCustomCurve, 0.0f, 1.0f}, {kSpatialBlendCurve, 0.0f, 1.0f}, {kSpreadCurve, 0.0f, 1.0f},
                                     {kReverbZoneMixCurve, 1.0f, 1.1f}};
    for (const CurveDefault& d : defaults)
    {
        AnimationCurve& curve = m_Curves[d.type];
        if (curve.GetKeyCount() == 0)
        {
            if (d.type == kRolloffCustomCurve)
            {
                curve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
                curve.AddKey(AnimationCurve::Keyframe(1.0f, 0.0f));
            }
            else
                curve = OneKey(d.value);
        }
        else if (curve.GetKeyCount() == 1)
        {
            // Constants are clamped here, the reverb mix up to 1.1 and the others up to 1. Curves
            // with several keys are left as they are; UpdateChannel3D clamps what it reads from
            // the blend, spread and reverb curves. The key is edited in place, hence the cache
            // reset after it.
            curve.GetKey(0).value = std::clamp(curve.GetKey(0).value, 0.0f, d.top);
            curve.InvalidateCache();
        }
    }
    // Old 2D sounds stay 2D and dry.
    AudioClip* clip = m_AudioClip;
    // Applies to a constant blend only: a curve with several keys was shaped on purpose and is
    // kept. The reverb curve, by contrast, has its first key zeroed whatever its key count.
    if (m_LoadedOldVersion && clip && m_Curves[kSpatialBlendCurve].GetKeyCount() == 1 && !clip->m_Legacy3D)
    {
        m_Curves[kSpatialBlendCurve].GetKey(0).value = 0.0f;
        m_Curves[kSpatialBlendCurve].InvalidateCache();
        if (m_Curves[kReverbZoneMixCurve].GetKeyCount() > 0)
        {
            m_Curves[kReverbZoneMixCurve].GetKey(0).value = 0.0f;
            m_Curves[kReverbZoneMixCurve].InvalidateCache();
        }
    }
}

// Samples the old law volume / ((d - 1) * r + 1) into curve keys, limited to lo..hi. With r = 1
// and volume 1, distance 2 gives 0.5 and distance 4 gives 0.25. Where the denominator is not
// positive the volume itself is used, as at distance 0 with r = 1.
void AudioSource::ConvertLegacyRolloff(float r, float lo, float hi)
{
    auto limit = [&](float v) { return std::max(std::min(v, hi), lo); };
    auto value = [&](float d) {
        const float denominator = (d - 1.0f) * r + 1.0f;
        return limit(m_Volume * (denominator > 0.0f ? 1.0f / denominator : 1.0f));
    };
    AnimationCurve& curve = m_Curves[kRolloffCustomCurve];
    curve = AnimationCurve();
    curve.AddKey(AnimationCurve::Keyframe(0.0f, limit(m_Volume * (1.0f - r > 0.0f ? 1.0f / (1.0f - r) : 1.0f))));
    // The distance doubles from key to key, as the law bends most near the source. A maximum of
    // 500 gives 13 keys from 0.1 to about 409.6, besides the ones at 0 and 500. The tangents are
    // one-sided differences over a tenth of the distance, so the curve follows the law between
    // keys and keeps a corner where the limits cut in.
    if (m_MaxDistance > 0.1f)
        for (float d = 0.1f; d < m_MaxDistance; d *= 2.0f)
        {
            const float step = d / 10.0f;
            curve.AddKey(AnimationCurve::Keyframe(d, value(d), (value(d) - value(d - step)) / step, (value(d + step) - value(d)) / step));
        }
    curve.AddKey(AnimationCurve::Keyframe(m_MaxDistance, value(m_MaxDistance)));
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // A source that is inactive, or loaded while audio is disabled, skips this. Nothing is lost by
    // it, because Play and PlayOneShot call AssignProps themselves.
    if (IsActiveAndEnabled() && !SourceAudioDisabled())
    {
        AssignProps();
        if (mode & (1 | 4 | 8))
            m_LastPosition = CurrentPosition();
    }
    Super::AwakeFromLoad(mode);
}

void AudioSource::AddToManager()
{
    if (m_PlayOnAwake && IsWorldPlaying())
        Play(0.0);
}

void AudioSource::RemoveFromManager()
{
    Stop(true);
    Cleanup();
}

// Releases what the source holds in the sound system but leaves the component usable: SetupGroups
// makes groups and spatializer again at the next play. The stop has to come first, since it takes
// the filter units off the route before their filters release them.
void AudioSource::Cleanup()
{
    Stop(true);
    // The game object's filters let go of their units too (made again when the source next plays).
    // (Script filters keep theirs: the sound system's close saves their bypass and releases them all.)
    if (GameObject* go = GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (AudioFilter* filter = AsAudioFilter(go->GetComponentAtIndex(i)))
                filter->Cleanup();
    ReleaseSpatializer();
    if (m_DryGroup)
        SOURCE_CHECK(m_DryGroup->release());
    if (m_WetGroup)
        SOURCE_CHECK(m_WetGroup->release());
    m_DryGroup = nullptr;
    m_WetGroup = nullptr;
}

// ---- output and spectrum data ----
void AudioSource::GetOutputData(float* samples, int count, int channel)
{
    if (!m_DryGroup)
    {
        std::fill(samples, samples + std::max(count, 0), 0.0f);
        return;
    }
    SOURCE_CHECK(m_DryGroup->getWaveData(samples, count, channel));
}

void AudioSource::GetSpectrumData(float* samples, int count, int channel, int windowType)
{
    // Without a group the spectrum is answered as zeros, as in GetOutputData, so the caller does
    // not read a buffer left as it came.
    if (!m_DryGroup)
    {
        std::fill(samples, samples + std::max(count, 0), 0.0f);
        return;
    }
    SOURCE_CHECK(m_DryGroup->getSpectrum(samples, count, channel, (AudioKit::FMOD_DSP_FFT_WINDOW)windowType));
}

// ---- routing ----
AudioMixerGroup* AudioSource::GetOutputMixerGroup() const
{
    return ObjectAsClass<AudioMixerGroup>(m_OutputAudioMixerGroup.Dereference());
}

AudioMixer* AudioSource::GetOutputMixer() const
{
    AudioMixerGroup* group = GetOutputMixerGroup();
    return group ? group->GetAudioMixer() : nullptr;
}

// May be called at each play and each time the spatialize flag changes: what exists is kept and
// what is missing is made. The groups come first because SetupSpatializer attaches to the dry
// group and the routing needs both. UpdateAll3D comes last so that a new spatializer has its
// blend, spread and matrices at once if a channel exists.
void AudioSource::SetupGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !manager->GetFMODSystem())
        return;
    if (!m_DryGroup)
        SOURCE_CHECK(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (!m_WetGroup)
        SOURCE_CHECK(GetAudioManager().GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_WetGroup));
    SetupSpatializer();
    UpdateOutputRouting();
    UpdateAll3D();
}

// The data pointer was handed out together with the unit, so both are cleared together. SetVolume
// and UpdateChannel3D test the data pointer alone and would otherwise write through it after the
// release.
void AudioSource::ReleaseSpatializer()
{
    if (m_SpatializerDSP)
        SOURCE_CHECK(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
    m_SpatializerData = nullptr;
}

// Brings the unit in line with m_Spatialize: releases it when the flag is off, and makes it when
// the flag is on and there is none yet. On failure the flag stays set while the unit stays null, a
// mismatch that AssignProps notices and answers with another try.
void AudioSource::SetupSpatializer()
{
    if (!m_Spatialize)
    {
        ReleaseSpatializer();
        return;
    }
    AudioManager& manager = GetAudioManager();
    if (m_SpatializerDSP || !manager.HasSpatializer() || !m_DryGroup)
        return;
    // The plug-ins loaded since the list was last made are asked too.
    int count = 0;
    UpdatePluginEffectDefinitions(count);
    // Every start retries (a plug-in may come later); a source says once that it cannot.
    PluginEffectEntry* definition = manager.GetSpatializerDefinition();
    if (!definition)
    {
        if (!std::exchange(m_SpatializerWarned, true))
            WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio "
                                "project settings, but the associated plugin was not found or initialized properly. Please make sure "
                                "that the selected spatializer is compatible with the target.",
                                this);
        return;
    }
    SpatializerData* data = nullptr;
    DSP* dsp = definition->CreateDSP(manager.GetFMODSystem(), nullptr, nullptr, &data);
    if (!dsp)
    {
        if (!std::exchange(m_SpatializerWarned, true))
            WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the project audio settings "
                                "and make sure that the selected spatializer is compatible with the target.",
                                this);
        return;
    }
    m_SpatializerDSP = dsp;
    m_SpatializerData = data;
    // On the dry group the unit works on the sum of the source's channels, before the filters on
    // the wet group.
    SOURCE_CHECK(m_DryGroup->addDSP(m_SpatializerDSP, nullptr));
}

// Two layouts are possible. Normally the dry group feeds the wet group, which carries the filters,
// and the wet group feeds the output. With m_BypassEffects the dry group feeds the output
// directly, and the wet group stays connected but gets no signal from the channels. Until both
// groups exist the call does nothing, so the setters may run before the first play.
void AudioSource::UpdateOutputRouting()
{
    if (!m_DryGroup || !m_WetGroup)
        return;
    AudioManager& manager = GetAudioManager();
    // The mixer group's channel group; else one of the four groups of the audio manager.
    ChannelGroup* mixerGroup = nullptr;
    if (AudioMixerGroup* group = GetOutputMixerGroup())
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixerGroup = mixer->GetGroupChannelGroup(group->m_GroupID);
    // A mixer group takes precedence over both listener flags. Without one, the flags pick the
    // group: bypassing listener effects while still following the listener volume, for instance,
    // gives NoFX_UseVolume.
    ChannelGroup* output = mixerGroup ? mixerGroup : m_BypassListenerEffects ? (m_IgnoreListenerVolume ? manager.GetChannelGroup_NoFX_IgnoreVolume()
                                                                              : manager.GetChannelGroup_NoFX_UseVolume())
                                                   : (m_IgnoreListenerVolume ? manager.GetChannelGroup_FX_IgnoreVolume()
                                                                              : manager.GetChannelGroup_FX_UseVolume());
    ChannelGroup* parentGroup = nullptr;
    SOURCE_CHECK(m_DryGroup->getParentGroup(&parentGroup));
    ChannelGroup* newParentGroup = m_BypassEffects ? output : m_WetGroup;
    // Reconnects only when the parent differs, so that repeated calls from the setters and from
    // AssignProps leave a running route alone.
    if (parentGroup != newParentGroup && newParentGroup)
    {
        if (m_BypassEffects)
            SOURCE_CHECK(newParentGroup->addGroup(m_DryGroup));
        else
            SOURCE_CHECK(m_WetGroup->addGroup(m_DryGroup));
    }
    parentGroup = nullptr;
    SOURCE_CHECK(m_WetGroup->getParentGroup(&parentGroup));
    newParentGroup = output;
    if (parentGroup != newParentGroup && newParentGroup)
        SOURCE_CHECK(newParentGroup->addGroup(m_WetGroup));
    UpdateDSPActiveState(false);
}

// Lists the units in component order, built-in and script filters mixed. With create false it
// reports existing units only, which lets Stop detach filters without making new ones first.
std::vector<DSP*> AudioSource::GetFilterDSPs(bool create) const
{
    std::vector<DSP*> dsps;
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return dsps;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Qorva::Component& component = go->GetComponentAtIndex(i);
        if (AudioFilter* filter = AsAudioFilter(component))
        {
            if (DSP* dsp = create ? filter->GetOrCreateDSP() : filter->GetDSP())
                dsps.push_back(dsp);
            continue;
        }
        // The class ID test is what makes the static_cast below valid; components of other classes
        // are passed over.
        if (go->GetComponentClassIDAtIndex(i) != kClassIDMonoBehaviour)
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (DSP* dsp = create ? behaviour.GetOrCreateAudioCustomFilterDSP() : behaviour.GetAudioCustomFilterDSP())
            dsps.push_back(dsp);
    }
    return dsps;
}

// Taking a unit off before adding it keeps repeated calls from inserting it twice and puts the
// units back in component order when a filter was added in between.
void AudioSource::ApplyFilters()
{
    if (!m_WetGroup)
        return;
    for (DSP* dsp : GetFilterDSPs(true))
    {
        // This unit is the sound source of the main channel, not an effect. Removing it here would
        // cut it off from the channel that playDSP started.
        if (dsp == m_PlayingDSP)
            continue;
        SOURCE_CHECK(dsp->remove());
        SOURCE_CHECK(m_WetGroup->addDSP(dsp, 0));
    }
}

// Unless forced, this does nothing while effect virtualization is off, as no unit then depends on
// the voices. IsVirtual is also true for a source without channels, so with virtualization on a
// silent source has its spatializer and built-in filters switched off.
void AudioSource::UpdateDSPActiveState(bool force)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || (!force && !manager->m_VirtualizeEffects))
        return;
    // A voice that is only counted (virtual) runs none of its effects while effects virtualize.
    const bool active = !(manager->m_VirtualizeEffects && IsVirtual());
    if (m_SpatializerDSP)
        SOURCE_CHECK_TEXT(m_SpatializerDSP->setActive(active), "m_SpatializerDSP->setActive (active)");
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (AudioFilter* filter = AsAudioFilter(go->GetComponentAtIndex(i)))
            if (DSP* dsp = filter->GetOrCreateDSP())
                dsp->setActive(active && !m_BypassEffects);
}

// Calls f for each valid channel, the one-shots first, with true for a one-shot and false for the
// main channel. It walks a copy of the list and holds its own handle to the main channel, so f may
// cause RemoveChannel to run.
template<class F> void AudioSource::ForAllChannels(F f)
{
    for (SoundChannel channel : std::vector<SoundChannel>(m_OneShots))
        if (channel.IsValid())
            f(*channel.GetInstance(), true);
    if (m_Channel.IsValid())
    {
        SoundChannel main = m_Channel;
        f(*main.GetInstance(), false);
    }
}

// Pushes the stored values to the channels by way of the setters, since a new channel knows
// nothing of them. The minimum distance goes before the maximum, which is bounded by it, and the
// volume after UpdateAll3D, because under a spatializer it depends on the blend written there.
void AudioSource::AssignProps()
{
    UpdateOutputRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    m_Pan2D = std::clamp(m_Pan2D, -1.0f, 1.0f);
    UpdateAll3D();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    // True when the flag and the unit disagree, either because m_Spatialize was changed without
    // SetSpatialize or because an earlier attempt to make the unit failed.
    if (m_Spatialize != (m_SpatializerDSP != nullptr))
        SetupGroups();
}

// ---- parameters ----
void AudioSource::SetVolume(float volume)
{
    const float v = std::clamp(volume, 0.0f, 1.0f);
    if (Differs(v, m_Volume))
        m_Volume = v;
    // Under a spatializer the engine's attenuation reaches the volume, as far as the source is 3D.
    const float applied = m_SpatializerData ? m_Volume * ((GetAttenuation() - 1.0f) * m_SpatializerData->spatialblend + 1.0f) : m_Volume;
    ForAllChannels([&](SoundChannelInstance& c, bool) {
        // Slot 2 carries the source's volume and slot 3 the scale given to PlayOneShot. Keeping
        // them apart lets a volume change reach a running one-shot without losing its own scale.
        c.m_VolumeFactors[2] = applied;
        c.UpdateVolume();
    });
}

// A refused value leaves both m_Pitch and the channels as they were. The checks use the clip
// assigned now, so the same pitch can be taken with one clip and refused with another.
void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", this);
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", this);
        return;
    }
    AudioClip* clip = m_AudioClip;
    if (pitch < 0.0f && clip && clip->m_CompressionFormat != 0 && clip->m_LoadType != kDecompressOnLoad)
    {
        WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips "
                            "which are stored in an uncompressed format or will be decompressed at load time.",
                            this);
        return;
    }
    // A movie's sound cannot run backwards: a pitch of -1 that got past the check above becomes 0,
    // and the clamped value is what m_Pitch keeps.
    if (clip && clip->GetLegacyData() && clip->GetLegacyData()->movie)
        pitch = std::clamp(pitch, 0.0f, 3.0f);
    if (Differs(pitch, m_Pitch))
        m_Pitch = pitch;
    ForAllChannels([&](SoundChannelInstance& c, bool) {
        c.m_Pitch = m_Pitch;
        c.UpdatePitch();
    });
}

void AudioSource::SetPriority(int priority)
{
    m_Priority = std::clamp(priority, 0, 256);
    ForAllChannels([&](SoundChannelInstance& c, bool) { c.setPriority(m_Priority); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForAllChannels([&](SoundChannelInstance& c, bool) { c.setMute(mute); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots stay unlooped whatever the source's setting. A looping one would not end by
    // itself, and IsPlaying reports true as long as the list holds an entry.
    ForAllChannels([&](SoundChannelInstance& c, bool oneShot) { c.SetLoop(oneShot ? false : loop); });
}

void AudioSource::SetDopplerLevel(float level)
{
    const float v = std::clamp(level, 0.0f, 5.0f);
    if (Differs(v, m_DopplerLevel))
        m_DopplerLevel = v;
    ForAllChannels([&](SoundChannelInstance& c, bool) { c.set3DDopplerLevel(m_DopplerLevel); });
}

void AudioSource::SetMinDistance(float distance)
{
    const float v = std::max(distance, 0.0f);
    if (Differs(v, m_MinDistance))
        m_MinDistance = v;
    // The kit takes the two distances in one call, so each of the two setters sends the pair.
    ForAllChannels([&](SoundChannelInstance& c, bool) { c.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetMaxDistance(float distance)
{
    const float v = std::max(distance, m_MinDistance);
    if (Differs(v, m_MaxDistance))
        m_MaxDistance = v;
    ForAllChannels([&](SoundChannelInstance& c, bool) { c.set3DMinMaxDistance(m_MinDistance, m_MaxDistance); });
}

void AudioSource::SetStereoPan(float pan)
{
    const float v = std::clamp(pan, -1.0f, 1.0f);
    if (Differs(v, m_Pan2D))
        m_Pan2D = v;
    // Goes through the full spatial update because the pan has two destinations: the channel
    // itself, or the spatializer's data while the channel's own pan is held at 0.
    UpdateAll3D();
}

// Replaces whatever curve was there, several keys included, by a constant. Channels pick it up at
// the next spatial update.
void AudioSource::SetSpatialBlend(float blend) { m_Curves[kSpatialBlendCurve] = OneKey(std::clamp(blend, 0.0f, 1.0f)); }
float AudioSource::GetSpatialBlend() const
{
    // With a curve of several keys this is the value of its first key, not the blend at the
    // current distance.
    return m_Curves[kSpatialBlendCurve].GetKeyCount() ? m_Curves[kSpatialBlendCurve].GetKey(0).value : 0.0f;
}
// The range goes past 1 on purpose: UpdateChannel3D turns the part from 1 to 1.1 into a boost of
// the reverb send.
void AudioSource::SetReverbZoneMix(float mix) { m_Curves[kReverbZoneMixCurve] = OneKey(std::clamp(mix, 0.0f, 1.1f)); }
float AudioSource::GetReverbZoneMix() const
{
    return m_Curves[kReverbZoneMixCurve].GetKeyCount() ? m_Curves[kReverbZoneMixCurve].GetKey(0).value : 0.0f;
}
// Stored as a fraction of the full circle, like the values of a custom spread curve: 90 degrees is
// kept as 0.25, and GetSpread multiplies by 360 to give 90 again.
void AudioSource::SetSpread(float degrees) { m_Curves[kSpreadCurve] = OneKey(std::clamp(degrees, 0.0f, 360.0f) / 360.0f); }
float AudioSource::GetSpread() const
{
    return m_Curves[kSpreadCurve].GetKeyCount() ? m_Curves[kSpreadCurve].GetKey(0).value * 360.0f : 0.0f;
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    UpdateOutputRouting();
}
void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    UpdateOutputRouting();
}
void AudioSource::SetBypassReverbZones(bool bypass)
{
    // The flag is read in UpdateChannel3D, which uses a reverb mix of 0 while it is set.
    m_BypassReverbZones = bypass;
    UpdateOutputRouting();
}
void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (ignore == m_IgnoreListenerVolume)
        return;
    m_IgnoreListenerVolume = ignore;
    UpdateOutputRouting();
}
void AudioSource::SetOutputAudioMixerGroup(PPtr<Object> group)
{
    // Compares instance IDs, so the group need not be loaded to find out that nothing changed.
    if (group.GetInstanceID() == m_OutputAudioMixerGroup.GetInstanceID())
        return;
    m_OutputAudioMixerGroup = group;
    UpdateOutputRouting();
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    // SetupGroups serves both directions, since SetupSpatializer makes the unit when the flag is
    // on and releases it when the flag is off.
    if (spatialize != (m_SpatializerDSP != nullptr))
        SetupGroups();
}

// False when there is no spatializer as well as when the unit refuses the parameter; the value is
// not remembered for a unit made later.
bool AudioSource::SetSpatializerFloat(int index, float value)
{
    return m_SpatializerDSP && m_SpatializerDSP->setParameter(index, value) == AudioKit::FMOD_OK;
}

bool AudioSource::GetSpatializerFloat(int index, float* value) const
{
    return m_SpatializerDSP && m_SpatializerDSP->getParameter(index, value, nullptr, 0) == AudioKit::FMOD_OK;
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    // The flag decides what the manager's IsPaused answers for this source, so the channels have
    // to be brought in line at once.
    UpdatePauseState();
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    // Assigning the clip already in use leaves playback running; a different one stops the main
    // channel and the one-shots before the switch.
    if (PPtr<AudioClip>(clip).GetInstanceID() == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip = PPtr<AudioClip>(clip);
}

void AudioSource::SetCustomCurve(int type, const AnimationCurve& curve)
{
    if (type < 0 || type > 3)
        return;
    // The comparison is exact and is made against the stored, already normalised curve. A curve
    // given again in its original time scale therefore counts as different and is normalised anew.
    AnimationCurve& stored = m_Curves[type];
    bool same = stored.GetKeyCount() == curve.GetKeyCount() && stored.GetPreInfinityInternal() == curve.GetPreInfinityInternal() &&
                stored.GetPostInfinityInternal() == curve.GetPostInfinityInternal();
    for (int k = 0; same && k < curve.GetKeyCount(); ++k)
    {
        const AnimationCurve::Keyframe &a = stored.GetKey(k), &b = curve.GetKey(k);
        same = a.time == b.time && a.value == b.value && a.inSlope == b.inSlope && a.outSlope == b.outSlope;
    }
    if (same)
        return;
    stored = curve;
    // The last key moves to normalised distance 1; a curve ending at time 0 or before stays as given.
    if (stored.GetKeyCount() > 0)
    {
        const float last = stored.GetKey(stored.GetKeyCount() - 1).time;
        // Keys at 0, 10 and 40 are scaled by 1/40 to 0, 0.25 and 1. ReadCurve and EvaluateRolloff
        // rely on this, as they evaluate at distance / m_MaxDistance.
        if (last > 0.0f)
            stored.ScaleTime(1.0f / last);
    }
}

// An index outside 0..3 is clamped, so there is a curve to refer to in each case; SetCustomCurve
// ignores such an index instead.
const AnimationCurve& AudioSource::GetCustomCurve(int type) const { return m_Curves[std::clamp(type, 0, 3)]; }

// ---- pause ----
void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

// A channel is paused when the source's own flag or the manager's pause asks for it, so ending one
// pause does not lift the other. The method also moves scheduled times past a manager pause; a
// pause through m_Paused alone leaves them where they are.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    const bool managerPaused = manager && manager->IsPaused(m_IgnoreListenerPause);
    const bool paused = m_Paused || managerPaused;
    if (manager)
    {
        // A clock value of 0 stands for "not paused by the manager". The start of the pause is
        // noted once and kept through further calls until the manager's pause ends.
        if (managerPaused && m_PausedAtDSPClock == 0)
            m_PausedAtDSPClock = manager->GetDSPClock();
        else if (!managerPaused && m_PausedAtDSPClock != 0)
        {
            const uint64_t now = manager->GetDSPClock();
            // A pause from clock 48000 to 96000 gives a span of 48000, so a start set for 100000
            // moves to 148000. If the clock has not advanced the span is 0, which keeps the
            // unsigned subtraction from wrapping.
            const uint64_t span = now > m_PausedAtDSPClock ? now - m_PausedAtDSPClock : 0;
            if (m_Channel.IsValid())
            {
                const FMOD_DELAYTYPE types[2] = {FMOD_DELAYTYPE_DSPCLOCK_START, FMOD_DELAYTYPE_DSPCLOCK_END};
                const bool wanted[2] = {m_HasScheduledStartDelay, m_HasScheduledEndDelay};
                for (int i = 0; i < 2; ++i)
                    if (wanted[i])
                    {
                        unsigned hi = 0, lo = 0;
                        m_Channel->getDelay(types[i], &hi, &lo);
                        // The kit passes the 64-bit clock as two 32-bit halves. They are joined
                        // before adding, so that a carry out of the lower half reaches the upper
                        // one.
                        const uint64_t moved = ((uint64_t)hi << 32 | lo) + span;
                        m_Channel->setDelay(types[i], (unsigned)(moved >> 32), (unsigned)moved);
                    }
            }
            m_PausedAtDSPClock = 0;
        }
    }
    ForAllChannels([&](SoundChannelInstance& c, bool) {
        c.m_Paused = paused;
        c.UpdatePauseState();
    });
    UpdateDSPActiveState(false);
}

// True only if no valid channel is audible; a single real voice makes the source real. Without
// channels the answer is true as well.
bool AudioSource::IsVirtual() const
{
    bool all = true;
    if (m_Channel.IsValid())
    {
        bool v = false;
        m_Channel->isVirtual(&v);
        all = v;
    }
    for (const SoundChannel& channel : m_OneShots)
        if (channel.IsValid())
        {
            bool v = false;
            channel->isVirtual(&v);
            all = all && v;
        }
    return all;
}

// Finds the channel by instance. Losing the main channel also drops both scheduling flags and the
// manager's schedule entry, since a pending start has nothing left to start. One-shots have no
// schedule and simply leave the list.
void AudioSource::RemoveChannel(SoundChannelInstance* channel)
{
    if (m_Channel.GetInstance() == channel)
    {
        m_Channel.Release();
        m_HasScheduledStartDelay = m_HasScheduledEndDelay = false;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnScheduleSource(this);
        return;
    }
    m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(), [&](const SoundChannel& c) { return c.GetInstance() == channel; }),
                     m_OneShots.end());
}

// ---- playback ----
void AudioSource::Play(double delay)
{
    if (SourceAudioDisabled())
        return;
    if (!IsActiveAndEnabled())
    {
        DebugStringToFile(LogMessageText("Can not play a disabled audio source"), 0, "", __LINE__, 0x200, LogObjectInstanceID(this));
        return;
    }
    // Must run before a channel is made or moved, because channels are attached to the dry group,
    // which may not exist yet or may have been released by Cleanup.
    SetupGroups();
    if (AudioMixer* mixer = GetOutputMixer())
        AudioMixer::Unsuspend(mixer);
    AudioClip* clip = m_AudioClip;
    if (clip && clip->GetLoadState() == 0)
        clip->LoadAudioData();
    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_DryGroup);
        // The channel's flag covers the manager's pause too. In both cases the channel is kept,
        // the delay is ignored and the source's own pause is lifted; under a manager pause the
        // channel stays silent until that ends.
        if (m_Channel->m_Paused)
        {
            // A paused source resumes where it was.
            AssignProps();
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // Replaces the main channel only; one-shots started earlier play on.
        Stop(false);
    }
    if (!clip)
    {
        // Without a clip the first script filter of the game object plays on its own.
        const std::vector<DSP*> dsps = GetFilterDSPs(true);
        if (dsps.empty())
            return;
        void* user = nullptr;
        dsps[0]->getUserData(&user);
        AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(user);
        if (!filter)
        {
            WarningString(Format("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
                                 GetGameObjectPtr() ? GetGameObjectPtr()->GetName() : ""));
            return;
        }
        if (filter->m_Listener)
        {
            WarningStringObject("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
                                "instantiated separately, the custom script DSP filter components may only be used by either the "
                                "AudioSource or AudioListener at a time. In this case it was attached to the AudioListener first, so it "
                                "remains connected to this.",
                                this);
            return;
        }
        // The link runs both ways: the filter knows its source, and the source its unit. Stop uses
        // m_PlayingDSP to find the filter and undo both.
        filter->m_PlayingSource = this;
        m_PlayingDSP = dsps[0];
        // The unit may still sit on the wet group from an earlier play with a clip; it is taken
        // off before it becomes a sound source itself.
        SOURCE_CHECK(m_PlayingDSP->remove());
        Channel* fmodChannel = nullptr;
        // Started paused, so that group, filters and volume are in place before the first sample
        // is heard.
        const FMOD_RESULT result = GetAudioManager().GetFMODSystem()->playDSP(FMOD_CHANNEL_FREE, m_PlayingDSP, true, &fmodChannel);
        if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", this);
            return;
        }
        if (result != FMOD_OK || !fmodChannel)
        {
            ErrorStringObject(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)), this);
            return;
        }
        SOURCE_CHECK(fmodChannel->setMode(0x52));
        int samplerate = 0;
        SOURCE_CHECK(GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL));
        // Runs the generator at the output rate, so that it is not resampled at pitch 1.
        SOURCE_CHECK(fmodChannel->setFrequency((float)samplerate));
        // The channel has no sound behind it, hence the empty handle; IsPlaying allows for that by
        // testing the sound instance for null.
        m_Channel = SoundChannel::Create(SoundHandle(), true);
        m_Channel->SetFMODChannel(fmodChannel);
        m_Channel->m_Owner = this;
    }
    else
    {
        m_Channel = clip->CreateChannel(true);
        // A clip fed by a movie plays a fresh sound of its own, whose channel the movie is given.
        if (MoviePlayback* movie = clip->GetLegacyData() ? clip->GetLegacyData()->movie : nullptr)
        {
            // The channel just made from the clip is given up first, as the movie's sound gets a
            // channel of its own and m_Channel holds just one.
            if (m_Channel.IsValid())
            {
                m_Channel->Stop();
                m_Channel.Release();
            }
            SoundHandle sound = clip->CreateSound();
            if (sound.IsValid())
            {
                m_Channel = sound.CreateChannel(m_Paused);
                if (m_Channel.IsValid())
                    movie->SetAudioChannel(m_Channel);
            }
            sound.Release();
        }
    }
    if (m_Channel.IsValid())
        m_Channel->m_Owner = this;
    if (!m_Channel.IsValid())
        return;
    // Filters and values go onto the channel before it is scheduled. The start position is the
    // stored m_SamplePosition, so a SetTime made while the source was silent takes effect here.
    m_Channel->setChannelGroup(m_DryGroup);
    ApplyFilters();
    AssignProps();
    m_Paused = false;
    m_Channel->SetPositionPCM(m_SamplePosition);
    GetAudioManager().ScheduleSource(this, delay);
}

// Each call adds a channel of its own, so the same clip can overlap itself and the main channel.
// The clip assigned to the source plays no part.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (SourceAudioDisabled())
        return;
    if (!IsActiveAndEnabled())
    {
        DebugStringToFile(LogMessageText("Can not play a disabled audio source"), 0, "", __LINE__, 0x200, LogObjectInstanceID(this));
        return;
    }
    SetupGroups();
    if (clip.GetLoadState() == 0)
        clip.LoadAudioData();
    SoundChannel channel = clip.CreateChannel(true);
    if (!channel.IsValid())
        return;
    channel->m_OneShot = true;
    channel->m_VolumeFactors[3] = volumeScale;
    channel->UpdateVolume();
    channel->SetLoop(false);
    channel->m_Owner = this;
    ApplyFilters();
    if (m_DryGroup)
        channel->setChannelGroup(m_DryGroup);
    const FMOD_VECTOR position = SourceKitVector(CurrentPosition());
    channel->set3DAttributes(&position, nullptr);
    // Has to be in the list before AssignProps, whose setters reach one-shots through m_OneShots
    // alone.
    m_OneShots.push_back(channel);
    AssignProps();
    UpdateChannel3D(channel, PassVelocity(CurrentPosition()));
    GetAudioManager().AddSource(this);
    // The pause flag belongs to the source and not to a channel, so a main channel paused by Pause
    // goes on as well.
    m_Paused = false;
    UpdatePauseState();
}

// With stopOneShots false only the main channel and a playing script filter end. The call can be
// repeated: a source that plays nothing passes through without effect on its channels.
void AudioSource::Stop(bool stopOneShots)
{
    m_HasScheduledStartDelay = false;
    if (m_Channel.IsValid())
    {
        SoundChannel main = m_Channel;
        main->Stop();
    }
    m_Channel.Release();
    if (stopOneShots)
    {
        // Collects the handles first because a stop may lead to RemoveChannel, which changes
        // m_OneShots. An instance listed twice is collected once and so stopped once.
        std::vector<SoundChannel> distinct;
        for (const SoundChannel& c : m_OneShots)
            if (c.IsValid() && std::none_of(distinct.begin(), distinct.end(), [&](const SoundChannel& d) { return d.GetInstance() == c.GetInstance(); }))
                distinct.push_back(c);
        for (SoundChannel& c : distinct)
            if (c.IsValid())
                c->Stop();
        // Records whose channel is gone already (reported back or never bound) leave the list.
        m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(), [](const SoundChannel& c) { return !c.IsValid(); }),
                         m_OneShots.end());
    }
    if (m_PlayingDSP)
    {
        SOURCE_CHECK(m_PlayingDSP->remove());
        void* user = nullptr;
        m_PlayingDSP->getUserData(&user);
        if (AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(user))
            filter->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
    }
    // One-shots still running need the filters on the wet group and the manager's updates, so both
    // are withdrawn only when the list is empty.
    if (m_OneShots.empty())
    {
        for (DSP* dsp : GetFilterDSPs(false))
            SOURCE_CHECK(dsp->remove());
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveSource(this);
    }
}

// Scheduled sources count as playing before their first sample, and so do listed one-shots, unless
// the source's own pause flag is set.
bool AudioSource::IsPlaying() const
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager && manager->IsScheduled(this) && !m_Paused)
        return true;
    if (!m_OneShots.empty() && !m_Paused)
        return true;
    if (!m_Channel.IsValid())
        return false;
    bool playing = false;
    if (m_Channel->isPlaying(&playing) == FMOD_OK)
        return playing && !m_Channel->m_Paused;
    // The kit gave no answer for the channel. It may be waiting for its sound to become ready; a
    // channel still in the sound's waiting list counts as playing.
    const SoundHandle::Instance* sound = m_Channel->GetSound().GetInstance();
    return sound && std::find(sound->m_WaitingChannels.begin(), sound->m_WaitingChannels.end(), m_Channel.GetInstance()) !=
                        sound->m_WaitingChannels.end();
}

// Needs a main channel, so it has to follow Play; without one the time is dropped. The flag set
// here tells UpdatePauseState to move the start after a manager pause.
void AudioSource::SetScheduledStartTime(double time)
{
    if (!m_Channel.IsValid())
        return;
    m_HasScheduledStartDelay = true;
    AudioManager& manager = GetAudioManager();
    // A time before the clock's start counts as its start.
    const uint64_t ticks = (uint64_t)((double)manager.GetOutputSampleRate() * std::max(time, 0.0));
    // Times are given on a clock that stands still during pauses. At 48000 Hz, 2.5 seconds are
    // 120000 ticks; the ticks spent paused so far are added before converting to the kit's clock.
    const uint64_t clock = manager.ToKitDSPClock(ticks + manager.GetPausedDSPClockTotal());
    m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned)(clock >> 32), (unsigned)clock);
}

void AudioSource::SetScheduledEndTime(double time)
{
    if (!m_Channel.IsValid())
        return;
    // A flag separate from the start's: Stop clears the start flag alone, while RemoveChannel
    // clears both when the main channel goes.
    m_HasScheduledEndDelay = true;
    AudioManager& manager = GetAudioManager();
    const uint64_t ticks = (uint64_t)((double)manager.GetOutputSampleRate() * std::max(time, 0.0));
    const uint64_t clock = manager.ToKitDSPClock(ticks + manager.GetPausedDSPClockTotal());
    m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, (unsigned)(clock >> 32), (unsigned)clock);
}

// Prefers the channel's own position. Without one the stored start position is converted: 22050
// samples at 44100 Hz give 0.5 seconds. A clip with no frequency yields 0 instead of a division by
// zero.
float AudioSource::GetTime() const
{
    unsigned ms = 0;
    if (m_Channel.IsValid() && m_Channel->GetPositionMS(&ms) == FMOD_OK)
        return ms * 0.001f;
    AudioClip* clip = m_AudioClip;
    if (clip && clip->GetFrequency() > 0)
        return (float)m_SamplePosition / (float)clip->GetFrequency();
    return 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = m_AudioClip;
    if (!clip)
    {
        m_SamplePosition = 0;
        return;
    }
    // The clip's frequency turns seconds into samples, 0.5 seconds at 44100 Hz into 22050. The
    // result is stored besides being sent to the channel, so the next Play starts there; without a
    // clip there is no frequency and the position returns to 0.
    const unsigned samples = (unsigned)((float)clip->GetFrequency() * seconds);
    if (m_Channel.IsValid())
        m_Channel->SetPositionPCM(samples);
    m_SamplePosition = samples;
}

unsigned AudioSource::GetTimeSamples() const
{
    // Starts from the stored position, which is the answer when there is no channel to ask.
    unsigned position = m_SamplePosition;
    if (m_Channel.IsValid())
        m_Channel->GetPositionPCM(&position);
    return position;
}

void AudioSource::SetTimeSamples(int samples)
{
    if (m_Channel.IsValid())
        m_Channel->SetPositionPCM((unsigned)samples);
    m_SamplePosition = (unsigned)samples;
}

// ---- spatial update ----
void AudioSource::ResolveUpdateMode()
{
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr());
}

void AudioSource::Update()
{
    ResolveUpdateMode();
    if (m_VelocityUpdateMode == 2 && IsActiveAndEnabled())
        UpdateAll3D();
}

void AudioSource::FixedUpdate()
{
    ResolveUpdateMode();
    if (m_VelocityUpdateMode == 1 && IsActiveAndEnabled())
        UpdateAll3D();
}

// Uses the position the listener last recorded, not its current transform. Without a listener the
// distance is 0, so curves are read at their start.
float AudioSource::ListenerDistance() const
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener = manager ? manager->GetAudioListener() : nullptr;
    if (!listener)
        return 0.0f;
    const Vector3f p = CurrentPosition();
    const Vector3f& l = listener->GetLastPosition();
    const float dx = p.x - l.x, dy = p.y - l.y, dz = p.z - l.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A constant is returned as it is, and no keys give 0. Otherwise the distance is normalised: 125
// with a maximum of 500 reads the curve at 0.25.
float AudioSource::ReadCurve(int type, float distance) const
{
    const AnimationCurve& curve = m_Curves[type];
    if (curve.GetKeyCount() == 1)
        return curve.GetKey(0).value;
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (m_MaxDistance <= 0.0f)
        return curve.GetKey(0).value;
    return curve.Evaluate(distance / m_MaxDistance);
}

// Gives the gain for a distance, limited to 0..1. Inside the minimum distance the logarithmic and
// linear laws come out above 1 and are cut to 1; past the maximum the linear law turns negative
// and is cut to 0.
float AudioSource::EvaluateRolloff(float d) const
{
    float result = 1.0f;
    switch (m_RolloffMode)
    {
    case kRolloffLogarithmic:
    {
        AudioManager* manager = GetAudioManagerPtr();
        const float scale = manager ? manager->m_RolloffScale : 1.0f;
        // The scale stretches only the part beyond the minimum. With minimum 1 and distance 4 the
        // gain is 1/4; a scale of 2 makes the distance (4 - 1) * 2 + 1 = 7 and the gain 1/7. The
        // maximum distance plays no part in this law.
        if (d > m_MinDistance && scale != 1.0f)
            d = (d - m_MinDistance) * scale + m_MinDistance;
        result = m_MinDistance / std::max(d, 1e-6f);
        break;
    }
    case kRolloffLinear:
        // With minimum 10 and maximum 110, distance 60 gives 50 / 100 = 0.5. An empty range would
        // divide by zero and counts as full gain.
        result = m_MaxDistance - m_MinDistance <= 0.0f ? 1.0f : (m_MaxDistance - d) / (m_MaxDistance - m_MinDistance);
        break;
    case kRolloffCustom: result = m_MaxDistance > 0.0f ? m_Curves[kRolloffCustomCurve].Evaluate(d / m_MaxDistance) : 1.0f; break;
    default: break;
    }
    return std::clamp(result, 0.0f, 1.0f);
}

// The plug-in's callback gets the engine's value and may replace it. If the unit has no state or
// the callback reports failure, the engine's value stands.
float AudioSource::GetAttenuation() const
{
    const float distance = ListenerDistance();
    const float attenuation = EvaluateRolloff(distance);
    // A spatializer may have a distance law of its own.
    if (!m_SpatializerDSP || !m_SpatializerData || !m_SpatializerData->distanceattenuationcallback)
        return attenuation;
    void* user = nullptr;
    if (m_SpatializerDSP->getUserData(&user) != FMOD_OK || !user)
        return attenuation;
    float result = attenuation;
    if (m_SpatializerData->distanceattenuationcallback(static_cast<PluginEffectState*>(user), distance, attenuation, &result) != 0)
        return attenuation;
    return result;
}

Vector3f AudioSource::PassVelocity(const Vector3f& position) const
{
    GameObject* go = GetGameObjectPtr();
    // Only a body on the source's own object (exact class) lends its velocity.
    if (go)
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (go->GetComponentClassIDAtIndex(i) == kClassIDRigidbody)
                if (IPhysics* physics = GetIPhysics())
                    return physics->GetRigidbodyVelocity(*reinterpret_cast<Rigidbody*>(&go->GetComponentAtIndex(i)));
    const TimeManager* time = GetTimeManagerPtr();
    const float inverse = time ? time->GetInvDeltaTime() : 0.0f;
    // Displacement since the last spatial update times the inverse frame time: 0.5 units at 50
    // updates a second are 25 units per second. Without a time manager the velocity is 0.
    return Vector3f((position.x - m_LastPosition.x) * inverse, (position.y - m_LastPosition.y) * inverse,
                    (position.z - m_LastPosition.z) * inverse);
}

// The velocity is taken once and shared by the channels. m_LastPosition moves on only afterwards;
// set earlier, it would make the displacement zero.
void AudioSource::UpdateAll3D()
{
    const Vector3f position = CurrentPosition();
    const Vector3f velocity = PassVelocity(position);
    for (SoundChannel channel : std::vector<SoundChannel>(m_OneShots))
        if (channel.IsValid())
            UpdateChannel3D(channel, velocity);
    if (m_Channel.IsValid())
        UpdateChannel3D(m_Channel, velocity);
    m_LastPosition = position;
}

void AudioSource::UpdateChannel3D(SoundChannel channel, const Vector3f& velocity)
{
    if (!channel.IsValid())
        return;
    bool playing = false;
    // Only a handle the kit no longer knows ends the update. A channel that is valid but not
    // playing yet is still placed, so that it starts at the right spot.
    if (channel->isPlaying(&playing) == FMOD_ERR_INVALID_HANDLE)
        return;
    const FMOD_VECTOR position = SourceKitVector(CurrentPosition()), kitVelocity = SourceKitVector(velocity);
    SOURCE_CHECK_TEXT(channel->set3DAttributes(&position, &kitVelocity), "channel->set3DAttributes (&pos, &vel)");
    const float distance = ListenerDistance();
    const float blend = std::clamp(ReadCurve(kSpatialBlendCurve, distance), 0.0f, 1.0f);
    const float spread = std::clamp(ReadCurve(kSpreadCurve, distance), 0.0f, 1.0f);
    const float pan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    if (m_SpatializerDSP)
    {
        // The spatializer pans: the kit's own panning stays neutral.
        SOURCE_CHECK_TEXT(channel->set3DPanLevel(1.0f), "channel->set3DPanLevel (1.0f)");
        SOURCE_CHECK_TEXT(channel->set3DSpread(180.0f), "channel->set3DSpread (180.0f)");
        SOURCE_CHECK_TEXT(channel->setPan(0.0f), "channel->setPan (0.0f)");
    }
    else
    {
        SOURCE_CHECK_TEXT(channel->set3DPanLevel(blend), "channel->set3DPanLevel (spatialBlendLevel)");
        SOURCE_CHECK_TEXT(channel->set3DSpread(spread * 360.0f), "channel->set3DSpread (spread * 360.0f)");
        SOURCE_CHECK_TEXT(channel->setPan(pan), "channel->setPan (stereoPan)");
    }
    if (m_SpatializerData)
    {
        // Written before the closing SetVolume, which reads spatialblend to work out how much
        // attenuation to apply.
        m_SpatializerData->spatialblend = blend;
        m_SpatializerData->spread = spread * 360.0f;
        m_SpatializerData->stereopan = pan;
    }
    const float mix = m_BypassReverbZones ? 0.0f : std::clamp(ReadCurve(kReverbZoneMixCurve, distance), 0.0f, 1.1f);
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    // Reads the properties first and changes Room alone, so the other reverb settings of the
    // channel survive.
    SOURCE_CHECK_TEXT(channel->getReverbProperties(&props), "channel->getReverbProperties (&props)");
    // A mix of 0.1 gives 2000 * log10(0.1) = -2000 and 1 gives 0; from there 1.1 rises to 1000. A
    // mix of 0 takes the floor of -10000, as its logarithm is not finite.
    props.Room = mix > 1.0f ? (int)((mix - 1.0f) * 10000.0f) : mix > 0.0f ? (int)(2000.0f * std::log10(mix)) : -10000;
    SOURCE_CHECK_TEXT(channel->setReverbProperties(&props), "channel->setReverbProperties(&props)");
    if (m_SpatializerData)
        m_SpatializerData->reverbzonemix = mix;
    // A low-pass filter on the object follows its cutoff curve over the normalised distance.
    GameObject* go = GetGameObjectPtr();
    if (auto* lowPass = go ? static_cast<AudioLowPassFilter*>(go->QueryComponentImplementation(kClassIDAudioLowPassFilter)) : nullptr)
    {
        const AnimationCurve& curve = lowPass->GetCurve();
        float value = 0.0f;
        // A single key is a constant; with several keys a maximum distance of 0 falls back to the
        // first one instead of dividing by it.
        if (curve.GetKeyCount() == 1 || (curve.GetKeyCount() > 1 && m_MaxDistance <= 0.0f))
            value = curve.GetKey(0).value;
        else if (curve.GetKeyCount() > 1)
            value = curve.Evaluate(distance / m_MaxDistance);
        // Maps 0..1 linearly to 10..22000: a curve value of 0.5 gives 11005. A curve without keys
        // counts as 0 and gives 10.
        lowPass->SetCutoffParameter(std::clamp(value, 0.0f, 1.0f) * 21990.0f + 10.0f);
    }
    UpdateSpatializerMatrices();
    // The distance may have changed, and under a spatializer the applied volume depends on it, so
    // the unchanged m_Volume is sent again.
    SetVolume(m_Volume);
}

void AudioSource::UpdateSpatializerMatrices()
{
    if (!m_SpatializerDSP || !m_SpatializerData)
        return;
    Transform* transform = GetGameObjectPtr() ? GetGameObjectPtr()->QueryComponentTransform() : nullptr;
    if (!transform)
        return;
    const Matrix4x4f source = transform->GetLocalToWorldMatrix();
    AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener = manager ? manager->GetAudioListener() : nullptr;
    // The source's matrix leads from local to world space and the listener's from world to local,
    // so applying one after the other takes a point of the source into the listener's space.
    std::copy(source.GetPtr(), source.GetPtr() + 16, m_SpatializerData->sourcematrix);
    const float* ears = listener ? listener->GetWorldToLocalMatrix().GetPtr() : source.GetPtr();
    std::copy(ears, ears + 16, m_SpatializerData->listenermatrix);
}

void RegisterAudioSourceClasses()
{
    AudioSource::RegisterClassA();
    RegisterTransferRedirects<AudioSource>();
}
