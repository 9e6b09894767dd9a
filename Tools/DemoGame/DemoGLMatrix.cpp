/*
 * Keeps one game's switch and script in a single shared object, gGLMatrixGame, and writes the
 * scene file that uses them. The setters and script functions only forward to that object.
 * WriteGLMatrixLevel0 dereferences its script pointer, so the script has to be set before the
 * level is written.
 */
#include "DemoGLMatrix.h"
#include "DemoKit.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"

namespace demoglmatrix
{
namespace
{
const int64_t kScriptLocalID = 19610;
demokit::ManagerScriptGame gGLMatrixGame{"DemoGLMatrix", kScriptLocalID};
}  // namespace

void SetGLMatrixGame(bool on) { gGLMatrixGame.on = on; }
bool IsGLMatrixGame() { return gGLMatrixGame.on; }
void AddScript(PreloadData& preload, DemoFileWriter& managerAssets) { gGLMatrixGame.AddScript(preload, managerAssets); }
void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers) { gGLMatrixGame.AddRuntimeScript(mono, managers); }

bool WriteGLMatrixLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID)
{
    demokit::Node view = demokit::MakeNode<Transform>("Main Camera", Vector3f(kCameraX, kCameraY, -10.0f));
    Camera* camera = demokit::AddOrthographicCamera(*view.gameObject, ColorRGBAf(0, 0, 0, 1), kCameraSize, 0.3f, 100.0f);
    MonoBehaviour* script = demokit::AddBehaviour(*view.gameObject, *gGLMatrixGame.script);

    demokit::Node shooter = demokit::MakeNode<Transform>("Shooter", Vector3f(0, 0, 0));
    MonoBehaviour* spinner = demokit::AddBehaviour(*shooter.gameObject, spinnerScript);

    DemoFileWriter file;
    // Both scripts live in other files, so each is declared by instance ID with its file and local
    // ID before any behaviour that refers to it is added.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(gGLMatrixGame.script->GetInstanceID(), "globalgamemanagers.assets", kScriptLocalID);
    if (!demokit::AddCameraScene(file, {view, shooter}, *camera, *script, 4, *spinner, 13, spinnerScript, kCaptureFramerate))
        return false;
    // The 4 has to match the ID given for this script in AddCameraScene above. WriteFile is
    // reached only when both steps succeed.
    if (!demokit::AddScriptBehaviour(file, *script, 4, *gGLMatrixGame.script, "DemoGLMatrix"))
        return false;
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoglmatrix
