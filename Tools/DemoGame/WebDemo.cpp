/*
 * Builds the web test games' share of the demo: a probe script asset, the managers it relies on
 * and a scene that holds it. SetWebGame, SetServicesGame and SetCrashGame only store the choice in
 * namespace globals, which the later functions read, so they come first. AddProbeScript then
 * creates the script under the chosen name. AddWebManagers and WriteWebLevel0 both dereference
 * that script, so neither can run before it. An empty base URL means that its game was not chosen.
 */
#include "WebDemo.h"
#include "DemoKit.h"

#include "GameManagers/Loading/PreloadData.h"
#include "GameManagers/PlayerSettings.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Web/Ads/QorvaAdsSettings.h"
#include "Web/Analytics/QorvaAnalyticsManager.h"
#include "Web/Cloud/CloudWebServicesManager.h"
#include "Web/Connect/QorvaConnectSettings.h"

namespace demoweb
{
namespace
{
// The probe's file name and local id are used when the script is listed and again when the scene
// refers to it, so both places must agree with where AddProbeScript puts it.
const char* const kProbeManagerAssets = "globalgamemanagers.assets";
const int64_t kProbeScriptLocalID = 930;

const char* const kServicesProjectId = "qorva-services-demo";
const char* const kCrashProjectId = "qorva-crash-demo";
const int64_t kCloudServicesManagerLocalID = 21;  // manager slot 20
const int64_t kConnectSettingsLocalID = 23;       // manager slot 22
const int64_t kAdsSettingsLocalID = 18;           // manager slot 17
const int64_t kAnalyticsManagerLocalID = 22;      // manager slot 21

bool gWebGame = false;
const char* gProbeName = "DemoWebProbe";
std::string gServicesBase;
std::string gCrashBase;
// Null until AddProbeScript runs; shared by the manager list and the scene.
MonoScript* gProbeScript = nullptr;

using demokit::SpinnerFields;

using demokit::MakeObject;
}  // namespace

void SetWebGame(bool web) { gWebGame = web; }

// The base URL doubles as the switch: an empty one leaves the crash settings out and gives the
// scene's object another name.
void SetCrashGame(const std::string& baseUrl)
{
    gWebGame = true;
    gProbeName = "DemoCrashProbe";
    gCrashBase = baseUrl;
}

void SetServicesGame(const std::string& baseUrl)
{
    gWebGame = true;
    gProbeName = "DemoServicesProbe";
    gServicesBase = baseUrl;
}
bool IsWebGame() { return gWebGame; }

void AddProbeScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gProbeScript = demokit::AddManagerScript(gProbeName, kProbeScriptLocalID, preload, managerAssets);
}

// Lists the probe for each web game, then adds managers according to which base URL is set. With
// both empty, only the script entry is added.
void AddWebManagers(MonoManager& mono, PlayerSettings& player, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gProbeScript, kProbeManagerAssets, kProbeScriptLocalID);
    // Crash reporting needs the connect settings alone; the cloud, ads and analytics managers
    // below belong to the services game.
    if (!gCrashBase.empty())
    {
        player.cloudProjectId = kCrashProjectId;
        QorvaConnectSettings* connect = NewObject<QorvaConnectSettings>();
        connect->Reset();
        connect->SetEnabled(true);
        connect->GetCrashReportingSettings().m_Enabled = true;
        connect->GetCrashReportingSettings().m_EventUrl = (gCrashBase + "/crash").c_str();
        managers.Add(*connect, kConnectSettingsLocalID);
    }
    if (gServicesBase.empty())
        return;
    player.cloudProjectId = kServicesProjectId;
    CloudWebServicesManager* cloud = NewObject<CloudWebServicesManager>();
    QorvaConnectSettings* connect = NewObject<QorvaConnectSettings>();
    connect->Reset();
    connect->SetEnabled(true);
    connect->SetTestMode(true);
    connect->SetTestConfigUrl((gServicesBase + "/config").c_str());
    connect->SetTestEventUrl((gServicesBase + "/events").c_str());
    connect->GetAnalyticsSettings().m_Enabled = true;
    managers.Add(*cloud, kCloudServicesManagerLocalID);
    managers.Add(*connect, kConnectSettingsLocalID);
    // The ads settings the probe logs: every stored field away from its default but the iOS bit.
    QorvaAdsSettings* ads = NewObject<QorvaAdsSettings>();
    ads->Reset();
    ads->Values() = {true, false, true, 0xFFFFF7FFu, "1234567", "7654321"};
    managers.Add(*ads, kAdsSettingsLocalID);
    // The manager behind the probe's analytics handler (and the scene-load events).
    QorvaAnalyticsManager* analytics = NewObject<QorvaAnalyticsManager>();
    analytics->Reset();
    managers.Add(*analytics, kAnalyticsManagerLocalID);
}

bool WriteWebLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                    int captureFramerate)
{
    Transform* viewTransform = nullptr;
    GameObject* view = MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, -10.0f));
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    GameObject::AddComponentInternal(*view, camera);
    MonoBehaviour* spinner = demokit::AddBehaviour(*view, spinnerScript);

    Transform* probeTransform = nullptr;
    // The crash base is tested first, then the services base. With neither set, the object is the
    // plain "Web Probe".
    GameObject* probeObject = MakeObject(!gCrashBase.empty() ? "Crash Probe" : gServicesBase.empty() ? "Web Probe" : "Services Probe", probeTransform);
    MonoBehaviour* probe = demokit::AddBehaviour(*probeObject, *gProbeScript);

    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    // Both scripts are stored in other files, so the scene names them by file and local id before
    // it adds the behaviours that use them.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gProbeScript->GetInstanceID(), kProbeManagerAssets, kProbeScriptLocalID);
    // The order here matches the local ids 1 to 9 in the Add calls below: the view is 1, the
    // spinner 4, the probe 7. A new object has to take the same place in both.
    Object* const objects[] = {view, viewTransform, camera, spinner, probeObject, probeTransform, probe, renderSettings, lightmapSettings};
    demokit::DeclareObjects(file, objects, 1);
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    file.Add(*view, 1);
    file.Add(*viewTransform, 2);
    file.Add(*camera, 3);
    // A failure here or at the probe returns before WriteFile, so this function leaves no partial
    // level0 behind.
    if (!demokit::AddScriptBehaviour(file, *spinner, 4, spinnerScript, "DemoSpinner", &fields))
        return false;
    file.Add(*probeObject, 5);
    file.Add(*probeTransform, 6);
    if (!demokit::AddScriptBehaviour(file, *probe, 7, *gProbeScript, gProbeName))
        return false;
    file.Add(*renderSettings, 8);
    file.Add(*lightmapSettings, 9);
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoweb
