/*
 * Reads a movie file into a texture asset and builds an unlit quad that shows it in front of a
 * camera. The path that SetMovieGame stores switches the work on; AddMovieAssets then creates the
 * shared objects, AttachMovieQuad the scene objects, and the last two functions declare and write
 * the latter. These steps share the pointers below, so they must run in that order. Without a
 * loaded movie the scene steps return at once.
 */
#include "DemoMovie.h"
#include "DemoGLSLStages.h"

#include "DemoKit.h"

#include "DemoAudio.h"
#include "DemoFileWriter.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Audio/AudioClip.h"
#include "Audio/Video/MovieTexture.h"
#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"
#include "Shaders/Tinctor/Shader.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace demoaudio
{
namespace
{
std::string gMovieFile;
// Stays null until AddMovieAssets has read a non-empty file; the scene functions test it to learn
// whether there is a quad to handle.
MovieTexture* gMovie = nullptr;
AudioClip* gMovieClip = nullptr;
Mesh* gQuadMesh = nullptr;
Shader* gQuadShader = nullptr;
Material* gQuadMaterial = nullptr;
GameObject* gQuad = nullptr;
Transform* gQuadTransform = nullptr;
MeshFilter* gQuadFilter = nullptr;
MeshRenderer* gQuadRenderer = nullptr;
// In the shared assets, and in the level.
const int64_t kMovieLocalID = 9905, kMovieClipLocalID = 9906, kQuadMeshLocalID = 9907, kQuadShaderLocalID = 9908,
              kQuadMaterialLocalID = 9909;
// The quad's four scene objects take consecutive ids from here, 9750 to 9753.
const int64_t kFirstQuadLocalID = 9750;

// The movie's picture as it is: no light, no fog, opaque.
const std::string kQuadShaderText = demokit::ShaderText("Demo/MovieQuad", R"(Properties { _MainTex ("Movie", 2D) = "white" {} })",
    R"(Tags { "RenderType" = "Opaque" })", demokit::GLCorePass("Cull Off", demokit::GLCoreSubProgram(demoglsl::Join(demoglsl::kVertexStageStart, R"(in vec4 in_POSITION0;
in vec2 in_TEXCOORD0;
out vec2 uv;
void main()
{
    uv = in_TEXCOORD0;
)", demoglsl::kVertexStageEnd, R"(#ifdef FRAGMENT
uniform sampler2D _MainTex;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = vec4(texture(_MainTex, uv).rgb, 1.0); }
#endif
)").c_str())));
}  // namespace

void SetMovieGame(const std::string& movieFile)
{
    gMovieFile = movieFile;
    SetOutputGame(true);
}
bool IsMovieGame() { return !gMovieFile.empty(); }
// Null until AddMovieAssets has succeeded, so callers must ask after it.
AudioClip* MovieClip() { return gMovieClip; }

// Having no movie file set counts as success and adds nothing; false means that a file was named
// but gave no bytes.
bool AddMovieAssets(PreloadData& preload, DemoFileWriter& sharedAssets)
{
    if (gMovieFile.empty())
        return true;
    std::ifstream in(gMovieFile, std::ios::binary);
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also yields an empty range, so it ends here too, before any
    // object exists and with gMovie still null.
    if (bytes.empty())
        return false;
    gMovieClip = NewObject<AudioClip>();
    gMovieClip->SetName("DemoMovieSound");
    gMovie = NewObject<MovieTexture>();
    gMovie->SetName("DemoMovie");
    gMovie->SetMovieData(bytes.data(), bytes.size());
    gMovie->SetMovieAudioClip(gMovieClip);
    gMovie->GetSettings().m_FilterMode = 1;
    gMovie->GetSettings().m_WrapMode = 1;

    // A quad of 4 x 3 m in its own plane, texture v up.
    gQuadMesh = NewObject<Mesh>();
    gQuadMesh->SetName("DemoMovieQuad");
    const Vector3f positions[4] = {Vector3f(-2, -1.5f, 0), Vector3f(2, -1.5f, 0), Vector3f(2, 1.5f, 0), Vector3f(-2, 1.5f, 0)};
    const float uvs[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Two triangles share the diagonal from corner 0 to corner 2. The shader's Cull Off draws both
    // faces, so the winding does not decide whether the quad is seen.
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    gQuadMesh->SetVertices(positions, 4);
    // Two floats for each of four vertices: corner 2 at (2, 1.5) reads uvs[4] and uvs[5], which is
    // (1, 1).
    gQuadMesh->SetUv(0, uvs, 2, 4);
    gQuadMesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    gQuadMesh->RecalculateBounds();
    gQuadShader = NewObject<Shader>();
    gQuadShader->SetName("Demo/MovieQuad");
    gQuadShader->SetScriptDirect(kQuadShaderText.c_str());
    gQuadMaterial = NewObject<Material>();
    gQuadMaterial->SetName("DemoMovieMaterial");
    gQuadMaterial->SetShader(gQuadShader);
    QorvaTexEnv movie;
    movie.m_Texture = PPtr<Texture>(gMovie);
    // The key must match the property and sampler name in kQuadShaderText, or the shader would not
    // sample the movie.
    gQuadMaterial->GetSavedProperties().m_TexEnvs[Tinctor::FastPropertyName("_MainTex")] = movie;

    for (Object* object : std::vector<Object*>{gMovieClip, gMovie, gQuadMesh, gQuadShader, gQuadMaterial})
        preload.m_Assets.push_back(PPtr<Object>::FromInstanceID(object->GetInstanceID()));
    // DeclareMovieObjects names these objects by the same local ids, so both places must change
    // together.
    sharedAssets.Add(*gMovieClip, kMovieClipLocalID);
    sharedAssets.Add(*gMovie, kMovieLocalID);
    sharedAssets.Add(*gQuadMesh, kQuadMeshLocalID);
    sharedAssets.Add(*gQuadShader, kQuadShaderLocalID);
    sharedAssets.Add(*gQuadMaterial, kQuadMaterialLocalID);
    return true;
}

void AttachMovieQuad(GameObject& camera)
{
    if (!gMovie)
        return;
    gQuad = demokit::MakeObject("Movie Quad", gQuadTransform);
    gQuadTransform->SetParent(camera.QueryComponentTransform(), Transform::kLocalPositionStays);
    // One metre ahead of the camera: 4 x 3 m fill any view up to 112 degrees wide.
    gQuadTransform->SetLocalPosition(Vector3f(0.0f, 0.0f, 1.0f));
    // No rotation keeps the quad square to the camera's axis: at distance 1 its half height of 1.5
    // covers 2 * atan(1.5), about 112.6 degrees, and its half width of 2 about 126.9.
    gQuadTransform->SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    gQuadFilter = NewObject<MeshFilter>();
    GameObject::AddComponentInternal(*gQuad, gQuadFilter);
    gQuadFilter->SetSharedMesh(PPtr<Mesh>(gQuadMesh));
    gQuadRenderer = NewObject<MeshRenderer>();
    GameObject::AddComponentInternal(*gQuad, gQuadRenderer);
    gQuadRenderer->SetMaterialCount(1);
    gQuadRenderer->SetMaterial(PPtr<Material>(gQuadMaterial), 0);
}

// Needs AttachMovieQuad to have run once a movie is loaded, since the quad's pointers are used
// here without a null test.
void DeclareMovieObjects(DemoFileWriter& scene, const char* sharedAssetsFile)
{
    if (!gMovie)
        return;
    scene.DeclareExternalObject(gMovie->GetInstanceID(), sharedAssetsFile, kMovieLocalID);
    scene.DeclareExternalObject(gMovieClip->GetInstanceID(), sharedAssetsFile, kMovieClipLocalID);
    scene.DeclareExternalObject(gQuadMesh->GetInstanceID(), sharedAssetsFile, kQuadMeshLocalID);
    scene.DeclareExternalObject(gQuadShader->GetInstanceID(), sharedAssetsFile, kQuadShaderLocalID);
    scene.DeclareExternalObject(gQuadMaterial->GetInstanceID(), sharedAssetsFile, kQuadMaterialLocalID);
    int64_t id = kFirstQuadLocalID;
    for (Object* object : std::vector<Object*>{gQuad, gQuadTransform, gQuadFilter, gQuadRenderer})
        scene.DeclareLocalObject(object->GetInstanceID(), id++);
}

void AddMovieObjects(DemoFileWriter& scene)
{
    if (!gMovie)
        return;
    // Counts up in the same order as the loop in DeclareMovieObjects, so the transform is declared
    // and written as 9751; reordering one list alone would give objects the wrong ids.
    int64_t id = kFirstQuadLocalID;
    scene.Add(*gQuad, id++);
    scene.Add(*gQuadTransform, id++);
    scene.Add(*gQuadFilter, id++);
    scene.Add(*gQuadRenderer, id++);
}
}  // namespace demoaudio
