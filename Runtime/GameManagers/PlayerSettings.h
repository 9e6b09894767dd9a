#pragma once
// PlayerSettings: the project-wide settings of a built game (manager slot 0, class id 129). Many
// fields belong to other target platforms and are only carried through reads and writes.

#include <iterator>  // before DynamicArray.h, which uses std::distance
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "GameManagers/SerializeValueTypes.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"

#include <vector>

class PlayerSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(PlayerSettings, GlobalGameManager)
public:
    enum { kStackTraceSlotCount = 6, kAspectRatioCount = 5 };
    enum AspectRatio { kAspectOthers = 0, kAspect4by3, kAspect5by4, kAspect16by10, kAspect16by9 };

    PlayerSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PlayerSettings() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    static void InitializeClass();
    static void PostInitializeClass();

    int GetValidatedColorSpace() const;
    int GetRenderingPath() const { return m_RenderingPath; }
    bool GetSubmitAnalytics() const { return submitAnalytics; }
    bool IsSupportedAspectRatio(int width, int height) const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    QorvaGUID productGUID;
    bool AndroidProfiler;
    int defaultScreenOrientation;
    int targetDevice;
    bool useOnDemandResources;
    int accelerometerFrequency;
    QorvaStr companyName;
    QorvaStr productName;
    PPtr<Object> defaultCursor;
    Vector2f cursorHotspot;
    int m_SplashScreenStyle;
    bool m_ShowQorvaSplashScreen;
    PPtr<Object> m_VirtualRealitySplashScreen;
    int defaultScreenWidth;
    int defaultScreenHeight;
    int defaultScreenWidthWeb;
    int defaultScreenHeightWeb;
    int m_RenderingPath;
    int m_MobileRenderingPath;
    int m_ActiveColorSpace;
    bool m_MTRendering;
    bool m_MobileMTRendering;
    std::vector<int> m_StackTraceTypes;
    int iosShowActivityIndicatorOnLoading;
    int androidShowActivityIndicatorOnLoading;
    int iosAppInBackgroundBehavior;
    int displayResolutionDialog;
    bool iosAllowHTTPDownload;
    bool allowedAutorotateToPortrait;
    bool allowedAutorotateToPortraitUpsideDown;
    bool allowedAutorotateToLandscapeRight;
    bool allowedAutorotateToLandscapeLeft;
    bool useOSAutorotation;
    bool use32BitDisplayBuffer;
    bool disableDepthAndStencilBuffers;
    bool defaultIsFullScreen;
    bool defaultIsNativeResolution;
    bool runInBackground;
    bool captureSingleScreen;
    bool overrideIPodMusic;
    bool prepareIOSForRecording;
    bool submitAnalytics;
    bool usePlayerLog;
    bool bakeCollisionMeshes;
    bool forceSingleInstance;
    bool resizableWindow;
    bool useMacAppStoreValidation;
    bool gpuSkinning;
    bool graphicsJobs;
    bool xboxPIXTextureCapture;
    bool xboxEnableAvatar;
    bool xboxEnableKinect;
    bool xboxEnableKinectAutoTracking;
    bool xboxEnableFitness;
    bool visibleInBackground;
    bool allowFullscreenSwitch;
    int macFullscreenMode;
    int d3d9FullscreenMode;
    int d3d11FullscreenMode;
    unsigned int xboxSpeechDB;
    bool xboxEnableHeadOrientation;
    bool xboxEnableGuest;
    bool xboxEnablePIXSampling;
    bool n3dsDisableStereoscopicView;
    bool n3dsEnableSharedListOpt;
    bool n3dsEnableVSync;
    bool uiUse16BitDepthBuffer;
    bool ignoreAlphaClear;
    int xboxOneResolution;
    int xboxOneMonoLoggingLevel;
    int xboxOneLoggingLevel;
    PPtr<Object> ps3SplashScreen;
    int videoMemoryForVertexBuffers;
    int psp2PowerMode;
    bool psp2AcquireBGM;
    int wiiUTVResolution;
    int wiiUGamePadMSAA;
    bool wiiUSupportsNunchuk;
    bool wiiUSupportsClassicController;
    bool wiiUSupportsBalanceBoard;
    bool wiiUSupportsMotionPlus;
    bool wiiUSupportsProController;
    bool wiiUAllowScreenCapture;
    int wiiUControllerCount;
    // Indexed by AspectRatio: 0 "Others", 1 "4:3", 2 "5:4", 3 "16:10", 4 "16:9".
    bool m_AspectRatios[kAspectRatioCount];
    QorvaStr bundleIdentifier;
    QorvaStr bundleVersion;
    std::vector<PPtr<Object> > preloadedAssets;
    bool metroEnableIndependentInputSource;
    bool xboxOneDisableKinectGpuReservation;
    bool singlePassStereoRendering;
    bool protectGraphicsMemory;
    QorvaStr cloudProjectId;
    QorvaStr projectName;
    QorvaStr organizationId;
    bool cloudEnabled;

    // Run-time only; empty in this player.
    QorvaStr absoluteURL;
    QorvaStr srcValue;
};

// The object in manager slot 0, or null before the global managers are loaded.
PlayerSettings* GetPlayerSettingsPtr();
PlayerSettings& GetPlayerSettings();

// Whether the graphics device reports sRGB read and write support; the device layer sets it.
void SetGraphicsSupportsSRGB(bool supported);
bool GetGraphicsSupportsSRGB();

// Where the default cursor goes: the device layer installs a setter (texture null = system arrow).
typedef void (*DefaultCursorSetter)(Object* texture, const Vector2f& hotspot);
void SetDefaultCursorSetter(DefaultCursorSetter setter);
// Whether a graphics device exists (the cursor is only set on load when one does).
void SetGraphicsDeviceExists(bool exists);

// The aspect-ratio flags streamed as their own structure: "4:3", "5:4", "16:10", "16:9", "Others",
// then a pad.
struct PlayerSettingsAspectRatios
{
    bool* flags;
    static const char* GetTypeString() { return "AspectRatios"; }
    template<class T> void Transfer(T& t)
    {
        t.Transfer(flags[PlayerSettings::kAspect4by3], "4:3");
        t.Transfer(flags[PlayerSettings::kAspect5by4], "5:4");
        t.Transfer(flags[PlayerSettings::kAspect16by10], "16:10");
        t.Transfer(flags[PlayerSettings::kAspect16by9], "16:9");
        t.Transfer(flags[PlayerSettings::kAspectOthers], "Others");
        t.Align();
    }
};

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    TRANSFER(productGUID);
    TRANSFER(AndroidProfiler);
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(useOnDemandResources);
    transfer.Align();
    TRANSFER(accelerometerFrequency);
    transfer.Align();
    TRANSFER(companyName);
    TRANSFER(productName);
    transfer.TransferWithTypeString(defaultCursor, "defaultCursor", "PPtr<Texture2D>");
    TRANSFER(cursorHotspot);
    TRANSFER(m_SplashScreenStyle);
    TRANSFER(m_ShowQorvaSplashScreen);
    transfer.Align();
    transfer.TransferWithTypeString(m_VirtualRealitySplashScreen, "m_VirtualRealitySplashScreen", "PPtr<Texture2D>");
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_RenderingPath);
    TRANSFER(m_MobileRenderingPath);
    TRANSFER(m_ActiveColorSpace);
    TRANSFER(m_MTRendering);
    TRANSFER(m_MobileMTRendering);
    transfer.Align();
    TRANSFER(m_StackTraceTypes);
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(iosAppInBackgroundBehavior);
    TRANSFER(displayResolutionDialog);
    TRANSFER(iosAllowHTTPDownload);
    TRANSFER(allowedAutorotateToPortrait);
    TRANSFER(allowedAutorotateToPortraitUpsideDown);
    TRANSFER(allowedAutorotateToLandscapeRight);
    TRANSFER(allowedAutorotateToLandscapeLeft);
    TRANSFER(useOSAutorotation);
    TRANSFER(use32BitDisplayBuffer);
    TRANSFER(disableDepthAndStencilBuffers);
    transfer.Align();
    TRANSFER(defaultIsFullScreen);
    TRANSFER(defaultIsNativeResolution);
    TRANSFER(runInBackground);
    TRANSFER(captureSingleScreen);
    transfer.Transfer(overrideIPodMusic, "Override IPod Music");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    TRANSFER(submitAnalytics);
    TRANSFER(usePlayerLog);
    TRANSFER(bakeCollisionMeshes);
    TRANSFER(forceSingleInstance);
    TRANSFER(resizableWindow);
    TRANSFER(useMacAppStoreValidation);
    TRANSFER(gpuSkinning);
    TRANSFER(graphicsJobs);
    TRANSFER(xboxPIXTextureCapture);
    TRANSFER(xboxEnableAvatar);
    TRANSFER(xboxEnableKinect);
    TRANSFER(xboxEnableKinectAutoTracking);
    TRANSFER(xboxEnableFitness);
    TRANSFER(visibleInBackground);
    TRANSFER(allowFullscreenSwitch);
    transfer.Align();
    TRANSFER(macFullscreenMode);
    if (macFullscreenMode == 0)
        macFullscreenMode = 1;
    TRANSFER(d3d9FullscreenMode);
    TRANSFER(d3d11FullscreenMode);
    transfer.Align();
    TRANSFER(xboxSpeechDB);
    TRANSFER(xboxEnableHeadOrientation);
    transfer.Align();
    TRANSFER(xboxEnableGuest);
    transfer.Align();
    TRANSFER(xboxEnablePIXSampling);
    transfer.Align();
    TRANSFER(n3dsDisableStereoscopicView);
    TRANSFER(n3dsEnableSharedListOpt);
    TRANSFER(n3dsEnableVSync);
    TRANSFER(uiUse16BitDepthBuffer);
    TRANSFER(ignoreAlphaClear);
    transfer.Align();
    TRANSFER(xboxOneResolution);
    TRANSFER(xboxOneMonoLoggingLevel);
    TRANSFER(xboxOneLoggingLevel);
    transfer.TransferWithTypeString(ps3SplashScreen, "ps3SplashScreen", "PPtr<Texture2D>");
    TRANSFER(videoMemoryForVertexBuffers);
    TRANSFER(psp2PowerMode);
    TRANSFER(psp2AcquireBGM);
    transfer.Align();
    TRANSFER(wiiUTVResolution);
    TRANSFER(wiiUGamePadMSAA);
    TRANSFER(wiiUSupportsNunchuk);
    TRANSFER(wiiUSupportsClassicController);
    TRANSFER(wiiUSupportsBalanceBoard);
    TRANSFER(wiiUSupportsMotionPlus);
    TRANSFER(wiiUSupportsProController);
    TRANSFER(wiiUAllowScreenCapture);
    transfer.Align();
    TRANSFER(wiiUControllerCount);
    PlayerSettingsAspectRatios ratios{m_AspectRatios};
    transfer.Transfer(ratios, "m_SupportedAspectRatios");
    TRANSFER(bundleIdentifier);
    TRANSFER(bundleVersion);
    TRANSFER(preloadedAssets);
    TRANSFER(metroEnableIndependentInputSource);
    TRANSFER(xboxOneDisableKinectGpuReservation);
    transfer.Align();
    TRANSFER(singlePassStereoRendering);
    TRANSFER(protectGraphicsMemory);
    transfer.Align();
    transfer.Align();
    TRANSFER(cloudProjectId);
    TRANSFER(projectName);
    TRANSFER(organizationId);
    TRANSFER(cloudEnabled);
}
