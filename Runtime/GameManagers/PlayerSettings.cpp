#include "GameManagers/PlayerSettings.h"

#include "Foundation/Log/Log.h"
#include "Math/ColorUtility.h"
#include "Serialization/SafeBinaryRead.h"

#include <cmath>

IMPLEMENT_OBJECT_CLASS(PlayerSettings, "PlayerSettings", false, false)

namespace
{
bool gGraphicsSupportsSRGB = false;
bool gGraphicsDeviceExists = false;
DefaultCursorSetter gCursorSetter = NULL;

void ApplyDefaultCursor(const PlayerSettings& settings)
{
    if (gCursorSetter == NULL)
        return;
    Object* texture = Object::IDToPointer(settings.defaultCursor.GetInstanceID());
    // The system arrow ignores the stored hotspot.
    gCursorSetter(texture, texture != NULL ? settings.cursorHotspot : Vector2f{0.0f, 0.0f});
}
}

void SetGraphicsSupportsSRGB(bool supported) { gGraphicsSupportsSRGB = supported; }
// Set directly, or answered by the graphics layer's query (the player installs it with the device).
bool GetGraphicsSupportsSRGB() { return gGraphicsSupportsSRGB || IsLinearRenderingSupported(); }
void SetDefaultCursorSetter(DefaultCursorSetter setter) { gCursorSetter = setter; }
void SetGraphicsDeviceExists(bool exists) { gGraphicsDeviceExists = exists; }

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerFromContext(kPlayerSettings));
}

PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

PlayerSettings::PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), cursorHotspot{0.0f, 0.0f}
{
    for (bool& flag : m_AspectRatios)
        flag = true;
    ps3SplashScreen = PPtr<Object>();
    cloudEnabled = false;
    Reset();
}

PlayerSettings::~PlayerSettings() {}

void PlayerSettings::Reset()
{
    AndroidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = PPtr<Object>();
    cursorHotspot = Vector2f{0.0f, 0.0f};
    m_SplashScreenStyle = 0;
    m_ShowQorvaSplashScreen = true;
    m_VirtualRealitySplashScreen = PPtr<Object>();
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_RenderingPath = 1;
    m_MobileRenderingPath = 1;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    m_StackTraceTypes.resize(kStackTraceSlotCount, 1);
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    overrideIPodMusic = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    useMacAppStoreValidation = false;
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    allowFullscreenSwitch = true;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsEnableVSync = false;
    uiUse16BitDepthBuffer = false;
    ignoreAlphaClear = false;
    xboxOneResolution = 0;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";
    metroEnableIndependentInputSource = false;
    xboxOneDisableKinectGpuReservation = false;
    singlePassStereoRendering = false;
    protectGraphicsMemory = false;
    cloudEnabled = false;
}

void PlayerSettings::CheckConsistency()
{
    m_RenderingPath = m_RenderingPath < 0 ? 0 : (m_RenderingPath > 3 ? 3 : m_RenderingPath);
    m_ActiveColorSpace = m_ActiveColorSpace < 0 ? 0 : (m_ActiveColorSpace > 1 ? 1 : m_ActiveColorSpace);
    if (m_StackTraceTypes.size() != kStackTraceSlotCount)
        m_StackTraceTypes.resize(kStackTraceSlotCount, 1);
}

void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode == 1 || mode == 2) && gGraphicsDeviceExists)
        ApplyDefaultCursor(*this);
    // The log knows kLogTypeCount slots; stored modes outside the known range are clamped to full.
    for (int i = 0; i < kStackTraceSlotCount && i < kLogTypeCount && i < (int)m_StackTraceTypes.size(); ++i)
    {
        int value = m_StackTraceTypes[i];
        value = value < 0 ? 0 : (value > 2 ? 2 : value);
        SetStackTraceLogType(i, (StackTraceLogType)value);
    }
}

void PlayerSettings::InitializeClass()
{
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterAllowNameConversion("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleIdentifier", "bundleIdentifier");
    RegisterAllowNameConversion("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterAllowNameConversion("PlayerSettings", "enableHWStatistics", "submitAnalytics");
}

void PlayerSettings::PostInitializeClass()
{
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
        ApplyDefaultCursor(*settings);
}

int PlayerSettings::GetValidatedColorSpace() const
{
    return GetGraphicsSupportsSRGB() ? m_ActiveColorSpace : 0;
}

bool PlayerSettings::IsSupportedAspectRatio(int width, int height) const
{
    static const float kRatios[kAspectRatioCount] = {0.0f, 4.0f / 3.0f, 5.0f / 4.0f, 16.0f / 10.0f, 16.0f / 9.0f};
    bool matched = false;
    for (int i = 1; i < kAspectRatioCount; ++i)
    {
        if (width == 0 || height == 0)
            break;
        const float ratio = (float)width / (float)height;
        if (std::fabs(ratio - kRatios[i]) < 0.05f)
        {
            if (m_AspectRatios[i])
                return true;
            matched = true;
        }
    }
    return matched ? false : m_AspectRatios[kAspectOthers];
}
