// The audio module joins the engine: its class registration, binding registration, and the IAudio
// object through which the player loop, the shell and other modules reach audio without depending
// on it. Operations on classes still to come log once and answer null.
#include "Audio/AudioClip.h"
#include "Audio/AudioClipFromDownload.h"
#include "Audio/AudioCustomFilter.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioSource.h"
#include "Audio/AudioManager.h"
#include "Audio/AudioModule.h"
#include "Audio/Video/MovieTexture.h"
#include "Audio/AudioReverbZone.h"
#include "Audio/AudioMixer.h"
#include "Audio/AudioFilter.h"
#include "Audio/Video/WebCamTexture.h"
#include "Audio/sound/SoundManager.h"
#include "Foundation/Log/Log.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/Modules/ModuleInterfaces.h"
#include "Objects/Modules/ModuleManager.h"

// Declared by hand, so a changed parameter list in a definition shows up as a link error, not as a
// compile error here.
void RegisterAudioScriptingTables();
void RegisterVideoBindings();
void RegisterMovieBindings();

namespace
{
// Holds no state: a call that needs the AudioManager looks it up afresh, so this object can exist
// before the manager does. Without a manager the void calls to it do nothing and the queries give
// fixed answers: no device set, 0 drivers, audio disabled.
class AudioModuleInterface : public IAudio
{
public:
    void SetPause(bool pause) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPause(pause);
    }
    void SetPauseByPlayer(bool pause) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPauseByPlayer(pause);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    void Update() override
    {
        // The manager is updated first, then its SoundManager, which may be absent.
        AudioManager* manager = GetAudioManagerPtr();
        if (!manager)
            return;
        manager->Update();
        if (SoundManager* sounds = manager->GetSoundManager())
            sounds->Update();
    }
    // The leading :: picks the free function; without it the member would call itself without end.
    // The same holds for the two calls below.
    void StopVideoTextures() override { ::StopVideoTextures(); }
    void UpdateVideoTextures() override { ::UpdateVideoTextures(); }
    void PauseVideoTextures() override { ::PauseVideoTextures(); }
    // Both spare operations are empty for every video texture class.
    void VideoTexturesHookA() override {}
    void VideoTexturesHookB() override {}
    Object* CreateMovieTextureFromWWW(WWW& download) override
    {
        // A new movie texture fed from the download: it loads once 16,384 bytes have arrived.
        MovieTexture* texture = NewObject<MovieTexture>(kMemBaseObject, kCreateObjectDefault);
        // An object made from code is not loaded from data, so its defaults and its awake step are
        // run by hand. The download is attached last, to a texture that is already set up.
        texture->Reset();
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        texture->InitStream(&download);
        return texture;
    }
    Object* CreateAudioClipFromWWW(WWW& download, bool stream, bool compressed, int audioType) override
    {
        return CreateAudioClipFedFromDownload(download, stream, compressed, audioType);
    }
    bool IsFormatSupportedByExtension(const char* extension) override { return IsAudioFormatSupportedByPlatform(extension); }
    // Null in gives null out, so a caller can pass on the null that CreateAudioCustomFilter
    // answers when audio is off.
    AudioKit::DSP* GetOrCreateCustomFilterDSP(AudioCustomFilter* filter) override { return filter ? filter->GetOrCreateDSP() : nullptr; }
    AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour* owner) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (!manager || manager->IsAudioDisabled())
            return nullptr;
        // Has to be freed through DestroyAudioCustomFilter, which uses the same memory label.
        return QORVA_NEW(AudioCustomFilter, kMemAudio)(owner);
    }
    void DestroyAudioCustomFilter(AudioCustomFilter* filter) override { QORVA_DELETE(filter, kMemAudio); }
    AudioKit::DSP* GetCustomFilterDSP(AudioCustomFilter* filter) override { return filter ? filter->GetDSP() : nullptr; }
    // A null unit is answered with an error code, so the caller can tell it from a bypass that was
    // set.
    int SetDSPBypass(AudioKit::DSP* dsp, bool bypass) override { return dsp ? dsp->setBypass(bypass) : AudioKit::FMOD_ERR_INVALID_PARAM; }
    void AwakeFromLoadAudioManager(int mode) override
    {
        // The mode crosses the interface as a plain int and is cast back unchecked, so the caller
        // has to pass a value of AwakeFromLoadMode.
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->AwakeFromLoad((AwakeFromLoadMode)mode);
    }
    bool SetActiveOutputDevice(const void* guid) override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->SetActiveOutputDevice(guid) : false;
    }
    void SetPreferredRecordDevice(const void* guid) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPreferredRecordDevice(guid);
    }
    int GetNumOutputDrivers() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        return manager ? manager->GetNumOutputDrivers() : 0;
    }
    bool IsAudioDisabled() override
    {
        AudioManager* manager = GetAudioManagerPtr();
        // No manager counts as disabled, so code that asks before the manager exists is told to
        // leave audio alone.
        return manager ? manager->IsAudioDisabled() : true;
    }
};

// The module's record, filled while the player library initialises.
struct AudioModuleRecord
{
    // Runs during static initialisation, through gAudioModuleRecord below. The language sets no
    // order between such objects in different source files, so nothing added here may rely on
    // another file's globals being built already.
    AudioModuleRecord()
    {
        // The braces zero the struct, so a callback that is not assigned below stays null.
        ModuleCallbacks callbacks{};
        callbacks.registerClasses = RegisterAudioClasses;
        callbacks.registerICalls = RegisterAudioBindings;
        callbacks.setup = CreateAudioModuleInterface;
        callbacks.cleanup = DestroyAudioModuleInterface;
        SetModuleCallbacks(kModuleAudio, callbacks);
    }
} gAudioModuleRecord;
}  // namespace

void RegisterAudioClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(kClassIDAudioManager, RegisterAudioManagerClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAudioClip, RegisterAudioClipClasses, nullptr, nullptr, nullptr);
    // The slot after the registration function takes a class initialiser; only the listener and
    // the source fill it, the other calls here pass null.
    RegisterInitializeClassCallback(kClassIDAudioListener, RegisterAudioListenerClasses, AudioListener::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAudioSource, RegisterAudioSourceClasses, AudioSource::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAudioLowPassFilter, RegisterAudioFilterClasses, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAudioReverbZone, RegisterAudioReverbZoneClass, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDAudioMixer, RegisterAudioMixerClasses, nullptr, nullptr, nullptr);
    RegisterMovieTextureClass();
}

void RegisterAudioBindings()
{
    // The audio, mixer, snapshot and group tables, then the webcam and movie tables.
    RegisterAudioScriptingTables();
    RegisterVideoBindings();
    RegisterMovieBindings();
}

// A second setup (the engine started again in one process) keeps the interface it made.
void CreateAudioModuleInterface()
{
    if (GetIAudio() == nullptr)
        SetIAudio(QORVA_NEW(AudioModuleInterface, kMemAudio)());
}

void DestroyAudioModuleInterface()
{
    // The shared pointer is cleared before the object is freed, so GetIAudio cannot hand out a
    // deleted object, and a later CreateAudioModuleInterface finds null and makes a new one. The
    // label has to match the one used there.
    IAudio* audio = GetIAudio();
    SetIAudio(nullptr);
    QORVA_DELETE(audio, kMemAudio);
}
