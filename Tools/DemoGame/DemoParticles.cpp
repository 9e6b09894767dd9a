/*
 * Builds the demo's particle scenes as objects in memory and writes them as serialized scene data.
 * Small helpers make an object, system, renderer or camera from the values in the two settings
 * headers; the level writers join these into a scene, list references to the shared assets, and
 * hand everything to a DemoFileWriter. The two materials are file-wide state: AddParticleMaterial
 * creates them and the level writers refer to them, so it has to run first. For the effects game,
 * SetFxGame(true) has to come before that again, or the sheet material is not made. Seeds are
 * fixed and nothing plays on awake, so a test can model each run.
 */
#include "DemoParticles.h"
#include "DemoKit.h"

#include "DemoParticleFxSettings.h"
#include "DemoParticleSettings.h"

#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Math/Rotations.h"
#include "Meshes/Mesh.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Objects/Transform/Transform.h"
#include "Particles/ParticleSystem.h"
#include "Physics/BoxCollider.h"
#include "Physics/SphereCollider.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Particles/Rendering/ParticleSystemRenderer.h"
#include "Rendering/Camera.h"
#include "Rendering/Lighting/LightmapSettings.h"
#include "Rendering/Lighting/RenderSettings.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"
#include "Terrain/WindZone.h"

namespace demoparticles
{
namespace
{
void SetRange(MinMaxCurve& curve, const float range[2])
{
    curve.minMaxState = kMinMaxRandomConstants;
    // The keys hold the values themselves, so the scale has to be 1.
    curve.scalar = 1.0f;
    const KeyframeTpl<float> lo[2] = {KeyframeTpl<float>(0, range[0]), KeyframeTpl<float>(1, range[0])};
    const KeyframeTpl<float> hi[2] = {KeyframeTpl<float>(0, range[1]), KeyframeTpl<float>(1, range[1])};
    curve.minCurve.Assign(lo, lo + 2);
    curve.maxCurve.Assign(hi, hi + 2);
    // Comes after both curves are assigned, so that it works from the new keys.
    curve.Rebuild();
}

// The additive particle shader: world-space billboard vertices (the renderer's world matrix is
// the identity), the vertex colour and the falloff of DemoParticleSettings.h, added to what is
// drawn, no depth writes, no culling, in the transparent queue.
std::string ParticleShaderText(const char* name = "Particles/Additive", const char* fragment = kParticleFragmentGLSL)
{
    // Blend One One adds the colour as it is and takes no account of the output alpha, which is
    // why the fragments multiply by tint.a themselves. _TintColor is declared so that a material
    // can carry it; the cube source's material sets it.
    return demokit::TintedQuadShaderText(name, R"(Properties { _TintColor ("Tint", Color) = (1, 1, 1, 1) })", "ZWrite Off Cull Off\nBlend One One",
                                         fragment);
}

using demokit::SpinnerFields;

// The particle script's fields in the effects game, the same for every behaviour of the script (a
// file keeps one field layout per script type): "listenOnly" on a sub-emitter (it only logs the
// system's collisions); on the flipbook, the frame after which it changes the emission rate and
// the colour over lifetime through the module structs.
struct ParticleScriptFields
{
    // The same name as the one given to NewScript and AddScriptType for this script.
    static const char* GetTypeString() { return "DemoParticles"; }
    // Set to 1 for the sparks' script alone; the other behaviours keep 0.
    int32_t listenOnly = 0;
    // Stays 0 in the blocks of the systems that change nothing; the flipbook's block sets it to
    // 20.
    int32_t changeFrame = 0;
    float changedRate = 0;
    float changedTintR = 0, changedTintG = 0, changedTintB = 0, changedTintA = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these transfers is the order of the values in the file. A new field has to
        // be added here at the same place as in the script that reads it, or the values after it
        // are read from the wrong bytes.
        TRANSFER(listenOnly);
        TRANSFER(changeFrame);
        TRANSFER(changedRate);
        TRANSFER(changedTintR);
        TRANSFER(changedTintG);
        TRANSFER(changedTintB);
        TRANSFER(changedTintA);
    }
};

// Builds the system of DemoParticleSettings.h without a renderer and hands the system and
// transform back through the references. AddSceneObjects writes it like this, since it is only
// logged there; WriteParticleLevel0 passes it on to AddDrawing.
GameObject* NewParticleObject(ParticleSystem*& system, Transform*& transform)
{
    GameObject* go = demokit::MakeObject("Particles", transform);
    system = NewObject<ParticleSystem>();
    GameObject::AddComponentInternal(*go, system);
    ParticleSystemParameters& main = system->GetParameters();
    main.randomSeed = int32_t(kSeed);
    // With the automatic seed on, each run would draw other random values and the logged records
    // could not be compared with a model.
    main.autoRandomSeed = false;
    // The script starts the system, once the game's clock has its fixed frame rate.
    main.playOnAwake = false;
    main.lengthInSec = kDuration;
    main.looping = true;
    InitialModule& initial = system->GetInitialModule();
    SetRange(initial.startLifetime, kLifetime);
    SetRange(initial.startSpeed, kSpeed);
    SetRange(initial.startSize, kSize);
    initial.gravityModifier = kGravityModifier;
    // Well above what can be alive at once: 25 a second for at most 1.1 s is about 28, plus a
    // burst of at most 14, so about 42. The limit therefore does not disturb the emission.
    initial.maxNumParticles = kMaxParticles;
    EmissionModule& emission = system->GetEmissionModule();
    emission.rate.SetConstant(kRate);
    emission.burstCount = 1;
    // One burst 0.2 s into each 3 s cycle, of 8 to 14 particles, on top of the steady rate.
    emission.time[0] = kBurstTime;
    emission.cnt[0] = kBurstMin;
    emission.cntmax[0] = kBurstMax;
    ShapeModule& shape = system->GetShapeModule();
    shape.type = kShapeCone;
    shape.radius = kConeRadius;
    shape.angle = kConeAngle;
    return go;
}

// The pictures' camera: from the side, black background.
Camera* NewPictureCamera(GameObject*& viewObject, Transform*& viewTransform)
{
    // The quarter turn about y swings the view from z to x. The camera stands at x = -6 and looks
    // towards the origin, so the systems, which shoot along z, move across the picture and not
    // into it.
    viewObject = demokit::MakeObject("Main Camera", viewTransform);
    viewTransform->SetLocalPosition(Vector3f(kCameraPosition[0], kCameraPosition[1], kCameraPosition[2]));
    viewTransform->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, kCameraTurnY, 0.0f)));
    Camera* camera = NewObject<Camera>();
    // Reset puts the component at its defaults, so it has to come before the setters, whose values
    // it would undo.
    camera->Reset();
    camera->SetClearFlags(Camera::kSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetFov(kCameraFieldOfView);
    camera->SetNear(kCameraNear);
    camera->SetFar(kCameraFar);
    GameObject::AddComponentInternal(*viewObject, camera);
    return camera;
}

// The empty object whose spinner script takes the screen shot.
MonoBehaviour* NewShooter(MonoScript& spinnerScript, GameObject*& shooter, Transform*& shooterTransform)
{
    // The behaviour gets its field values later, when the level writer adds it with a
    // SpinnerFields block that holds the capture frame rate.
    const demokit::Node node = demokit::MakeNode("Shooter", Vector3f(0, 0, 0));
    shooter = node.gameObject;
    shooterTransform = node.transform;
    return demokit::AddBehaviour(*shooter, spinnerScript);
}

// Picks the simpler constant state when both ends are equal, as in kRocketSize {0.25, 0.25}, and
// the random state otherwise, as in kRocketLifetime {0.4, 0.65}. The exact comparison of floats
// works because equal ends are written as the same literal.
void SetRangeOrConstant(MinMaxCurve& curve, const float range[2])
{
    if (range[0] == range[1])
        curve.SetConstant(range[0]);
    else
        SetRange(curve, range);
}

// A system of the effects game: its seed, looping cycle, start values and particle limit.
ParticleSystem* NewFxSystem(const char* name, GameObject*& go, Transform*& transform, unsigned seed, float duration, const float lifetime[2],
                            const float speed[2], const float size[2], float gravity, int maxParticles)
{
    // Emission and shape are left at their defaults here; each caller sets its own, along with any
    // modules and a renderer. The object and transform come back through the references.
    go = demokit::MakeObject(name, transform);
    ParticleSystem* system = NewObject<ParticleSystem>();
    GameObject::AddComponentInternal(*go, system);
    ParticleSystemParameters& main = system->GetParameters();
    main.randomSeed = int32_t(seed);
    // A fixed seed and no play on awake, for the same reasons as in NewParticleObject: the run
    // repeats, and the script or a parent system decides when it starts.
    main.autoRandomSeed = false;
    main.playOnAwake = false;
    main.lengthInSec = duration;
    main.looping = true;
    InitialModule& initial = system->GetInitialModule();
    SetRangeOrConstant(initial.startLifetime, lifetime);
    SetRangeOrConstant(initial.startSpeed, speed);
    SetRangeOrConstant(initial.startSize, size);
    initial.gravityModifier = gravity;
    initial.maxNumParticles = maxParticles;
    return system;
}

// Turns the steady rate off and emits lo to hi particles at time 0 of each cycle. Passing the same
// number twice gives a fixed count, as the rockets (4, 4) and the pebbles (12, 12) do; the sparks
// use 24 to 36.
void SetOneBurst(EmissionModule& emission, int lo, int hi)
{
    emission.rate.SetConstant(0.0f);
    emission.burstCount = 1;
    emission.time[0] = 0.0f;
    emission.cnt[0] = lo;
    emission.cntmax[0] = hi;
}

// Attaches a renderer with one material and returns it, so that the caller can change its
// settings; the debris switches it to mesh mode.
ParticleSystemRenderer* AddRenderer(GameObject& go, Material& material)
{
    ParticleSystemRenderer* renderer = NewObject<ParticleSystemRenderer>();
    renderer->Reset();
    // The slot has to exist before a material can be put in slot 0.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    GameObject::AddComponentInternal(go, renderer);
    return renderer;
}

// White turns to yellow as blue runs from 1 to 0, while alpha runs from 1 to 0. Halfway through
// its life a particle is (1, 1, 0.5) at alpha 0.5, so the additive shader adds (0.5, 0.5, 0.25) at
// the middle of its spot.
void SetFade(ParticleSystem& system)
{
    ColorModule& color = system.GetColorModule();
    color.enabled = true;
    color.gradient.minMaxState = kMinMaxGradient;
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 0, 1), 1.0f}};
    // Each key is a value followed by its time: full alpha at birth, none at death.
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    color.gradient.maxGradient.SetKeys(colors, 2, alphas, 2);
}

// The drawn system's additions: velocity over lifetime on y, the fading colour, the renderer.
ParticleSystemRenderer* AddDrawing(GameObject& go, ParticleSystem& system, Material& material)
{
    // Only y gets a speed here, 0.5 to 2 upwards, which works against the gravity; x and z keep
    // their defaults.
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    SetRange(velocity.y, kVelocityY);
    SetFade(system);
    return AddRenderer(go, material);
}
}  // namespace

namespace
{
// A cube one unit on a side: four vertices a face with its normal and the face's UV square, two
// triangles a face.
Mesh* NewDebrisCube()
{
    // The cube has 24 vertices and not 8, because the three faces that meet at a corner need
    // different normals and UVs there.
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("DebrisCube");
    Vector3f positions[24], normals[24];
    float uvs[48];
    uint16_t indices[36];
    for (int face = 0; face < 6; ++face)
    {
        // Faces 0 and 1 lie on the x axis, 2 and 3 on y, 4 and 5 on z; the even one is the
        // negative side, the odd one the positive.
        const int axis = face / 2;
        const float side = face % 2 ? 1.0f : -1.0f;
        Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
        n[axis] = side;
        // u takes the sign of the side and v does not, so u × v points along n on both sides and
        // all six faces wind the same way. Face 1 has n = (1, 0, 0), u = (0, 0.5, 0) and v = (0,
        // 0, 0.5), so its corners start at (0.5, -0.5, -0.5) and go on to (0.5, 0.5, -0.5).
        u[(axis + 1) % 3] = 0.5f * side;
        v[(axis + 2) % 3] = 0.5f;
        const Vector3f corners[4] = {n * 0.5f - u - v, n * 0.5f + u - v, n * 0.5f + u + v, n * 0.5f - u + v};
        // The UV pairs (0, 0), (1, 0), (1, 1), (0, 1), in the same order as the corners around the
        // face.
        const float square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        for (int c = 0; c < 4; ++c)
        {
            positions[face * 4 + c] = corners[c];
            normals[face * 4 + c] = n;
            // Two floats a vertex make eight a face: corner 2 of face 1 goes to entries 12 and 13.
            uvs[face * 8 + c * 2] = square[c * 2];
            uvs[face * 8 + c * 2 + 1] = square[c * 2 + 1];
        }
        // Two triangles that share the diagonal from corner 0 to corner 2. Face 1 gives 4, 5, 6
        // and 4, 6, 7; the highest index is 23, on face 5.
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        for (int k = 0; k < 6; ++k)
            indices[face * 6 + k] = uint16_t(face * 4 + quad[k]);
    }
    mesh->SetVertices(positions, 24);
    mesh->SetNormals(normals, 24);
    mesh->SetUv(0, uvs, 2, 24);
    mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles);
    // Has to follow SetVertices, as the bounds come from the positions.
    mesh->RecalculateBounds();
    return mesh;
}
}  // namespace

namespace
{
// Null until the first AddParticleMaterial call, then kept for the rest of the run. Both level
// writers return false while it is null.
Material* gParticleMaterial = nullptr;
// Made only while gFxGame is set; WriteParticleFxLevel0 needs it as well.
Material* gSheetMaterial = nullptr;
// Read by AddParticleMaterial alone, to decide whether the sheet shader and material are added.
bool gFxGame = false;
}

// Call it before AddParticleMaterial: a later call has no effect on a file that is already filled.
void SetFxGame(bool value) { gFxGame = value; }

// Creates the script object on the first call and returns the same one afterwards, so its instance
// id is the same in the declarations and on each behaviour.
MonoScript* Script()
{
    static MonoScript* script = demokit::NewScript("DemoParticles");
    return script;
}

// Adds the undrawn system to a file the caller already has open. It takes four local ids in a row,
// for the game object, transform, system and behaviour: with firstLocalID 10 these are 10 to 13,
// which the caller has to keep free.
bool AddSceneObjects(DemoFileWriter& file, const char* managerAssets, int64_t scriptLocalID, int64_t firstLocalID)
{
    ParticleSystem* system = nullptr;
    Transform* transform = nullptr;
    GameObject* go = NewParticleObject(system, transform);
    MonoBehaviour* behaviour = demokit::AddBehaviour(*go, *Script());

    // The ids are declared before any object is added, because the objects refer to each other:
    // the game object lists its components and each component points back at it. The script lives
    // in another file, so it is declared as external.
    file.DeclareExternalObject(Script()->GetInstanceID(), managerAssets, scriptLocalID);
    file.DeclareLocalObject(go->GetInstanceID(), firstLocalID);
    file.DeclareLocalObject(transform->GetInstanceID(), firstLocalID + 1);
    file.DeclareLocalObject(system->GetInstanceID(), firstLocalID + 2);
    file.DeclareLocalObject(behaviour->GetInstanceID(), firstLocalID + 3);
    file.Add(*go, firstLocalID);
    file.Add(*transform, firstLocalID + 1);
    file.Add(*system, firstLocalID + 2);
    // The result of the whole function is the result of this last step.
    return demokit::AddScriptBehaviour(file, *behaviour, firstLocalID + 3, *Script(), "DemoParticles");
}
// Adds the particle shader and material to the file under fixed local ids, and the sheet pair too
// in the effects game. The objects are created once and reused, so a second call writes the same
// ones again. withLegacyGL is applied to each shader's text before the shader receives it.
void AddParticleMaterial(DemoFileWriter& file, std::string (*withLegacyGL)(const std::string&))
{
    if (gParticleMaterial == nullptr)
    {
        Shader* shader = NewObject<Shader>();
        shader->SetName("Particles/Additive");
        shader->SetScriptDirect(withLegacyGL(ParticleShaderText()).c_str());
        gParticleMaterial = NewObject<Material>();
        gParticleMaterial->SetName("Particle Material");
        gParticleMaterial->SetShader(shader);
    }
    // The level writers name these same local ids when they declare the assets as external, so the
    // two sides have to stay in step.
    file.Add(*gParticleMaterial->GetShader(), kShaderLocalID);
    file.Add(*gParticleMaterial, kMaterialLocalID);
    if (!gFxGame)
        return;
    // Checked apart from the first material, so the sheet is still made if the effects game is
    // switched on after an earlier call.
    if (gSheetMaterial == nullptr)
    {
        Shader* shader = NewObject<Shader>();
        shader->SetName("Particles/Sheet");
        shader->SetScriptDirect(withLegacyGL(ParticleShaderText("Particles/Sheet", demoparticlefx::kSheetFragmentGLSL)).c_str());
        gSheetMaterial = NewObject<Material>();
        gSheetMaterial->SetName("Sheet Material");
        gSheetMaterial->SetShader(shader);
    }
    file.Add(*gSheetMaterial->GetShader(), kSheetShaderLocalID);
    file.Add(*gSheetMaterial, kSheetMaterialLocalID);
}

// Writes the particle test game's level: camera, drawn system, shooter and scene settings. Returns
// false if the particle material has not been made yet, if a script type cannot be added, or if
// the file cannot be written.
bool WriteParticleLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                         int captureFramerate)
{
    GameObject* viewObject = nullptr;
    Transform* viewTransform = nullptr;
    Camera* camera = NewPictureCamera(viewObject, viewTransform);

    Material* material = gParticleMaterial;
    if (material == nullptr)
        return false;
    ParticleSystem* system = nullptr;
    Transform* transform = nullptr;
    GameObject* go = NewParticleObject(system, transform);
    ParticleSystemRenderer* renderer = AddDrawing(*go, *system, *material);
    MonoBehaviour* behaviour = demokit::AddBehaviour(*go, *Script());

    GameObject* shooter = nullptr;
    Transform* shooterTransform = nullptr;
    MonoBehaviour* spinner = NewShooter(spinnerScript, shooter, shooterTransform);

    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    // The scripts and the material are stored in the managers' assets file; the level holds only
    // references to them. The shader needs no entry, since nothing in this level points at it
    // directly.
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(Script()->GetInstanceID(), managerAssets, kScriptLocalID);
    file.DeclareExternalObject(material->GetInstanceID(), managerAssets, kMaterialLocalID);
    // The spinner's script type first (0), then the particle script's (1).
    if (!file.AddScriptType(spinnerScript.GetInstanceID(), "DemoSpinner") || !file.AddScriptType(Script()->GetInstanceID(), "DemoParticles"))
        return false;
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    demokit::LevelObjects objects;
    objects.Add(viewObject, viewTransform, camera, go, transform, system, renderer);
    // The 1 is the index from the order of the AddScriptType calls above. No field block is given
    // here, so the system's behaviour carries no values of its own.
    objects.AddScriptComponent(behaviour, 1);
    objects.Add(shooter, shooterTransform);
    // The fields are passed by address and stay alive until after Write.
    objects.AddScriptComponent(spinner, 0, &fields);
    objects.Add(renderSettings, lightmapSettings);
    objects.Write(file);
    return file.WriteFile(folder + "/level0");
}

namespace
{
// The pebbles' throw (a burst along z) colliding with the physics world of the given mode (3D or
// 2D) at high quality, with collision messages for its script.
ParticleSystem* NewPebbles(const char* name, int mode, GameObject*& go, Transform*& transform, MonoBehaviour*& script)
{
    using namespace demoparticlefx;
    // The 3D and 2D pebbles share the seed and all start values, so both throws begin the same and
    // differ only in the world they hit. What is special to one of them is set by the caller
    // afterwards.
    ParticleSystem* pebbles = NewFxSystem(name, go, transform, kPebbleSeed, kPebbleDuration, kPebbleLifetime, kPebbleSpeed, kPebbleSize,
                                          kPebbleGravity, kPebbleMaxParticles);
    // A fixed 12 each cycle. They live 3 s of a 5 s cycle, so one throw is gone before the next
    // and the limit of 50 is not reached.
    SetOneBurst(pebbles->GetEmissionModule(), kPebbleBurst, kPebbleBurst);
    pebbles->GetShapeModule().type = kShapeCone;
    pebbles->GetShapeModule().radius = kPebbleConeRadius;
    pebbles->GetShapeModule().angle = kPebbleConeAngle;
    CollisionModule& collision = pebbles->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionWorld;
    collision.collisionMode = mode;
    collision.quality = kCollisionQualityHigh;
    collision.m_Bounce.SetConstant(kPebbleBounce);
    // Without the messages the script would have no hits to log.
    collision.collisionMessages = true;
    script = demokit::AddBehaviour(*go, *Script());
    return pebbles;
}

// A stream of the drops' values (a cone along z at a steady rate) with the particle script.
ParticleSystem* NewDropStream(const char* name, unsigned seed, GameObject*& go, Transform*& transform, MonoBehaviour*& script)
{
    using namespace demoparticlefx;
    // The seed is a parameter because the plain and the gated drops share every other value. At 30
    // a second for 1.5 s about 45 are alive, below the limit of 80.
    ParticleSystem* drops = NewFxSystem(name, go, transform, seed, kDropDuration, kDropLifetime, kDropSpeed, kDropSize, kDropGravity,
                                        kDropMaxParticles);
    drops->GetEmissionModule().rate.SetConstant(kDropRate);
    drops->GetEmissionModule().burstCount = 0;
    drops->GetShapeModule().type = kShapeCone;
    drops->GetShapeModule().radius = kDropConeRadius;
    drops->GetShapeModule().angle = kDropConeAngle;
    script = demokit::AddBehaviour(*go, *Script());
    return drops;
}
}  // namespace

// Writes the effects game's level. Objects are built before the ones that point at them: the
// sparks before the rockets, the colliders before the trigger modules. Returns false if either
// material is missing, if a script type cannot be added, or if the file cannot be written.
bool WriteParticleFxLevel0(const std::string& folder, MonoScript& spinnerScript, const char* managerAssets, int64_t spinnerLocalID,
                           int captureFramerate)
{
    using namespace demoparticlefx;
    if (gParticleMaterial == nullptr || gSheetMaterial == nullptr)
        return false;
    GameObject* viewObject = nullptr;
    Transform* viewTransform = nullptr;
    Camera* camera = NewPictureCamera(viewObject, viewTransform);

    // The sparks: emitted only by the rockets' deaths, a sphere shell burst fading out.
    GameObject* sparksObject = nullptr;
    Transform* sparksTransform = nullptr;
    ParticleSystem* sparks = NewFxSystem("Sparks", sparksObject, sparksTransform, kSparkSeed, kSparkDuration, kSparkLifetime, kSparkSpeed,
                                         kSparkSize, kSparkGravity, kSparkMaxParticles);
    // Four rockets set off at most 4 × 36 = 144 sparks a cycle, so the limit of 600 leaves room
    // for all of them.
    SetOneBurst(sparks->GetEmissionModule(), kSparkBurst[0], kSparkBurst[1]);
    sparks->GetShapeModule().type = kShapeSphereShell;
    sparks->GetShapeModule().radius = kSparkShellRadius;
    SetFade(*sparks);
    ParticleSystemRenderer* sparksRenderer = AddRenderer(*sparksObject, *gParticleMaterial);
    // The ground the sparks bounce off, and the script that logs their collisions.
    Transform* groundTransform = nullptr;
    GameObject* groundObject = demokit::MakeObject("Ground", groundTransform);
    // The plane passes through this transform and faces along its y axis; with no rotation, that
    // is straight up.
    groundTransform->SetLocalPosition(Vector3f(0.0f, kGroundY, 0.0f));
    CollisionModule& collision = sparks->GetCollisionModule();
    collision.enabled = true;
    collision.type = kCollisionPlanes;
    collision.planes[0] = PPtr<Transform>(groundTransform);
    collision.m_Bounce.SetConstant(kSparkBounce);
    collision.m_Dampen.SetConstant(kSparkDampen);
    collision.collisionMessages = true;
    MonoBehaviour* sparksScript = demokit::AddBehaviour(*sparksObject, *Script());

    // The rockets: a burst shot along z; each death makes the sparks burst where it died.
    GameObject* rocketsObject = nullptr;
    Transform* rocketsTransform = nullptr;
    ParticleSystem* rockets = NewFxSystem("Rockets", rocketsObject, rocketsTransform, kRocketSeed, kRocketDuration, kRocketLifetime,
                                          kRocketSpeed, kRocketSize, kRocketGravity, kRocketMaxParticles);
    // All four start together and die after 0.4 to 0.65 s. At 50 frames a second the shot at frame
    // 40 falls at about 0.8 s, when every rocket has burst and the sparks, which live at least 0.5
    // s, are still there from the late ones.
    SetOneBurst(rockets->GetEmissionModule(), kRocketCount, kRocketCount);
    rockets->GetShapeModule().type = kShapeCone;
    rockets->GetShapeModule().radius = kRocketConeRadius;
    rockets->GetShapeModule().angle = kRocketConeAngle;
    rockets->GetSubModule().enabled = true;
    // Slot 4 is the one for a particle's death. The rockets are the only thing that points at the
    // sparks as a sub-emitter.
    rockets->GetSubModule().subEmitters[4] = PPtr<ParticleSystem>(sparks);
    ParticleSystemRenderer* rocketsRenderer = AddRenderer(*rocketsObject, *gParticleMaterial);
    MonoBehaviour* rocketsScript = demokit::AddBehaviour(*rocketsObject, *Script());

    // The flipbook: slow particles through the 4 × 4 sheet over their life, spinning.
    GameObject* bookObject = nullptr;
    Transform* bookTransform = nullptr;
    // No gravity, so the wind alone bends the path. About 14 particles live at most at the first
    // rate of 10, and about 42 at the changed rate of 30, both under the limit of 100.
    ParticleSystem* book = NewFxSystem("Flipbook", bookObject, bookTransform, kFlipbookSeed, kFlipbookDuration, kFlipbookLifetime,
                                       kFlipbookSpeed, kFlipbookSize, 0.0f, kFlipbookMaxParticles);
    bookTransform->SetLocalPosition(Vector3f(kFlipbookPosition[0], kFlipbookPosition[1], kFlipbookPosition[2]));
    book->GetEmissionModule().rate.SetConstant(kFlipbookRate);
    book->GetEmissionModule().burstCount = 0;
    book->GetShapeModule().type = kShapeCone;
    book->GetShapeModule().radius = kFlipbookConeRadius;
    book->GetShapeModule().angle = kFlipbookConeAngle;
    // Turns the spin the other way for about half of the particles.
    book->GetInitialModule().randomizeRotationDirection = kFlipbookSpinRandomness;
    book->GetRotationModule().enabled = true;
    // At 2 radians a second, the longest life of 1.4 s gives 2.8 radians, a little less than half
    // a turn.
    book->GetRotationModule().curve.SetConstant(kFlipbookSpin);
    UVModule& sheet = book->GetUVModule();
    sheet.enabled = true;
    // 16 tiles over one life: a particle that lives 1 s shows each for 1/16 s. The sheet shader
    // has the 4 written into its code, so a change of kFlipbookTiles needs a change there too.
    sheet.tilesX = sheet.tilesY = kFlipbookTiles;
    book->GetExternalForcesModule().enabled = true;
    book->GetExternalForcesModule().multiplier = kWindMultiplier;
    ParticleSystemRenderer* bookRenderer = AddRenderer(*bookObject, *gSheetMaterial);
    Transform* windTransform = nullptr;
    GameObject* windObject = demokit::MakeObject("Wind", windTransform);
    // A directional zone blows along its own z, which this half turn points to world -z, against
    // the particles' flight.
    windTransform->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, kWindTurnY, 0.0f)));
    WindZone* windZone = NewObject<WindZone>();
    windZone->Reset();
    windZone->SetMode(WindZone::kDirectional);
    windZone->SetWindMain(kWindMain);
    // No pulse, so the wind has the same strength in every frame.
    windZone->SetWindPulseMagnitude(0.0f);
    GameObject::AddComponentInternal(*windObject, windZone);
    MonoBehaviour* bookScript = demokit::AddBehaviour(*bookObject, *Script());

    // The debris: cubes drawn as mesh particles from a turned cone.
    Mesh* cubeMesh = NewDebrisCube();
    GameObject* debrisObject = nullptr;
    Transform* debrisTransform = nullptr;
    ParticleSystem* debris = NewFxSystem("Debris", debrisObject, debrisTransform, kDebrisSeed, kDebrisDuration, kDebrisLifetime,
                                         kDebrisSpeed, kDebrisSize, 0.0f, kDebrisMaxParticles);
    debrisTransform->SetLocalPosition(Vector3f(kDebrisPosition[0], kDebrisPosition[1], kDebrisPosition[2]));
    debrisTransform->SetLocalRotation(EulerToQuaternion(Vector3f(kDebrisEuler[0], kDebrisEuler[1], kDebrisEuler[2])));
    // 8 a second for at most 1.6 s keeps about 13 cubes alive, below the limit of 40.
    debris->GetEmissionModule().rate.SetConstant(kDebrisRate);
    debris->GetEmissionModule().burstCount = 0;
    debris->GetShapeModule().type = kShapeCone;
    debris->GetShapeModule().radius = kDebrisConeRadius;
    debris->GetShapeModule().angle = kDebrisConeAngle;
    ParticleSystemRenderer* debrisRenderer = AddRenderer(*debrisObject, *gParticleMaterial);
    // The mesh in slot 0 is used only in this render mode. Each face of the cube has the full UV
    // square, so the shader's round falloff puts one spot on every face.
    debrisRenderer->GetSettings().renderMode = kParticleRenderModeMesh;
    debrisRenderer->SetMesh(0, PPtr<Mesh>(cubeMesh));
    MonoBehaviour* debrisScript = demokit::AddBehaviour(*debrisObject, *Script());

    // The cube source: the disabled MeshRenderer of a cube, tinted by its material, and the
    // system that places still particles on its triangles.
    Material* cubeMaterial = NewObject<Material>();
    cubeMaterial->SetName("Cube Source Material");
    // A material of its own, so that the tint does not reach the other systems; only the shader is
    // shared.
    cubeMaterial->SetShader(gParticleMaterial->GetShader());
    cubeMaterial->GetSavedProperties().m_Colors[Tinctor::FastPropertyName("_TintColor")] =
        ColorRGBAf(kCubeSourceTint[0], kCubeSourceTint[1], kCubeSourceTint[2], kCubeSourceTint[3]);
    Transform* cubeTransform = nullptr;
    GameObject* cubeObject = demokit::MakeObject("Cube", cubeTransform);
    MeshFilter* cubeFilter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*cubeObject, cubeFilter);
    cubeFilter->SetSharedMesh(PPtr<Mesh>(cubeMesh));
    MeshRenderer* cubeRenderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*cubeObject, cubeRenderer);
    cubeRenderer->SetMaterialCount(1);
    cubeRenderer->SetMaterial(PPtr<Material>(cubeMaterial), 0);
    // Keeps the cube out of the picture; the shape module still refers to the renderer for its
    // mesh and colour.
    cubeRenderer->SetEnabled(false);
    GameObject* sourceObject = nullptr;
    Transform* sourceTransform = nullptr;
    // Equal pairs, which SetRangeOrConstant turns into constants.
    const float still[2] = {0.0f, 0.0f}, life[2] = {kCubeSourceLifetime, kCubeSourceLifetime}, size[2] = {0.1f, 0.1f};
    ParticleSystem* source =
        NewFxSystem("CubeSource", sourceObject, sourceTransform, kCubeSourceSeed, kCubeSourceLifetime, life, still, size, 0.0f, 100);
    // 20 a second for 5 s fills the limit of 100 exactly.
    source->GetEmissionModule().rate.SetConstant(kCubeSourceRate);
    source->GetEmissionModule().burstCount = 0;
    ShapeModule& cubeShape = source->GetShapeModule();
    cubeShape.type = kShapeMeshRenderer;
    cubeShape.m_MeshRenderer = PPtr<MeshRenderer>(cubeRenderer);
    // Mode 2 places the particles on the triangles.
    cubeShape.placementMode = 2;
    cubeShape.m_UseMeshColors = true;
    MonoBehaviour* sourceScript = demokit::AddBehaviour(*sourceObject, *Script());

    // The pebbles: thrown onto the slab's box collider, colliding with the physics world.
    GameObject* pebblesObject = nullptr;
    Transform* pebblesTransform = nullptr;
    MonoBehaviour* pebblesScript = nullptr;
    ParticleSystem* pebbles = NewPebbles("Pebbles", kCollision3D, pebblesObject, pebblesTransform, pebblesScript);
    // A sweep that starts inside the slab answers no plane of its own: left out.
    pebbles->GetCollisionModule().interiorCollisions = false;
    Transform* slabTransform = nullptr;
    GameObject* slabObject = demokit::MakeObject("Slab", slabTransform);
    slabTransform->SetLocalPosition(Vector3f(kSlabCentre[0], kSlabCentre[1], kSlabCentre[2]));
    // The box is one unit before scaling, so its top lies at -0.7 + 0.2 / 2 = -0.6, which is
    // kSlabTop. Centre, scale and kSlabTop have to be changed together.
    slabTransform->SetLocalScale(Vector3f(kSlabScale[0], kSlabScale[1], kSlabScale[2]));
    BoxCollider* slabBox = NewObject<BoxCollider>();
    slabBox->Reset();
    GameObject::AddComponentInternal(*slabObject, slabBox);

    // The 2D pebbles: the same throw onto the 2D slab through the 2D world, the 2D bubble's layer
    // left out of their mask.
    GameObject* pebbles2DObject = nullptr;
    Transform* pebbles2DTransform = nullptr;
    MonoBehaviour* pebbles2DScript = nullptr;
    ParticleSystem* pebbles2D = NewPebbles("Pebbles2D", kCollision2D, pebbles2DObject, pebbles2DTransform, pebbles2DScript);
    // Every bit but bit 8 is set, so the 2D bubble's circle cannot disturb the throw.
    pebbles2D->GetCollisionModule().collidesWith.m_Bits = ~(1u << kBubble2DLayer);
    Transform* slab2DTransform = nullptr;
    GameObject* slab2DObject = demokit::MakeObject("Slab2D", slab2DTransform);
    slab2DTransform->SetLocalPosition(Vector3f(kSlab2DCentre[0], kSlab2DCentre[1], 0.0f));
    BoxCollider2D* slab2DBox = NewObject<BoxCollider2D>();
    slab2DBox->Reset();
    // The size is set on the collider and the transform stays unscaled; the top edge is again at
    // -0.7 + 0.1 = -0.6.
    slab2DBox->SetSize(Vector2f(kSlab2DSize[0], kSlab2DSize[1]));
    GameObject::AddComponentInternal(*slab2DObject, slab2DBox);

    // The bubbled drops: killed inside the 3D trigger sphere or the 2D trigger circle.
    GameObject* dropsObject = nullptr;
    Transform* dropsTransform = nullptr;
    MonoBehaviour* dropsScript = nullptr;
    ParticleSystem* drops = NewDropStream("Drops", kDropSeed, dropsObject, dropsTransform, dropsScript);
    Transform* bubbleTransform = nullptr;
    GameObject* bubbleObject = demokit::MakeObject("Bubble", bubbleTransform);
    bubbleTransform->SetLocalPosition(Vector3f(kBubbleCentre[0], kBubbleCentre[1], kBubbleCentre[2]));
    SphereCollider* bubbleSphere = NewObject<SphereCollider>();
    bubbleSphere->Reset();
    bubbleSphere->SetRadius(kBubbleRadius);
    bubbleSphere->SetIsTrigger(true);
    GameObject::AddComponentInternal(*bubbleObject, bubbleSphere);
    GameObject* bubble2DObject = NewObject<GameObject>();
    bubble2DObject->SetName("Bubble2D");
    bubble2DObject->SetActiveBitInternal(true);
    // The layer that the 2D pebbles' collision mask leaves out.
    bubble2DObject->SetLayer(kBubble2DLayer);
    Transform* bubble2DTransform = NewObject<Transform>();
    GameObject::AddComponentInternal(*bubble2DObject, bubble2DTransform);
    // The z of 0 does not matter to the test, which looks at x and y only.
    bubble2DTransform->SetLocalPosition(Vector3f(kBubble2DCentre[0], kBubble2DCentre[1], 0.0f));
    CircleCollider2D* bubbleCircle = NewObject<CircleCollider2D>();
    bubbleCircle->Reset();
    bubbleCircle->SetRadius(kBubble2DRadius);
    bubbleCircle->SetIsTrigger(true);
    GameObject::AddComponentInternal(*bubble2DObject, bubbleCircle);
    TriggerModule& dropTrigger = drops->GetTriggerModule();
    dropTrigger.enabled = true;
    // A particle inside either of the two shapes below is removed.
    dropTrigger.inside = kTriggerKill;
    dropTrigger.collisionShapes[0] = PPtr<Qorva::Component>(bubbleSphere);
    // The 2D circle through its game object's transform: the first 2D collider of that object.
    dropTrigger.collisionShapes[1] = PPtr<Qorva::Component>(bubble2DTransform);
    // The gated drops: entering and leaving the 3D bubble through the script callback.
    GameObject* gatedObject = nullptr;
    Transform* gatedTransform = nullptr;
    MonoBehaviour* gatedScript = nullptr;
    ParticleSystem* gated = NewDropStream("Gated", kGateSeed, gatedObject, gatedTransform, gatedScript);
    // Uses the same 3D sphere as the drops, but kills nothing: the callback gets a particle when
    // it crosses the surface, and the frames it spends inside are ignored.
    TriggerModule& gate = gated->GetTriggerModule();
    gate.enabled = true;
    gate.inside = kTriggerIgnore;
    gate.enter = kTriggerCallback;
    gate.exit = kTriggerCallback;
    gate.collisionShapes[0] = PPtr<Qorva::Component>(bubbleSphere);

    GameObject* shooter = nullptr;
    Transform* shooterTransform = nullptr;
    MonoBehaviour* spinner = NewShooter(spinnerScript, shooter, shooterTransform);
    const auto [renderSettings, lightmapSettings] = demokit::NewSceneSettings();

    DemoFileWriter file;
    // Needed here, unlike in WriteParticleLevel0, because the cube source's material is stored in
    // the level and points straight at this shader.
    file.DeclareExternalObject(gParticleMaterial->GetShader()->GetInstanceID(), managerAssets, kShaderLocalID);
    file.DeclareExternalObject(spinnerScript.GetInstanceID(), managerAssets, spinnerLocalID);
    file.DeclareExternalObject(Script()->GetInstanceID(), managerAssets, kScriptLocalID);
    file.DeclareExternalObject(gParticleMaterial->GetInstanceID(), managerAssets, kMaterialLocalID);
    file.DeclareExternalObject(gSheetMaterial->GetInstanceID(), managerAssets, kSheetMaterialLocalID);
    // The spinner's script type first (0), then the particle script's (1).
    if (!file.AddScriptType(spinnerScript.GetInstanceID(), "DemoSpinner") || !file.AddScriptType(Script()->GetInstanceID(), "DemoParticles"))
        return false;
    // All three blocks have the same layout and differ only in their values: plain leaves
    // everything at 0, listener is for the sparks, changer for the flipbook.
    ParticleScriptFields plain, listener, changer;
    listener.listenOnly = 1;
    changer.changeFrame = kFlipbookChangeFrame;
    changer.changedRate = kFlipbookChangedRate;
    changer.changedTintR = kFlipbookChangedTint[0];
    changer.changedTintG = kFlipbookChangedTint[1];
    changer.changedTintB = kFlipbookChangedTint[2];
    changer.changedTintA = kFlipbookChangedTint[3];
    SpinnerFields fields;
    fields.captureFramerate = captureFramerate;
    // Each object written as its own class, in the order of its local id.
    demokit::LevelObjects objects;
    // The order of these calls is the order of the local ids, not the order of building: the
    // sparks' script, for one, follows the ground much further down. An object put in the middle
    // moves the ids of all that come after it.
    objects.Add(viewObject, viewTransform, camera, sparksObject, sparksTransform, sparks, sparksRenderer, rocketsObject,
                rocketsTransform, rockets, rocketsRenderer);
    objects.AddScriptComponent(rocketsScript, 1, &plain);
    objects.Add(bookObject, bookTransform, book, bookRenderer);
    objects.AddScriptComponent(bookScript, 1, &changer);
    objects.Add(shooter, shooterTransform);
    objects.AddScriptComponent(spinner, 0, &fields);
    // The cube mesh is stored once in the level, though both the debris renderer and the cube's
    // MeshFilter point at it.
    objects.Add(renderSettings, lightmapSettings, windObject, windTransform, windZone, cubeMesh, debrisObject, debrisTransform,
                debris, debrisRenderer);
    objects.AddScriptComponent(debrisScript, 1, &plain);
    objects.Add(cubeMaterial, cubeObject, cubeTransform, cubeFilter, cubeRenderer, sourceObject, sourceTransform, source);
    objects.AddScriptComponent(sourceScript, 1, &plain);
    objects.Add(groundObject, groundTransform);
    // The sparks are started by the rockets' deaths, so their script gets the block that only
    // listens.
    objects.AddScriptComponent(sparksScript, 1, &listener);
    objects.Add(pebblesObject, pebblesTransform, pebbles);
    objects.AddScriptComponent(pebblesScript, 1, &plain);
    objects.Add(slabObject, slabTransform, slabBox, pebbles2DObject, pebbles2DTransform, pebbles2D);
    objects.AddScriptComponent(pebbles2DScript, 1, &plain);
    objects.Add(slab2DObject, slab2DTransform, slab2DBox, dropsObject, dropsTransform, drops);
    objects.AddScriptComponent(dropsScript, 1, &plain);
    objects.Add(bubbleObject, bubbleTransform, bubbleSphere, bubble2DObject, bubble2DTransform, bubbleCircle, gatedObject,
                gatedTransform, gated);
    objects.AddScriptComponent(gatedScript, 1, &plain);
    objects.Write(file);
    // The same file name as in WriteParticleLevel0, so the two games need separate folders.
    return file.WriteFile(folder + "/level0");
}
}  // namespace demoparticles
