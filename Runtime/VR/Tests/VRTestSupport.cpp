/*
 * Stands in for a VR runtime in tests: plain functions serve as the device's callbacks and answer
 * from one shared behaviour record, and those that stand for actions write into one log.
 * MakeFakeVRDescriptor resets both, so a test adjusts FakeVR() after that call and before
 * initialisation, when Initialize copies the settings into the device record. Focus, quitting,
 * presence and nodes are read at each call and can change later. The remaining classes route
 * graphics events to the active device and install build settings or a command line for a scope.
 */
#include "VRTestSupport.h"

#include "Foundation/CommandLine/CommandLine.h"
#include "GameManagers/BuildSettings.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include "Foundation/Threads/Thread.h"

#include <cstring>
#include <mutex>

namespace
{
std::mutex gLogMutex;
std::vector<std::string> gLog;
bool gRenderOffMain = true;
FakeVRBehaviour gBehaviour;

void Log(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog.push_back(line);
}

void OnEvent(int event, unsigned data) { Log("onEvent " + std::to_string(event) + " " + std::to_string(data)); }
void OnRenderEvent(int event, unsigned data)
{
    {
        // One event on the main thread makes the flag false until ClearFakeVRLog. The lock ends
        // with this block because Log takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lock(gLogMutex);
        gRenderOffMain = gRenderOffMain && Thread::GetCurrentThreadID() != Thread::mainThreadId;
    }
    Log("onRenderEvent " + std::to_string(event) + " " + std::to_string(data));
}
bool GetNode(int index, VRNodeRecord* out)
{
    // With two nodes, indices 0 and 1 succeed; index 2 returns false and leaves the output
    // untouched.
    if (index < 0 || index >= int(gBehaviour.nodes.size()))
        return false;
    *out = gBehaviour.nodes[index];
    return true;
}
void RefreshDeviceInfo(VRDeviceRecord* record)
{
    Log("refreshDeviceInfo");
    std::strcpy(record->model, "Fake model");
}
// These queries write no log line, so polling them does not disturb the expected sequence of
// calls.
bool LacksFocus() { return gBehaviour.lacksFocus; }
bool ShouldQuit() { return gBehaviour.shouldQuit; }
void IdleWhilePaused() { Log("idleWhilePaused"); }
// One triangle of three x, y pairs. Static storage keeps the pointers handed out by
// GetOcclusionMesh valid after it returns.
const float kMeshVertices[] = {0, 0, 1, 0, 0, 1};
const int kMeshIndices[] = {0, 1, 2};
bool GetOcclusionMesh(int eye, const float** vertices, const int** indices, int* count)
{
    Log("getOcclusionMesh " + std::to_string(eye));
    *vertices = kMeshVertices;
    *indices = kMeshIndices;
    *count = 3;
    return true;
}
void BeforeOcclusionMesh(int eye) { Log("beforeOcclusionMesh " + std::to_string(eye)); }

bool Initialize(VRDeviceRecord* record)
{
    Log("initialize");
    // A refused start is still logged, but leaves the record as the caller passed it.
    if (!gBehaviour.initializeSucceeds)
        return false;
    record->onEvent = OnEvent;
    record->onRenderEvent = OnRenderEvent;
    record->refreshDeviceInfo = RefreshDeviceInfo;
    record->frameSyncMode = gBehaviour.frameSyncMode;
    record->controlsPresentation = gBehaviour.controlsPresentation ? 1 : 0;
    record->eyeTextureCount = gBehaviour.eyeTextureCount;
    record->eyeTextureLayouts = gBehaviour.eyeTextureLayouts;
    record->eyeTextureWidth = gBehaviour.eyeWidth;
    record->eyeTextureHeight = gBehaviour.eyeHeight;
    record->shouldQuit = ShouldQuit;
    // Optional entry points stay as they were unless asked for, so tests can also cover a device
    // that lacks them.
    if (gBehaviour.withFocusQuery)
        record->lacksFocus = LacksFocus;
    if (gBehaviour.withIdle)
        record->idleWhilePaused = IdleWhilePaused;
    if (gBehaviour.withNodes)
    {
        record->hasTrackedNodes = 1;
        record->getNode = GetNode;
    }
    if (gBehaviour.withOcclusionMesh)
    {
        record->getOcclusionMesh = GetOcclusionMesh;
        record->beforeOcclusionMesh = BeforeOcclusionMesh;
    }
    return true;
}
bool IsPresent() { return gBehaviour.present; }
const void* AudioOutput() { return gBehaviour.audioOutput; }
const void* AudioInput() { return gBehaviour.audioInput; }
}  // namespace

std::vector<std::string> FakeVRLog()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gLog;
}

void ClearFakeVRLog()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog.clear();
    // Starts true, so it also reads true when no render event has run at all.
    gRenderOffMain = true;
}

bool FakeVRRenderEventsOffMainThread()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gRenderOffMain;
}
FakeVRBehaviour& FakeVR() { return gBehaviour; }

VRDeviceDescriptor MakeFakeVRDescriptor(const char* name)
{
    gBehaviour = FakeVRBehaviour();
    ClearFakeVRLog();
    VRDeviceDescriptor d;
    // Entry points not set below, such as the graphics adapter query, stay null; the zeroed last
    // byte also terminates a name cut at 63 characters.
    std::memset(&d, 0, sizeof(d));
    std::strncpy(d.name, name, 63);
    d.headMounted = 1;
    d.initialize = Initialize;
    d.isPresent = IsPresent;
    d.getAudioOutputId = AudioOutput;
    d.getAudioInputId = AudioInput;
    return d;
}

void VREventRecordingDevice::IssueVREvent(int eventId, int data)
{
    RecordingGfxDevice::IssueVREvent(eventId, data);
    GfxDevice::IssueVREvent(eventId, data);
}

uint32_t VREventRecordingDevice::InsertCPUFence()
{
    RecordingGfxDevice::InsertCPUFence();
    // Fences come from this counter, giving 1, then 2; the recorder's own result is dropped.
    return m_NextFence++;
}

void VREventRecordingDevice::WaitOnCPUFence(uint32_t fence)
{
    RecordText("WaitOnCPUFence " + std::to_string(fence));
}

ScopedBuildSettings::ScopedBuildSettings(std::initializer_list<const char*> enabledDevices)
{
    BuildSettings* settings = NewObject<BuildSettings>();
    for (const char* name : enabledDevices)
        settings->enabledVRDevices.push_back(QorvaStr(name));
    SetManagerInContext(kBuildSettings, settings);
}

ScopedBuildSettings::~ScopedBuildSettings()
{
    // Taken out of the context before destruction, so no lookup can return the destroyed object.
    Object* settings = GetManagerFromContext(kBuildSettings);
    SetManagerInContext(kBuildSettings, nullptr);
    DestroySingleObject(settings);
}

ScopedCommandLine::ScopedCommandLine(std::initializer_list<const char*> arguments)
{
    m_Texts.push_back("");
    m_Texts.push_back("vr_tests");
    for (const char* argument : arguments)
        m_Texts.push_back(argument);
    // Pointers are taken only once m_Texts is complete: a later push_back could move the strings
    // and leave them dangling.
    for (const std::string& text : m_Texts)
        m_Argv.push_back(text.c_str());
    SetupARGV(int(m_Argv.size()), m_Argv.data());
}

ScopedCommandLine::~ScopedCommandLine()
{
    // Static, because this list has to outlast the object, unlike m_Argv.
    static const char* const kEmpty[] = {"", "vr_tests"};
    SetupARGV(2, const_cast<const char**>(kEmpty));
}
