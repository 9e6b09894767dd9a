using System;
using System.Text;
using QorvaEngine;

// An audio source and the listener driven from a script: the source in the scene plays the test's
// clip; the host runs the mix between the checks.
public static partial class BindingChecks
{
    static AudioSource TheSource() { return QorvaEngine.Object.FindObjectOfType<AudioSource>(); }

    static string Playing(AudioSource s) { return s.isPlaying ? "playing" : "quiet"; }

    public static string AudioSourceSettings()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        AudioClip clip = s.clip;
        sb.Append("clip ").Append(clip.name).Append(' ').Append(clip.samples).Append(' ').Append(clip.channels).Append(' ')
          .Append(clip.frequency).Append(' ').Append(clip.length).Append('\n');
        sb.Append("defaults ").Append(s.volume).Append(' ').Append(s.pitch).Append(' ').Append(s.loop).Append(' ')
          .Append(s.mute).Append(' ').Append(s.playOnAwake).Append('\n');
        s.volume = 0.25f;
        s.pitch = 0.5f;
        s.loop = true;
        s.mute = true;
        s.playOnAwake = false;
        sb.Append("set ").Append(s.volume).Append(' ').Append(s.pitch).Append(' ').Append(s.loop).Append(' ')
          .Append(s.mute).Append(' ').Append(s.playOnAwake).Append('\n');
        // Bad pitches are dropped (after a warning), also on a destroyed source.
        s.pitch = float.NaN;
        s.pitch = float.PositiveInfinity;
        GameObject other = new GameObject("Gone");
        AudioSource gone = other.AddComponent<AudioSource>();
        QorvaEngine.Object.DestroyImmediate(other);
        sb.Append("bad pitch ").Append(s.pitch).Append(' ').Append(Raised(() => gone.pitch = float.NaN)).Append(' ')
          .Append(Raised(() => gone.pitch = 1.0f).Split(':')[0]).Append('\n');
        s.volume = 3.0f;  // clamped to 0..1
        sb.Append("volume ").Append(s.volume).Append('\n');
        s.pitch = 1.0f;
        s.loop = false;
        s.mute = false;
        s.clip = null;
        sb.Append("no clip ").Append(s.clip == null).Append('\n');
        s.clip = clip;
        sb.Append("clip again ").Append(s.clip == clip).Append('\n');
        // Volume limits and the rolloff factor are gone: they log and read 0.
        s.minVolume = 0.5f;
        sb.Append("removed ").Append(s.minVolume).Append(' ').Append(s.maxVolume).Append(' ').Append(s.rolloffFactor).Append('\n');
        AudioListener.volume = 0.5f;
        sb.Append("listener ").Append(AudioListener.volume).Append(' ').Append(AudioListener.pause).Append('\n');
        AudioListener.pause = true;
        sb.Append("listener paused ").Append(AudioListener.pause).Append('\n');
        AudioListener.pause = false;
        AudioListener.volume = 1.0f;
        return sb.ToString();
    }

    public static string AudioSourceStart()
    {
        AudioSource s = TheSource();
        string before = Playing(s);
        s.Play();
        return before + " " + Playing(s) + " " + s.time + " " + s.timeSamples;
    }

    // After some mixing: the time moves, Pause and UnPause hold and free it, Stop ends it.
    public static string AudioSourceAfterMixing()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        sb.Append(Playing(s)).Append(' ').Append(s.timeSamples).Append(' ').Append(s.time).Append('\n');
        s.Pause();
        sb.Append("paused ").Append(Playing(s)).Append('\n');
        s.UnPause();
        sb.Append("unpaused ").Append(Playing(s)).Append('\n');
        s.Stop();
        sb.Append("stopped ").Append(Playing(s)).Append('\n');
        s.timeSamples = 22050;
        sb.Append("seek ").Append(s.timeSamples).Append(' ').Append(s.time).Append('\n');
        s.time = 0.0f;
        sb.Append("rewound ").Append(s.timeSamples).Append('\n');
        return sb.ToString();
    }

    // The ways to start late: Play's deprecated sample delay (one second of 44.1 kHz), PlayDelayed
    // and PlayScheduled with -1 (both at once).
    public static string AudioSourceDelayedStart(int how)
    {
        AudioSource s = TheSource();
        s.Stop();
        s.time = 0.0f;
        if (how == 0)
            s.Play(44100);
        else if (how == 1)
            s.PlayDelayed(-1.0f);
        else if (how == 2)
            s.PlayScheduled(-1.0);
        else
            s.Play();
        return Playing(s);
    }

    public static string AudioSourceTimeSamples() { return TheSource().timeSamples.ToString(); }

    public static string AudioOneShots()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        s.Stop();
        AudioClip clip = s.clip;
        s.PlayOneShot(clip, 0.5f);
        sb.Append("one shot ").Append(Playing(s)).Append('\n');
        s.Stop();
        sb.Append("stopped ").Append(Playing(s)).Append('\n');
        // A null clip plays nothing and raises nothing, also on a destroyed source.
        GameObject other = new GameObject("Gone");
        AudioSource gone = other.AddComponent<AudioSource>();
        QorvaEngine.Object.DestroyImmediate(other);
        sb.Append("null clip ").Append(Raised(() => gone.PlayOneShot(null))).Append(' ').Append(Raised(() => s.PlayOneShot(null))).Append('\n');
        sb.Append("destroyed ").Append(Raised(() => gone.Play()).Split(':')[0]).Append('\n');
        return sb.ToString();
    }

    // Every remaining setting of a source, each set out of its range and read back (one line each).
    public static string AudioSourceRemainingSettings()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        s.ignoreListenerVolume = true;
        s.ignoreListenerPause = true;
        s.velocityUpdateMode = AudioVelocityUpdateMode.Fixed;
        sb.Append("listener ").Append(s.ignoreListenerVolume).Append(' ').Append(s.ignoreListenerPause).Append(' ').Append(s.velocityUpdateMode).Append('\n');
        s.panStereo = -3.0f;
        s.spatialBlend = 2.0f;
        s.reverbZoneMix = 5.0f;
        s.spread = 400.0f;
        sb.Append("curves ").Append(F(s.panStereo)).Append(' ').Append(F(s.spatialBlend)).Append(' ').Append(F(s.reverbZoneMix)).Append(' ')
          .Append(F(s.spread)).Append('\n');
        s.spread = 90.0f;
        sb.Append("spread ").Append(F(s.spread)).Append('\n');
        s.bypassEffects = true;
        s.bypassListenerEffects = true;
        s.bypassReverbZones = true;
        sb.Append("bypass ").Append(s.bypassEffects).Append(' ').Append(s.bypassListenerEffects).Append(' ').Append(s.bypassReverbZones).Append('\n');
        s.dopplerLevel = 9.0f;
        s.priority = 300;
        sb.Append("doppler priority ").Append(F(s.dopplerLevel)).Append(' ').Append(s.priority).Append('\n');
        s.priority = -4;
        sb.Append("priority ").Append(s.priority).Append('\n');
        s.minDistance = -2.0f;
        s.maxDistance = 20.0f;
        s.minDistance = 4.0f;
        sb.Append("distances ").Append(F(s.minDistance)).Append(' ').Append(F(s.maxDistance)).Append('\n');
        s.maxDistance = 1.0f;  // below the minimum: raised to it
        s.rolloffMode = AudioRolloffMode.Linear;
        sb.Append("max rolloff ").Append(F(s.maxDistance)).Append(' ').Append(s.rolloffMode).Append('\n');
        s.spatialize = true;
        float parameter = -1.0f;
        sb.Append("spatializer ").Append(s.spatialize).Append(' ').Append(s.SetSpatializerFloat(0, 1.0f)).Append(' ')
          .Append(s.GetSpatializerFloat(0, out parameter)).Append(' ').Append(F(parameter)).Append('\n');
        sb.Append("virtual group ").Append(s.isVirtual).Append(' ').Append(s.outputAudioMixerGroup == null).Append('\n');
        s.outputAudioMixerGroup = null;
        s.SetScheduledStartTime(AudioSettings.dspTime + 10.0);
        s.SetScheduledEndTime(AudioSettings.dspTime + 20.0);
        sb.Append("scheduled ").Append(s.isPlaying).Append('\n');
        // Back to the defaults the other checks expect.
        s.ignoreListenerVolume = false;
        s.ignoreListenerPause = false;
        s.velocityUpdateMode = AudioVelocityUpdateMode.Auto;
        s.bypassEffects = s.bypassListenerEffects = s.bypassReverbZones = false;
        s.spatialize = false;
        s.rolloffMode = AudioRolloffMode.Logarithmic;
        s.panStereo = 0.0f;
        s.spatialBlend = 0.0f;
        return sb.ToString();
    }

    // The engine-internal "audio disabled" project setting.
    static bool AudioDisabledSetting()
    {
        var property = typeof(AudioSettings).GetProperty("qorvaAudioDisabled", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
        return (bool)property.GetValue(null, null);
    }

    static string CurveText(AnimationCurve c) { return c == null ? "null" : Keys(c); }

    // A custom rolloff curve: stored with its last key at distance 1; the errors for an empty curve
    // and unknown types; a null curve raises.
    public static string AudioSourceCustomCurves()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        s.SetCustomCurve(AudioSourceCurveType.CustomRolloff, new AnimationCurve(new Keyframe(0.0f, 1.0f), new Keyframe(4.0f, 0.25f)));
        sb.Append("rolloff ").Append(CurveText(s.GetCustomCurve(AudioSourceCurveType.CustomRolloff))).Append('\n');
        s.spread = 180.0f;
        sb.Append("spread ").Append(CurveText(s.GetCustomCurve(AudioSourceCurveType.Spread))).Append('\n');
        s.SetCustomCurve(AudioSourceCurveType.CustomRolloff, new AnimationCurve());
        s.SetCustomCurve((AudioSourceCurveType)7, new AnimationCurve(new Keyframe(0.0f, 1.0f)));
        sb.Append("unchanged ").Append(CurveText(s.GetCustomCurve(AudioSourceCurveType.CustomRolloff))).Append('\n');
        sb.Append("unknown ").Append(CurveText(s.GetCustomCurve((AudioSourceCurveType)(-1)))).Append('\n');
        sb.Append("null ").Append(Raised(() => s.SetCustomCurve(AudioSourceCurveType.Spread, null))).Append('\n');
        s.spread = 0.0f;
        return sb.ToString();
    }

    static int gConfigurationChanges;
    static bool gDeviceWasChanged = true;
    static void CountConfigurationChange(bool deviceWasChanged)
    {
        ++gConfigurationChanges;
        gDeviceWasChanged = deviceWasChanged;
    }

    // The audio system's configuration and queries; every restart raises the changed event.
    public static string AudioSettingsAnswers()
    {
        var sb = new StringBuilder();
        gConfigurationChanges = 0;
        AudioSettings.OnAudioConfigurationChanged += CountConfigurationChange;
        AudioConfiguration c = AudioSettings.GetConfiguration();
        int length, buffers;
        AudioSettings.GetDSPBufferSize(out length, out buffers);
        sb.Append("configuration ").Append(c.speakerMode).Append(' ').Append(c.dspBufferSize).Append(' ').Append(c.sampleRate).Append(' ')
          .Append(c.numRealVoices).Append(' ').Append(c.numVirtualVoices).Append('\n');
        sb.Append("modes ").Append(AudioSettings.speakerMode).Append(' ').Append(AudioSettings.driverCapabilities).Append('\n');
        sb.Append("rate buffer ").Append(AudioSettings.outputSampleRate).Append(' ').Append(length).Append(' ').Append(buffers > 0).Append('\n');
        sb.Append("disabled ").Append(AudioDisabledSetting()).Append('\n');
        double before = AudioSettings.dspTime;
        sb.Append("dsp time ").Append(before >= 0.0).Append('\n');
        c.sampleRate = 22050;
        sb.Append("reset ").Append(AudioSettings.Reset(c)).Append(' ').Append(AudioSettings.outputSampleRate).Append(' ')
          .Append(AudioSettings.GetConfiguration().sampleRate).Append(" event ").Append(gConfigurationChanges).Append(' ').Append(gDeviceWasChanged).Append('\n');
        AudioSettings.outputSampleRate = 44100;
        sb.Append("deprecated ").Append(AudioSettings.outputSampleRate).Append('\n');
        AudioSettings.SetDSPBufferSize(512, 4);
        AudioSettings.GetDSPBufferSize(out length, out buffers);
        sb.Append("buffer ").Append(length).Append('\n');
        AudioSettings.speakerMode = AudioSpeakerMode.Mono;
        sb.Append("speakers ").Append(AudioSettings.speakerMode).Append(' ').Append(AudioSettings.GetConfiguration().speakerMode).Append('\n');
        sb.Append("events ").Append(gConfigurationChanges).Append('\n');
        AudioSettings.OnAudioConfigurationChanged -= CountConfigurationChange;
        return sb.ToString();
    }

    public static string AudioDspTime() { return AudioSettings.dspTime.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

    // Script-made clips: data in and out, the offset and data checks, a reader callback that fills
    // the clip at creation (in pieces of the engine's buffer) and its load state.
    public static string AudioScriptClips()
    {
        var sb = new StringBuilder();
        AudioClip clip = AudioClip.Create("made", 1000, 2, 8000, false);
        sb.Append("made ").Append(clip.name).Append(' ').Append(clip.samples).Append(' ').Append(clip.channels).Append(' ').Append(clip.frequency)
          .Append(' ').Append(clip.loadState).Append(' ').Append(clip.isReadyToPlay).Append(' ').Append(clip.loadType).Append(' ')
          .Append(clip.preloadAudioData).Append(' ').Append(clip.loadInBackground).Append('\n');
        var data = new float[20];
        for (int i = 0; i < data.Length; ++i)
            data[i] = i * 0.05f - 0.5f;
        sb.Append("set ").Append(clip.SetData(data, 990)).Append('\n');
        var back = new float[20];
        bool got = clip.GetData(back, 990);
        bool same = true;
        for (int i = 0; i < data.Length; ++i)
            same = same && back[i] == data[i];
        sb.Append("get ").Append(got).Append(' ').Append(same).Append('\n');
        sb.Append("offset at end ").Append(Raised(() => clip.SetData(data, 1000))).Append('\n');
        sb.Append("offset negative ").Append(Raised(() => clip.SetData(data, -1))).Append('\n');
        sb.Append("empty ").Append(Raised(() => clip.SetData(new float[0], 0))).Append('\n');
        sb.Append("null ").Append(Raised(() => clip.GetData(null, 0)).Split(':')[0]).Append('\n');
        sb.Append("bad create ").Append(Raised(() => AudioClip.Create("x", 0, 1, 8000, false))).Append(' ')
          .Append(Raised(() => AudioClip.Create("x", 10, 0, 8000, false))).Append(' ').Append(Raised(() => AudioClip.Create("x", 10, 1, 0, false)))
          .Append('\n');
        QorvaEngine.Object.DestroyImmediate(clip);

        // 10,000 stereo frames: 20,000 floats asked for in pieces; each value its own index.
        int next = 0;
        int calls = 0;
        AudioClip read = AudioClip.Create("read", 10000, 2, 8000, false, d => {
            ++calls;
            for (int i = 0; i < d.Length; ++i)
                d[i] = (next++ % 1000) / 1000.0f;
        });
        var all = new float[20000];
        bool readBack = read.GetData(all, 0);
        int wrong = 0;
        for (int i = 0; i < all.Length; ++i)
            wrong += all[i] == (i % 1000) / 1000.0f ? 0 : 1;
        sb.Append("reader ").Append(readBack).Append(' ').Append(next).Append(' ').Append(calls >= 5).Append(' ').Append(wrong).Append('\n');
        QorvaEngine.Object.DestroyImmediate(read);
        return sb.ToString();
    }

    // A streamed script clip played by the source: its reader runs as the sound plays.
    static int gStreamReads;
    static int gStreamPosition = -1;
    public static string AudioStreamStart()
    {
        gStreamReads = 0;
        gStreamPosition = -1;
        AudioSource s = TheSource();
        s.Stop();
        AudioClip clip = AudioClip.Create("stream", 44100, 1, 44100, true, d => { gStreamReads += d.Length; for (int i = 0; i < d.Length; ++i) d[i] = 0.25f; },
                                          p => gStreamPosition = p);
        s.clip = clip;
        s.Play();
        return clip.loadState + " " + Raised(() => clip.SetData(new float[4], 0)) + " " + Raised(() => clip.GetData(new float[4], 0));
    }

    public static string AudioStreamAfterMixing()
    {
        AudioSource s = TheSource();
        AudioClip clip = s.clip;
        var output = new float[256];
        s.GetOutputData(output, 0);
        float low = float.MaxValue, high = float.MinValue;
        foreach (float v in output)
        {
            low = Math.Min(low, v);
            high = Math.Max(high, v);
        }
        string answer = s.isPlaying + " " + (gStreamReads > 0) + " " + gStreamPosition + " " + low.ToString("F5") + " " + high.ToString("F5");
        s.Stop();
        s.clip = null;
        QorvaEngine.Object.DestroyImmediate(clip);
        return answer;
    }

    // The clip on the source (one the host made without data).
    public static string AudioEmptyClip()
    {
        AudioClip clip = TheSource().clip;
        return clip.GetData(new float[4], 0) + " " + clip.SetData(new float[4], 0) + " " + clip.loadState;
    }

    // With audio disabled in the project settings: neutral answers and the disabled messages.
    public static string AudioDisabledAnswers()
    {
        var sb = new StringBuilder();
        int length = -1, buffers = -1;
        AudioSettings.GetDSPBufferSize(out length, out buffers);
        sb.Append("disabled ").Append(AudioDisabledSetting()).Append(' ').Append(AudioSettings.outputSampleRate).Append(' ')
          .Append(length).Append(' ').Append(buffers).Append('\n');
        sb.Append("listener ").Append(Raised(() => AudioListener.GetOutputData(new float[64], 0))).Append(' ')
          .Append(Raised(() => AudioListener.GetSpectrumData(new float[64], 0, FFTWindow.Hanning))).Append('\n');
        AudioClip clip = AudioClip.Create("quiet", 100, 1, 8000, false);
        sb.Append("clip ").Append(clip.loadState).Append(' ').Append(clip.isReadyToPlay).Append('\n');
        QorvaEngine.Object.DestroyImmediate(clip);
        sb.Append("reset ").Append(AudioSettings.Reset(AudioSettings.GetConfiguration())).Append('\n');
        return sb.ToString();
    }

    // The listener's queries with a channel the output does not have.
    public static string AudioListenerBadChannels()
    {
        return Raised(() => AudioListener.GetOutputData(new float[64], 2)) + "\n" + Raised(() => AudioListener.GetSpectrumData(new float[64], -1, FFTWindow.Hanning)) +
               "\n" + Raised(() => AudioListener.GetOutputData(new float[64], 1));
    }

    static string Fs(params float[] values)
    {
        var parts = new string[values.Length];
        for (int i = 0; i < values.Length; ++i)
            parts[i] = F(values[i]);
        return string.Join(" ", parts);
    }

    // A reverb zone's fields: out-of-range values clamped, a preset's values, the user preset kept.
    public static string AudioReverbZoneAnswers()
    {
        var sb = new StringBuilder();
        GameObject go = new GameObject("Zone");
        AudioReverbZone z = go.AddComponent<AudioReverbZone>();
        sb.Append("defaults ").Append(z.reverbPreset).Append(' ').Append(Fs(z.minDistance, z.maxDistance)).Append('\n');
        z.minDistance = -3.0f;
        z.maxDistance = 30.0f;
        z.reverbPreset = AudioReverbPreset.User;
        z.room = -20000;
        z.roomHF = 5;
        z.roomLF = -300;
        z.decayTime = 50.0f;
        z.decayHFRatio = 0.01f;
        z.reflections = 3000;
        z.reflectionsDelay = 0.5f;
        z.reverb = -20000;
        z.reverbDelay = 0.05f;
        z.HFReference = 10.0f;
        z.LFReference = 5000.0f;
        z.roomRolloffFactor = 20.0f;
        z.diffusion = 50.0f;
        z.density = -1.0f;
        sb.Append("user ").Append(Fs(z.minDistance, z.maxDistance)).Append(' ').Append(z.room).Append(' ').Append(z.roomHF).Append(' ').Append(z.roomLF)
          .Append(' ').Append(Fs(z.decayTime, z.decayHFRatio)).Append(' ').Append(z.reflections).Append(' ').Append(F(z.reflectionsDelay)).Append(' ')
          .Append(z.reverb).Append(' ').Append(Fs(z.reverbDelay, z.HFReference, z.LFReference, z.roomRolloffFactor, z.diffusion, z.density)).Append('\n');
        z.reverbPreset = AudioReverbPreset.Hangar;
        sb.Append("hangar ").Append(z.reverbPreset).Append(' ').Append(z.room).Append(' ').Append(z.roomHF).Append(' ').Append(F(z.decayTime)).Append(' ')
          .Append(z.reflections).Append(' ').Append(z.reverb).Append('\n');
        QorvaEngine.Object.DestroyImmediate(go);
        return sb.ToString();
    }

    // The six filters on one object: values as set (the units' own clamps are theirs), the echo's
    // delay truncated, the chorus without feedback, a reverb filter's preset, the low-pass curve.
    public static string AudioFilterAnswers()
    {
        var sb = new StringBuilder();
        GameObject go = GameObject.Find("Speaker");
        AudioLowPassFilter low = go.AddComponent<AudioLowPassFilter>();
        AudioHighPassFilter high = go.AddComponent<AudioHighPassFilter>();
        AudioDistortionFilter distortion = go.AddComponent<AudioDistortionFilter>();
        AudioEchoFilter echo = go.AddComponent<AudioEchoFilter>();
        AudioChorusFilter chorus = go.AddComponent<AudioChorusFilter>();
        AudioReverbFilter reverb = go.AddComponent<AudioReverbFilter>();
        low.cutoffFrequency = 1000.0f;
        low.lowpassResonanceQ = 2.5f;
        sb.Append("lowpass ").Append(Math.Round(low.cutoffFrequency, 2)).Append(' ').Append(F(low.lowpassResonanceQ)).Append(' ').Append(CurveText(low.customCutoffCurve)).Append('\n');
        low.customCutoffCurve = new AnimationCurve(new Keyframe(0.0f, 1.0f), new Keyframe(2.0f, 0.0f));
        sb.Append("curve ").Append(CurveText(low.customCutoffCurve)).Append('\n');
        low.customCutoffCurve = new AnimationCurve();
        sb.Append("empty curve ").Append(CurveText(low.customCutoffCurve)).Append(' ').Append(Raised(() => low.customCutoffCurve = null)).Append('\n');
        high.cutoffFrequency = 800.0f;
        high.highpassResonanceQ = 3.0f;
        distortion.distortionLevel = 0.75f;
        sb.Append("highpass distortion ").Append(Fs(high.cutoffFrequency, high.highpassResonanceQ, distortion.distortionLevel)).Append('\n');
        echo.delay = 123.9f;
        echo.decayRatio = 0.25f;
        echo.dryMix = 0.5f;
        echo.wetMix = 0.75f;
        sb.Append("echo ").Append(Fs(echo.delay, echo.decayRatio, echo.dryMix, echo.wetMix)).Append(' ');
        echo.delay = -5.0f;
        sb.Append(F(echo.delay)).Append('\n');
        echo.delay = 250.0f;
        chorus.dryMix = 0.1f;
        chorus.wetMix1 = 0.2f;
        chorus.wetMix2 = 0.3f;
        chorus.wetMix3 = 0.4f;
        chorus.delay = 20.0f;
        chorus.rate = 1.5f;
        chorus.depth = 0.5f;
        chorus.feedback = 0.9f;
        sb.Append("chorus ").Append(Fs(chorus.dryMix, chorus.wetMix1, chorus.wetMix2, chorus.wetMix3, chorus.delay, chorus.rate, chorus.depth, chorus.feedback))
          .Append('\n');
        reverb.reverbPreset = AudioReverbPreset.User;
        reverb.dryLevel = -100.0f;
        reverb.room = -200.0f;
        reverb.roomHF = -300.0f;
        reverb.roomRolloff = 4.0f;
        reverb.decayTime = 2.0f;
        reverb.decayHFRatio = 0.7f;
        reverb.reflectionsLevel = -400.0f;
        reverb.reflectionsDelay = 0.02f;
        reverb.reverbLevel = 100.0f;
        reverb.reverbDelay = 0.03f;
        reverb.diffusion = 90.0f;
        reverb.density = 80.0f;
        reverb.hfReference = 4000.0f;
        reverb.roomLF = -50.0f;
        reverb.lfReference = 200.0f;
        sb.Append("reverb user ").Append(Fs(reverb.dryLevel, reverb.room, reverb.roomHF, reverb.roomRolloff, reverb.decayTime, reverb.decayHFRatio,
                                            reverb.reflectionsLevel, reverb.reflectionsDelay, reverb.reverbLevel, reverb.reverbDelay, reverb.diffusion,
                                            reverb.density, reverb.hfReference, reverb.roomLF, reverb.lfReference)).Append('\n');
        reverb.reverbPreset = AudioReverbPreset.Cave;
        sb.Append("reverb cave ").Append(reverb.reverbPreset).Append(' ').Append(Fs(reverb.room, reverb.roomHF, reverb.decayTime, reverb.reflectionsLevel, reverb.reverbLevel))
          .Append('\n');
        return sb.ToString();
    }

    public static string AudioRemoveFilters()
    {
        GameObject go = GameObject.Find("Speaker");
        QorvaEngine.Object.DestroyImmediate(go.GetComponent<AudioLowPassFilter>());
        QorvaEngine.Object.DestroyImmediate(go.GetComponent<AudioHighPassFilter>());
        QorvaEngine.Object.DestroyImmediate(go.GetComponent<AudioDistortionFilter>());
        QorvaEngine.Object.DestroyImmediate(go.GetComponent<AudioEchoFilter>());
        QorvaEngine.Object.DestroyImmediate(go.GetComponent<AudioChorusFilter>());
        QorvaEngine.Object.DestroyImmediate(go.GetComponent<AudioReverbFilter>());
        return "removed";
    }

    static string ObjectNames(QorvaEngine.Object[] objects)
    {
        var parts = new string[objects.Length];
        for (int i = 0; i < objects.Length; ++i)
            parts[i] = objects[i] == null ? "null" : objects[i].name;
        return "[" + string.Join(" ", parts) + "]";
    }

    // The host's mixers reached from the source's output group: groups by path, snapshots, their
    // transitions and their checks, the exposed parameter and the update mode.
    public static string AudioMixerAnswers()
    {
        var sb = new StringBuilder();
        AudioSource s = TheSource();
        QorvaEngine.Audio.AudioMixerGroup group = s.outputAudioMixerGroup;
        QorvaEngine.Audio.AudioMixer mixer = group.audioMixer;
        sb.Append("group ").Append(group.name).Append(' ').Append(mixer.name).Append(' ').Append(mixer.outputAudioMixerGroup == null).Append('\n');
        sb.Append("matching ").Append(ObjectNames(mixer.FindMatchingGroups("Master"))).Append(' ').Append(ObjectNames(mixer.FindMatchingGroups("Quiet"))).Append(' ')
          .Append(ObjectNames(mixer.FindMatchingGroups("Nothing"))).Append('\n');
        QorvaEngine.Audio.AudioMixerSnapshot start = mixer.FindSnapshot("Start");
        QorvaEngine.Audio.AudioMixerSnapshot muffled = mixer.FindSnapshot("Muffled");
        sb.Append("snapshots ").Append(start.name).Append(' ').Append(muffled.name).Append(' ').Append(mixer.FindSnapshot("Nope") == null).Append(' ')
          .Append(muffled.audioMixer == mixer).Append('\n');
        float value = 0.0f;
        bool got = mixer.GetFloat("QuietVolume", out value);
        sb.Append("exposed ").Append(got).Append(' ').Append(F(value)).Append(' ').Append(mixer.SetFloat("QuietVolume", -20.0f)).Append(' ');
        mixer.GetFloat("QuietVolume", out value);
        sb.Append(F(value)).Append(' ').Append(mixer.ClearFloat("QuietVolume")).Append(' ');
        mixer.GetFloat("QuietVolume", out value);
        sb.Append(F(value)).Append(' ').Append(mixer.SetFloat("Missing", 1.0f)).Append(' ').Append(mixer.GetFloat("Missing", out value)).Append('\n');
        mixer.updateMode = QorvaEngine.Audio.AudioMixerUpdateMode.UnscaledTime;
        sb.Append("update ").Append(mixer.updateMode).Append('\n');
        mixer.updateMode = QorvaEngine.Audio.AudioMixerUpdateMode.Normal;
        muffled.TransitionTo(0.0f);
        return sb.ToString();
    }

    public static string AudioMixerQuietVolume()
    {
        float value = 0.0f;
        QorvaEngine.Audio.AudioMixerGroup g = TheSource().outputAudioMixerGroup;
        bool got = g.audioMixer.GetFloat("QuietVolume", out value);
        return F(value) + " " + got;
    }

    // TransitionToSnapshots checks every snapshot, then the weights, before anything moves.
    public static string AudioMixerTransitionChecks()
    {
        var sb = new StringBuilder();
        QorvaEngine.Audio.AudioMixer mixer = TheSource().outputAudioMixerGroup.audioMixer;
        QorvaEngine.Audio.AudioMixerSnapshot start = mixer.FindSnapshot("Start");
        QorvaEngine.Audio.AudioMixerSnapshot muffled = mixer.FindSnapshot("Muffled");
        QorvaEngine.Audio.AudioMixer other = null;
        foreach (QorvaEngine.Audio.AudioMixer m in Resources.FindObjectsOfTypeAll<QorvaEngine.Audio.AudioMixer>())
            if (m.name == "OtherMixer")
                other = m;
        QorvaEngine.Audio.AudioMixerSnapshot elsewhere = other.FindSnapshot("Elsewhere");
        sb.Append(Raised(() => mixer.TransitionToSnapshots(new[] { start, elsewhere }, new[] { 0.5f, 0.5f }, 0.0f))).Append('\n');
        sb.Append(Raised(() => mixer.TransitionToSnapshots(new[] { start, null }, new[] { 0.5f, 0.5f }, 0.0f))).Append('\n');
        sb.Append(Raised(() => mixer.TransitionToSnapshots(new[] { start, muffled, start }, new[] { 0.5f, 0.5f }, 0.0f))).Append('\n');
        // Routing into a group of its own mixer is circular: refused, the output stays.
        mixer.outputAudioMixerGroup = mixer.FindMatchingGroups("Quiet")[0];
        sb.Append("own output ").Append(mixer.outputAudioMixerGroup == null).Append('\n');
        other.outputAudioMixerGroup = mixer.FindMatchingGroups("Quiet")[0];
        sb.Append("other output ").Append(other.outputAudioMixerGroup.name).Append('\n');
        other.outputAudioMixerGroup = null;
        return sb.ToString();
    }

    // A blend of the two snapshots; then an empty list (a null array), which weighs nothing.
    public static string AudioMixerBlend(int how)
    {
        QorvaEngine.Audio.AudioMixer mixer = TheSource().outputAudioMixerGroup.audioMixer;
        if (how == 0)
            return Raised(() => mixer.TransitionToSnapshots(new[] { mixer.FindSnapshot("Start"), mixer.FindSnapshot("Muffled") }, new[] { 3.0f, 1.0f }, 0.0f));
        return Raised(() => mixer.TransitionToSnapshots(null, null, 0.0f));
    }

    // The recording drivers as scripts see them, their capabilities, and recordings that start or are refused.
    public static string MicrophoneAnswers()
    {
        var sb = new StringBuilder();
        sb.Append("devices [").Append(string.Join("|", Microphone.devices)).Append("]\n");
        int low = -1, high = -1;
        Microphone.GetDeviceCaps("Desk Mic", out low, out high);
        sb.Append("caps ").Append(low).Append(' ').Append(high).Append('\n');
        sb.Append("refused ").Append(Microphone.Start("Desk Mic", false, 0, 8000) == null).Append(' ').Append(Microphone.Start("Desk Mic", false, 1, 0) == null)
          .Append(' ').Append(Microphone.Start("Desk Mic 1", false, 100000, 96000) == null).Append('\n');
        sb.Append("idle ").Append(Microphone.IsRecording("Desk Mic")).Append(' ').Append(Microphone.GetPosition("Desk Mic")).Append('\n');
        return sb.ToString();
    }

    static AudioClip gRecording;
    // Starts a recording; its clip's instance id and description.
    public static string MicrophoneStart(string how)
    {
        string[] parts = how.Split(' ');
        gRecording = Microphone.Start(parts[0].Replace('_', ' '), parts[1] == "loop", int.Parse(parts[2]), int.Parse(parts[3]));
        if (gRecording == null)
            return "null";
        return gRecording.GetInstanceID() + " " + gRecording.name + " " + gRecording.channels + " " + gRecording.frequency + " " + gRecording.samples + " " +
               Microphone.IsRecording(parts[0].Replace('_', ' ')) + " " + Microphone.GetPosition(parts[0].Replace('_', ' '));
    }

    // The recording's position, whether it still records, and its first samples in 16-bit steps.
    public static string MicrophoneProgress(string device)
    {
        device = device.Replace('_', ' ');
        int position = Microphone.GetPosition(device);
        var sb = new StringBuilder();
        sb.Append(position).Append(' ').Append(Microphone.IsRecording(device));
        var data = new float[Math.Max(position, 1)];
        gRecording.GetData(data, 0);
        for (int i = 0; i < Math.Min(position, 64); ++i)
            sb.Append(' ').Append((int)Math.Round(data[i] * 32767.0));
        return sb.ToString();
    }

    public static string MicrophoneEnd(string device)
    {
        device = device.Replace('_', ' ');
        Microphone.End(device);
        string answer = Microphone.IsRecording(device) + " " + Microphone.GetPosition(device);
        QorvaEngine.Object.DestroyImmediate(gRecording);
        gRecording = null;
        return answer;
    }

    // Without any recording driver every call answers nothing.
    public static string MicrophoneWithoutDevices()
    {
        int low = -7, high = -7;
        Microphone.GetDeviceCaps("", out low, out high);
        return Microphone.devices.Length + " " + (Microphone.Start("", true, 1, 8000) == null) + " " + Microphone.IsRecording("") + " " + Microphone.GetPosition("") + " " +
               low + " " + high;
    }
}
