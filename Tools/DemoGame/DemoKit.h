#pragma once
// The kit the test games' writers share: scene nodes and their ids, script assets and behaviours,
// scene settings, the spinner (every game's frame clock), the assets of "globalgamemanagers.assets"
// their scenes refer to, and the text of GL core shaders.
#include "DemoFileWriter.h"

#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Serialization/TransferBase.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class Camera;
struct ColorRGBAf;
class LightmapSettings;
class Material;
class Mesh;
class MeshRenderer;
class MonoBehaviour;
class MonoManager;
class MonoScript;
class PreloadData;
class RenderSettings;
class Shader;

struct LightProbeTetrahedralization;

class ScriptMapper;

namespace demokit
{
// A game object with its transform.
struct Node
{
    GameObject* gameObject;
    Transform* transform;
};

// An active game object named `name` with a transform of class T (Transform or a subclass) at
// `position`.
template<class T = Transform>
Node MakeNode(const char* name, const Vector3f& position)
{
    Node node;
    node.gameObject = NewObject<GameObject>();
    node.gameObject->SetName(name);
    node.gameObject->SetActiveBitInternal(true);
    node.transform = NewObject<T>();
    GameObject::AddComponentInternal(*node.gameObject, node.transform);
    node.transform->SetLocalPosition(position);
    return node;
}

// An active game object named `name` with a new transform, at the origin.
GameObject* MakeObject(const char* name, Transform*& transform);

// Declares, then adds, each node's game object and transform at `first` and `first + 1`, the next
// node's `step` ids on.
template<class Nodes>
void DeclareNodes(DemoFileWriter& file, const Nodes& nodes, int64_t first = 1, int64_t step = 10)
{
    for (const Node& node : nodes)
    {
        file.DeclareLocalObject(node.gameObject->GetInstanceID(), first);
        file.DeclareLocalObject(node.transform->GetInstanceID(), first + 1);
        first += step;
    }
}
template<class Nodes>
void AddNodes(DemoFileWriter& file, const Nodes& nodes, int64_t first = 1, int64_t step = 10)
{
    for (const Node& node : nodes)
    {
        file.Add(*node.gameObject, first);
        file.Add(*node.transform, first + 1);
        first += step;
    }
}

// Declares the objects at consecutive ids from `first`; the id after the last.
template<class Objects>
int64_t DeclareObjects(DemoFileWriter& file, const Objects& objects, int64_t first)
{
    for (const Object* object : objects)
        file.DeclareLocalObject(object->GetInstanceID(), first++);
    return first;
}

// Declares `count` objects as assets of `assetsFile` at consecutive local ids from `firstLocalID`.
template<class T>
void DeclareExternalObjects(DemoFileWriter& file, T* const* objects, int count, const char* assetsFile, int64_t firstLocalID)
{
    for (int i = 0; i < count; ++i)
        file.DeclareExternalObject(objects[i]->GetInstanceID(), assetsFile, firstLocalID + i);
}

// The next script type of the file (its index into `type`), of the class `className` for `script`,
// which the file declared; false when it cannot be added.
bool AddScriptType(DemoFileWriter& file, MonoScript& script, const char* className, int16_t& type);
// The same for `count` scripts of the classes `classNames`, one after another into `types`.
bool AddScriptTypes(DemoFileWriter& file, MonoScript* const* scripts, const char* const* classNames, int count, int16_t* types);
// A script component of `behaviour` (a behaviour of `script`, which the file declared) at `localID`,
// of a new script type of the class `className`, its serialized fields streamed by `fields` when
// given; false when the script type cannot be added.
bool AddScriptBehaviour(DemoFileWriter& file, MonoBehaviour& behaviour, int64_t localID, MonoScript& script, const char* className);
template<class Fields>
bool AddScriptBehaviour(DemoFileWriter& file, MonoBehaviour& behaviour, int64_t localID, MonoScript& script, const char* className,
                        Fields* fields)
{
    int16_t type = 0;
    if (!AddScriptType(file, script, className, type))
        return false;
    file.AddScriptComponent(behaviour, localID, type, fields);
    return true;
}

// The objects of a file in the order they are written: each at its local id (those added without
// one at the id after the one before, the first at `firstLocalID`), streamed as its own class, or a
// behaviour that the caller writes as a script component. All are declared before the first is
// written, so that they may refer to each other.
class LevelObjects
{
public:
    // An object and its local id.
    struct At
    {
        template<class T>
        At(T* object, int64_t localID)
            : object(object), localID(localID), write([object](DemoFileWriter& file, int64_t id) { file.Add(*object, id); })
        {
        }
        template<class T>
        At(T* object, int64_t localID, std::function<void(DemoFileWriter&, int64_t)> write)
            : object(object), localID(localID), write(std::move(write))
        {
        }
        Object* object;
        int64_t localID;
        std::function<void(DemoFileWriter&, int64_t)> write;
    };

    explicit LevelObjects(int64_t firstLocalID = 1) : m_NextLocalID(firstLocalID) {}

    // Objects streamed as their own classes, at the next ids.
    template<class... T>
    void Add(T*... objects)
    {
        (Add({objects, m_NextLocalID}), ...);
    }
    // Objects streamed as their own classes, at the ids given.
    void Add(std::initializer_list<At> objects);
    // Each node's game object and transform at `first` and `first + 1`, the next node's `step` ids on.
    template<class Nodes>
    void AddNodes(const Nodes& nodes, int64_t first = 1, int64_t step = 10)
    {
        for (const Node& node : nodes)
        {
            Add({{node.gameObject, first}, {node.transform, first + 1}});
            first += step;
        }
    }
    // A behaviour at the next id, written as a script component of `scriptType` (a script type of the
    // file), its serialized fields streamed by `fields` when given.
    template<class Behaviour, class Fields>
    void AddScriptComponent(Behaviour* behaviour, int16_t scriptType, Fields* fields)
    {
        Add(At(behaviour, m_NextLocalID, [behaviour, scriptType, fields](DemoFileWriter& file, int64_t id) {
            file.AddScriptComponent(*behaviour, id, scriptType, fields);
        }));
    }
    template<class Behaviour>
    void AddScriptComponent(Behaviour* behaviour, int16_t scriptType)
    {
        Add(At(behaviour, m_NextLocalID, [behaviour, scriptType](DemoFileWriter& file, int64_t id) {
            file.AddScriptComponent(*behaviour, id, scriptType);
        }));
    }
    // A behaviour that the caller writes, at the next id or the one given.
    void AddBehaviour(MonoBehaviour* behaviour);
    void AddBehaviour(MonoBehaviour* behaviour, int64_t localID);
    // `go` (with its `transform`) drawn with `mesh` in `material`: the object gets a mesh filter and a
    // renderer of that one material, and the list the object, its transform, filter and renderer, the
    // mesh and the material. The renderer.
    MeshRenderer* AddMeshObject(GameObject* go, Transform* transform, Mesh* mesh, Material* material);
    // The id an object added next without one gets.
    int64_t NextLocalID() const { return m_NextLocalID; }
    // Declares every object at its id, then writes them in order: the n-th behaviour (from 0) by
    // `writeBehaviour(n, its id)`; false as soon as that returns false.
    bool Write(DemoFileWriter& file, const std::function<bool(int behaviour, int64_t localID)>& writeBehaviour = nullptr) const;

private:
    void Add(At&& object);

    std::vector<At> m_Objects;
    int64_t m_NextLocalID;
};

// The spinner's serialized fields: no turning, the capture frame rate.
struct SpinnerFields
{
    static const char* GetTypeString() { return "DemoSpinner"; }
    float degreesPerSecond = 0;
    int32_t captureFramerate = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(degreesPerSecond);
        TRANSFER(captureFramerate);
    }
};

// The assets of "globalgamemanagers.assets" the scenes refer to: the spinner script, the Standard and
// skybox shaders. The tool fills them in once it has made them.
struct ManagerAssets
{
    const char* file = nullptr;  // "globalgamemanagers.assets"
    MonoScript* spinnerScript = nullptr;
    int64_t spinnerLocalID = 0;
    Shader* standardShader = nullptr;
    int64_t standardLocalID = 0;
    Shader* skyboxShader = nullptr;
    int64_t skyboxLocalID = 0;
    int sceneCaptureFramerate = 0;  // the demo scene's, which most test games keep
};

// The one set of them the tool writes; empty until the managers' assets are made.
ManagerAssets& Shared();

// The script asset of the class `name` of the game's assembly ("Assembly-CSharp.dll").
MonoScript* NewScript(const char* name);
// The same, listed by the managers' PreloadData and written into their assets file at `localID`.
MonoScript* AddManagerScript(const char* name, int64_t localID, PreloadData& preload, DemoFileWriter& managerAssets);
// A shader asset named `name` of the text `text`, listed by the managers' PreloadData and written
// into their assets file at `localID`.
Shader* AddManagerShader(const char* name, const char* text, int64_t localID, PreloadData& preload, DemoFileWriter& managerAssets);
// The shaders a game ships, as a built game's registry names them: ListShippedShaders keeps the
// shaders written into `file` (named `fileName` in the data folder); RegisterShippedShaders then
// enters each one the registry does not hold yet under the name its text declares, and declares
// it in the managers' file. A name the registry already gives to another shader keeps that one.
void ListShippedShaders(const DemoFileWriter& file, const char* fileName);
void RegisterShippedShaders(ScriptMapper& mapper, DemoFileWriter& managers);

// A script the player's script manager lists as a runtime script, declared in the managers' file
// as object `localID` of `managerAssets`.
void ListRuntimeScript(MonoManager& mono, DemoFileWriter& managers, MonoScript& script, const char* managerAssets, int64_t localID);

// A test game whose one script is a manager asset (of "globalgamemanagers.assets" at `localID`):
// whether the game is being written, and its script once added.
struct ManagerScriptGame
{
    const char* scriptClass;
    int64_t localID;
    bool on = false;
    MonoScript* script = nullptr;

    void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
    {
        script = AddManagerScript(scriptClass, localID, preload, managerAssets);
    }
    void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
    {
        ListRuntimeScript(mono, managers, *script, "globalgamemanagers.assets", localID);
    }
};

// A level of a perspective camera at `cameraPosition` clearing to black and one root object named
// `rootName` holding the game's script (which builds the rest of the scene itself), written to
// `folder`/level0.
bool WriteScriptUnderCameraLevel0(const std::string& folder, const ManagerScriptGame& game, const char* rootName,
                                  const Vector3f& cameraPosition);

// A behaviour of `script` added to `gameObject`.
MonoBehaviour* AddBehaviour(GameObject& gameObject, MonoScript& script);

// A quad mesh named `name` of the rectangle (l, b) .. (r, t) at `z`, facing the camera (its normals
// -z), two triangles, with `uvSets` sets (0 to 2) of texture coordinates over the unit square.
Mesh* NewQuadMesh(const char* name, float l, float b, float r, float t, float z, int uvSets);

// An orthographic camera of half-height `size` on `gameObject`, clearing to `background`; its clip
// planes as a new camera has them, or those given.
Camera* AddOrthographicCamera(GameObject& gameObject, const ColorRGBAf& background, float size);
Camera* AddOrthographicCamera(GameObject& gameObject, const ColorRGBAf& background, float size, float nearClip, float farClip);

// A scene's render and lightmap settings, as a new scene has them.
struct SceneSettings
{
    RenderSettings* render;
    LightmapSettings* lightmap;
};
SceneSettings NewSceneSettings();

// The scene's spinner (the frame clock: it turns nothing and takes the screenshots) written at
// `localID` with the capture frame rate, its script type the next of the file; false when the
// spinner script was not declared.
bool AddSpinner(DemoFileWriter& file, MonoBehaviour& spinner, int64_t localID, MonoScript& spinnerScript, int captureFramerate);

// The frame of a scene of one camera: the nodes every ten ids from 1, the camera at 3, the game's
// script behaviour declared at `scriptLocalID` (the caller adds it, with its type), the spinner at
// `spinnerLocalID` and new scene settings at 101 and 102; false when the spinner script was not
// declared.
bool AddCameraScene(DemoFileWriter& file, const std::vector<Node>& nodes, Camera& camera, MonoBehaviour& script, int64_t scriptLocalID,
                    MonoBehaviour& spinner, int64_t spinnerLocalID, MonoScript& spinnerScript, int captureFramerate);

// A game object `name` with a transform and a behaviour of `script` (an asset of `managerAssets`
// at `scriptLocalID`, its type the file's next), written at firstLocalID .. + 2; false when the
// script type cannot be added.
bool AddScriptObject(DemoFileWriter& file, const char* name, MonoScript& script, const char* managerAssets, int64_t scriptLocalID,
                     int64_t firstLocalID);

// A scene of one object (`go` with its `transform`, made by the caller) holding a behaviour of
// `script` (an asset of `managerAssets` at `scriptLocalID`, of class `scriptClass`), and new scene
// settings, written to `path` at local ids 1 to 5; false when the script type cannot be added or
// the file cannot be written.
bool WriteOneScriptScene(const std::string& path, GameObject& go, Transform& transform, MonoScript& script, const char* managerAssets,
                         int64_t scriptLocalID, const char* scriptClass);

// A GL core shader's text. One "glcore " sub-program: "#version 330", then the GLSL (its own
// "#ifdef VERTEX" and "#ifdef FRAGMENT" parts), after its keywords line when there are any.
std::string GLCoreSubProgram(const std::string& glsl, const char* keywords = "");
// One pass: its state lines (name, tags, render state; none when empty), the vertex program with
// the given "glcore " sub-programs and the empty fragment program.
std::string GLCorePass(const std::string& state, const std::string& subPrograms);
// A shader's text: its name, its properties block (none when empty), one sub-shader with its tags
// line (none when empty) and its passes, the lines after it (dependencies; none when empty) and
// "Fallback Off".
std::string ShaderText(const char* name, const std::string& properties, const std::string& tags, const std::string& passes,
                       const std::string& after = "");
// A program's GLSL of a vertex and a fragment stage, each in its "#ifdef" block.
std::string StagesGLSL(const std::string& vertex, const std::string& fragment);

// The vertex stage of the tinted quads (particles, text, sheets): world position, the vertex colour
// as "tint" and the first UV as "uv"; the fragment stage follows it.
extern const char kTintedQuadVertexGLSL[];
// A shader of one pass drawing tinted quads in the transparent queue: `state` its render state
// lines, `fragment` its "#ifdef FRAGMENT" part (without "#endif").
std::string TintedQuadShaderText(const char* name, const std::string& properties, const std::string& state, const std::string& fragment);
// The four probes as one tetrahedron of `data` (its own neighbour on every face), whose matrix
// turns an offset from corner 3 into the weights of corners 0 to 2: their positions, then the cell.
void AddOneTetrahedron(LightProbeTetrahedralization& data, const float (&positions)[4][3]);
}  // namespace demokit
