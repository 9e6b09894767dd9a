/*
 * Checks PlayerSettings from registration and defaults through file round trips, repair of bad
 * values, aspect ratios, colour space and the effects of loading. FillNonDefaults and
 * ExpectSameSettings work as a pair: one sets fields, the other compares them after
 * WriteThenReadObject has taken them through a file. LegacyPlayerSettings goes through the same
 * helper with a shorter layout, so its fields have to be matched by name. Several tests change
 * process-wide state, such as the sRGB flag, the linear query, the cursor setter and the trace
 * modes, and set it again before they end.
 */
#include "GameManagers/PlayerSettings.h"
#include "SettingsTestSupport.h"

#include "Foundation/Log/Log.h"
#include "Math/ColorUtility.h"

#include <gtest/gtest.h>

namespace
{
// Owns one PlayerSettings for the length of a scope, so the object is destroyed even when a fatal
// assertion returns early. Keep each holder in one place: a copy would hold the same pointer and
// destroy it a second time.
struct SettingsObject
{
    PlayerSettings* settings = NewObject<PlayerSettings>();
    ~SettingsObject() { DestroySingleObject(settings); }
    PlayerSettings* operator->() { return settings; }
};

// An older layout of the settings: a few fields, one under its former name.
struct LegacyPlayerSettings
{
    // Stores the data under the real class's name although the C++ type is a different one.
    static const char* GetTypeString() { return "PlayerSettings"; }
    QorvaStr companyName = "Old Company";
    // False on purpose: submitAnalytics starts as true, so a false after reading can only have
    // come from the file.
    bool enableHWStatistics = false;
    int macFullscreenMode = 0;
    // 7 and 5 lie above the highest values CheckConsistency lets through (3 and 1), and the trace
    // list below is four entries short, so the repair has work on all three fields.
    int m_RenderingPath = 7;
    int m_ActiveColorSpace = 5;
    std::vector<int> m_StackTraceTypes{2, 0};
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(companyName);
        TRANSFER(enableHWStatistics);
        // A bool has just been transferred; the padding brings the ints that follow back to an
        // aligned offset.
        transfer.Align();
        TRANSFER(macFullscreenMode);
        TRANSFER(m_RenderingPath);
        TRANSFER(m_ActiveColorSpace);
        TRANSFER(m_StackTraceTypes);
    }
};

// A field lost on the way through a file would show its constructor default in the object read
// back, for example a width of 1024 instead of 1920. A new setting is covered by the round trip
// only with a line here and another in ExpectSameSettings.
void FillNonDefaults(PlayerSettings& s)
{
    // Four different words, so exchanged words or unswapped bytes in the big-endian case cannot
    // compare equal.
    s.productGUID = QorvaGUID(1, 2, 3, 0xdeadbeef);
    s.companyName = "Acme Games";
    s.productName = "Rocket";
    s.cursorHotspot = Vector2f{3.5f, 7.25f};
    s.defaultScreenWidth = 1920;
    s.defaultScreenHeight = 1080;
    s.m_RenderingPath = 3;
    s.m_ActiveColorSpace = 1;
    // Six entries is the length CheckConsistency pads or cuts to, so this list is already
    // complete.
    s.m_StackTraceTypes = {0, 1, 2, 2, 1, 0};
    s.displayResolutionDialog = 2;
    s.runInBackground = true;
    s.submitAnalytics = false;
    s.forceSingleInstance = true;
    s.macFullscreenMode = 0;  // stored as 1 as soon as it has been transferred
    s.d3d11FullscreenMode = 0;
    // Uses the top bits of the unsigned range; a reader that kept fewer than 32 bits would return
    // another number.
    s.xboxSpeechDB = 0xfffffff0u;
    // The flags start as true, so only cleared ones can show that the array was really stored.
    s.m_AspectRatios[PlayerSettings::kAspect5by4] = false;
    s.m_AspectRatios[PlayerSettings::kAspectOthers] = false;
    s.bundleIdentifier = "com.acme.rocket";
    s.bundleVersion = "2.4.1";
    s.cloudProjectId = "cloud-1";
    s.organizationId = "org";
    s.cloudEnabled = true;
}

// Uses EXPECT throughout, so one run reports every field that differs. Exact float comparison
// works for the hotspot because 3.5 and 7.25 have exact binary forms.
void ExpectSameSettings(const PlayerSettings& a, const PlayerSettings& b)
{
    EXPECT_EQ(a.productGUID, b.productGUID);
    EXPECT_EQ(a.companyName, b.companyName);
    EXPECT_EQ(a.productName, b.productName);
    EXPECT_EQ(a.cursorHotspot.x, b.cursorHotspot.x);
    EXPECT_EQ(a.cursorHotspot.y, b.cursorHotspot.y);
    EXPECT_EQ(a.defaultScreenWidth, b.defaultScreenWidth);
    EXPECT_EQ(a.defaultScreenHeight, b.defaultScreenHeight);
    EXPECT_EQ(a.m_RenderingPath, b.m_RenderingPath);
    EXPECT_EQ(a.m_ActiveColorSpace, b.m_ActiveColorSpace);
    EXPECT_EQ(a.m_StackTraceTypes, b.m_StackTraceTypes);
    EXPECT_EQ(a.displayResolutionDialog, b.displayResolutionDialog);
    EXPECT_EQ(a.runInBackground, b.runInBackground);
    EXPECT_EQ(a.submitAnalytics, b.submitAnalytics);
    EXPECT_EQ(a.forceSingleInstance, b.forceSingleInstance);
    EXPECT_EQ(a.d3d11FullscreenMode, b.d3d11FullscreenMode);
    EXPECT_EQ(a.xboxSpeechDB, b.xboxSpeechDB);
    for (int i = 0; i < PlayerSettings::kAspectRatioCount; ++i)
        EXPECT_EQ(a.m_AspectRatios[i], b.m_AspectRatios[i]) << i;
    EXPECT_EQ(a.bundleIdentifier, b.bundleIdentifier);
    EXPECT_EQ(a.bundleVersion, b.bundleVersion);
    EXPECT_EQ(a.cloudProjectId, b.cloudProjectId);
    EXPECT_EQ(a.organizationId, b.organizationId);
    EXPECT_EQ(a.cloudEnabled, b.cloudEnabled);
}
}

TEST(PlayerSettings, RegisteredAsPersistentClass129)
{
    // The id is written as a number because the round-trip tests below store objects under 129; a
    // renumbered class has to fail here.
    EXPECT_STREQ("PlayerSettings", Object::ClassIDToString(129));
    EXPECT_TRUE(Object::IsDerivedFromClassID(129, Object::StringToClassID("GlobalGameManager")));
    EXPECT_STREQ("PlayerSettings", GetManagerContextSlotClassName(kPlayerSettings));
    SettingsObject s;
    EXPECT_EQ(129, s->GetClassID());
}

TEST(PlayerSettings, DefaultsAfterConstruction)
{
    SettingsObject s;
    EXPECT_EQ(1024, s->defaultScreenWidth);
    EXPECT_EQ(768, s->defaultScreenHeight);
    EXPECT_EQ(60, s->accelerometerFrequency);
    // Six entries of 1, the same value CheckConsistency and Reset append to a list that is too
    // short.
    EXPECT_EQ(std::vector<int>(6, 1), s->m_StackTraceTypes);
    EXPECT_EQ(-1, s->iosShowActivityIndicatorOnLoading);
    EXPECT_TRUE(s->defaultIsFullScreen);
    EXPECT_TRUE(s->submitAnalytics);
    EXPECT_EQ(2, s->macFullscreenMode);
    EXPECT_EQ("com.Company.ProductName", s->bundleIdentifier);
    EXPECT_EQ("1.0", s->bundleVersion);
    EXPECT_FALSE(s->productGUID.IsValid());
    for (bool flag : s->m_AspectRatios)
        EXPECT_TRUE(flag);
}

// Written with the file writer, read back by the same-layout streamed reader and, from a file
// without matching tree, by the by-name reader; both byte orders.
TEST(PlayerSettings, RoundTripThroughSerializedFiles)
{
    struct Case
    {
        bool bigEndian;
        bool typeTrees;
    } cases[] = {{false, true}, {false, false}, {true, true}};
    // Each round builds both objects anew, so a value read in one case cannot hide a failed read
    // in the next.
    for (const Case& c : cases)
    {
        SettingsObject written;
        FillNonDefaults(*written.settings);
        SettingsObject read;
        SerializedFileWriteOptions options;
        options.bigEndian = c.bigEndian;
        options.typeTrees = c.typeTrees;
        WriteThenReadObject(*written.settings, 129, *read.settings, options);
        // Stays active to the end of the round and labels failures raised inside
        // ExpectSameSettings. It names the byte order only, so the two little-endian cases carry
        // the same label.
        SCOPED_TRACE(c.bigEndian ? "big-endian" : "little-endian");
        ExpectSameSettings(*written.settings, *read.settings);
        // Both sides hold 1 although FillNonDefaults set 0: writing already changes the source
        // object. The field is therefore checked here and left out of ExpectSameSettings.
        EXPECT_EQ(1, read->macFullscreenMode);
        EXPECT_EQ(1, written->macFullscreenMode);
    }
}

TEST(PlayerSettings, LegacyLayoutReadsByNameWithFormerNamesAndIsRepaired)
{
    LegacyPlayerSettings legacy;
    SettingsObject read;
    SerializedFileWriteOptions options;
    // True means that the read went through the stored type tree, which is what makes the match by
    // name possible.
    EXPECT_TRUE(WriteThenReadObject(legacy, 129, *read.settings, options));
    EXPECT_EQ("Old Company", read->companyName);
    EXPECT_FALSE(read->submitAnalytics);  // from "enableHWStatistics"
    EXPECT_EQ(1, read->macFullscreenMode);
    EXPECT_EQ(1024, read->defaultScreenWidth);  // absent: the default stays
    read->CheckConsistency();
    EXPECT_EQ(3, read->m_RenderingPath);
    EXPECT_EQ(1, read->m_ActiveColorSpace);
    EXPECT_EQ((std::vector<int>{2, 0, 1, 1, 1, 1}), read->m_StackTraceTypes);
}

// Holds the path to 0..3, the colour space to 0..1 and the trace list to six entries. In the first
// row -3 becomes 0 and {2, 0} gains four 1s; in the second 7 becomes 3, 5 becomes 1 and the last
// two of eight entries go; in the third -1 becomes 0 and the empty list is filled with 1s.
TEST(PlayerSettings, CheckConsistencyClampsAndResizes)
{
    struct Case
    {
        int renderingPath, colorSpace;
        std::vector<int> traces;
        int expectedPath, expectedSpace;
        std::vector<int> expectedTraces;
    } cases[] = {
        {-3, 0, {2, 0}, 0, 0, {2, 0, 1, 1, 1, 1}},
        {7, 5, {0, 1, 2, 0, 1, 2, 0, 1}, 3, 1, {0, 1, 2, 0, 1, 2}},
        {2, -1, {}, 2, 0, {1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SettingsObject s;
        s->m_RenderingPath = c.renderingPath;
        s->m_ActiveColorSpace = c.colorSpace;
        s->m_StackTraceTypes = c.traces;
        s->CheckConsistency();
        EXPECT_EQ(c.expectedPath, s->m_RenderingPath);
        EXPECT_EQ(c.expectedSpace, s->m_ActiveColorSpace);
        EXPECT_EQ(c.expectedTraces, s->m_StackTraceTypes);
    }
}

// Reset does not give the same state as a new object. Names, GUID, aspect flags and the cloud
// project id survive, while the screen size, analytics and cloud switch return to their defaults.
TEST(PlayerSettings, ResetKeepsIdentityAndExistingTraceModes)
{
    SettingsObject s;
    FillNonDefaults(*s.settings);
    // A short list shows both halves of the rule: the entries present are kept and only the
    // missing four are added.
    s->m_StackTraceTypes = {2, 0};
    s->Reset();
    EXPECT_EQ("Acme Games", s->companyName);
    EXPECT_EQ(QorvaGUID(1, 2, 3, 0xdeadbeef), s->productGUID);
    EXPECT_FALSE(s->m_AspectRatios[PlayerSettings::kAspectOthers]);
    EXPECT_EQ(1024, s->defaultScreenWidth);
    EXPECT_TRUE(s->submitAnalytics);
    EXPECT_FALSE(s->cloudEnabled);
    EXPECT_EQ("cloud-1", s->cloudProjectId);
    EXPECT_EQ((std::vector<int>{2, 0, 1, 1, 1, 1}), s->m_StackTraceTypes);
}

// The "others" flag takes only ratios that match none of the four named ones. 1024x768 is 4:3, so
// it is refused while that flag is off, whereas 1000x500 gives 2.0 and passes. A width of 0 gives
// the ratio 0, which also counts as "others".
TEST(PlayerSettings, AspectRatioTable)
{
    struct Case
    {
        bool others, r4by3, r5by4, r16by10, r16by9;
        int width, height;
        bool expected;
    } cases[] = {
        {true, false, false, false, false, 1024, 768, false},
        {true, false, false, false, false, 1000, 500, true},
        {true, false, false, false, false, 0, 600, true},
        {false, true, true, true, true, 0, 600, false},
        {false, false, false, false, false, 1920, 1080, false},
        {false, false, false, false, false, 1000, 500, false},
        {false, false, false, false, true, 1920, 1080, true},
        {false, false, false, true, false, 1920, 1200, true},
        {false, false, true, false, false, 1280, 1024, true},
        // 1.29 lies within 0.05 of both 4:3 and 5:4: either flag accepts it.
        {false, true, false, false, false, 1290, 1000, true},
        {false, false, true, false, false, 1290, 1000, true},
    };
    for (const Case& c : cases)
    {
        SettingsObject s;
        // A new object has every flag set, so all five must be written; one left out would accept
        // sizes the row expects to be refused.
        s->m_AspectRatios[PlayerSettings::kAspectOthers] = c.others;
        s->m_AspectRatios[PlayerSettings::kAspect4by3] = c.r4by3;
        s->m_AspectRatios[PlayerSettings::kAspect5by4] = c.r5by4;
        s->m_AspectRatios[PlayerSettings::kAspect16by10] = c.r16by10;
        s->m_AspectRatios[PlayerSettings::kAspect16by9] = c.r16by9;
        EXPECT_EQ(c.expected, s->IsSupportedAspectRatio(c.width, c.height)) << c.width << "x" << c.height;
    }
}

TEST(PlayerSettings, ColorSpaceFollowsDeviceSupport)
{
    SettingsObject s;
    s->m_ActiveColorSpace = 1;
    SetGraphicsSupportsSRGB(false);
    EXPECT_EQ(0, s->GetValidatedColorSpace());
    // Validation computes a result and leaves the stored choice alone, so support that appears
    // later brings linear back without setting the field again.
    EXPECT_EQ(1, s->m_ActiveColorSpace);
    SetGraphicsSupportsSRGB(true);
    EXPECT_EQ(1, s->GetValidatedColorSpace());
    SetGraphicsSupportsSRGB(false);
}

// The player installs only the graphics layer's linear-rendering query; the validated colour space
// (and so the engine's active colour space, which asks the player settings for it) follows that
// query without anyone setting the flag.
TEST(PlayerSettings, ColorSpaceFollowsTheGraphicsLayersLinearQuery)
{
    SettingsObject s;
    s->m_ActiveColorSpace = 1;
    SetGraphicsSupportsSRGB(false);
    // Static storage lets the lambda read the flag without a capture.
    static bool linear = false;
    SetLinearRenderingSupportQuery([] { return linear; });
    EXPECT_EQ(0, s->GetValidatedColorSpace());
    linear = true;
    EXPECT_EQ(1, s->GetValidatedColorSpace());
    // Support only permits linear rendering; a stored 0 stays 0 even when the query answers true.
    s->m_ActiveColorSpace = 0;
    EXPECT_EQ(0, s->GetValidatedColorSpace());
    SetLinearRenderingSupportQuery(nullptr);
}

namespace
{
int gCursorCalls = 0;
// Starts as a non-null marker that is never dereferenced, so the later check for null proves that
// the setter was called with null.
Object* gCursorTexture = reinterpret_cast<Object*>(1);
Vector2f gCursorHotspot;
void RecordCursor(Object* texture, const Vector2f& hotspot)
{
    ++gCursorCalls;
    gCursorTexture = texture;
    gCursorHotspot = hotspot;
}
}

TEST(PlayerSettings, AwakeAppliesTraceModesAndCursorOnlyWithDevice)
{
    SetDefaultCursorSetter(&RecordCursor);
    SettingsObject s;
    s->cursorHotspot = Vector2f{4.0f, 5.0f};
    // The index is the log type and the value its mode: 2 comes back as full and 0 as none.
    s->m_StackTraceTypes = {2, 0, 2, 0, 2, 1};
    gCursorCalls = 0;
    SetGraphicsDeviceExists(true);
    // A threaded load applies the trace modes but leaves the cursor alone, even though a device
    // exists.
    s->AwakeFromLoad(kDidLoadThreaded);
    EXPECT_EQ(0, gCursorCalls);
    EXPECT_EQ(kStackTraceLogFull, GetStackTraceLogType(0));
    EXPECT_EQ(kStackTraceLogNone, GetStackTraceLogType(1));
    EXPECT_EQ(kStackTraceLogFull, GetStackTraceLogType(2));
    s->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, gCursorCalls);
    EXPECT_EQ(nullptr, gCursorTexture);  // null reference: the system arrow, hotspot ignored
    EXPECT_EQ(0.0f, gCursorHotspot.x);
    SetGraphicsDeviceExists(false);
    s->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1, gCursorCalls);
    SetDefaultCursorSetter(NULL);
    // The modes belong to the process and outlive the settings object, so they must not leak into
    // later tests.
    SetAllStackTraceLogTypes(kStackTraceLogScriptOnly);
}
