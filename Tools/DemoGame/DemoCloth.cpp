/*
 * Builds a square cloth flag hanging from its fixed top row and adds it, with a probe script, to
 * the physics game's scene. AddScript must run before the other two functions, which dereference
 * gScript. The mesh is generated here and stored in the scene, while the material belongs to the
 * caller and is only referred to.
 */
#include "DemoCloth.h"
#include "DemoKit.h"

#include "DemoFileWriter.h"

#include "GameManagers/Loading/PreloadData.h"
#include "Meshes/Mesh.h"
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics/Cloth.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Shaders/Materials/Material.h"

#include <vector>

namespace democloth
{
namespace
{
const char* const kManagerAssetsFile = "globalgamemanagers.assets";
const int64_t kScriptLocalID = 907;
// After the physics game's character and car.
const int64_t kFirstSceneLocalID = 9300;

MonoScript* gScript = nullptr;

using demokit::MakeNode;
using demokit::Node;
}  // namespace

void AddScript(PreloadData& preload, DemoFileWriter& managerAssets)
{
    gScript = demokit::AddManagerScript("DemoClothProbe", kScriptLocalID, preload, managerAssets);
}

void AddRuntimeScript(MonoManager& mono, DemoFileWriter& managers)
{
    demokit::ListRuntimeScript(mono, managers, *gScript, kManagerAssetsFile, kScriptLocalID);
}

bool AddSceneObjects(DemoFileWriter& scene, Material& material)
{
    // The flag's mesh: row 0 at the top, rows below it; front faces (clockwise) towards -z.
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetName("Cloth Flag Mesh");
    std::vector<Vector3f> vertices, normals;
    std::vector<Vector2f> uvs;
    // kGrid vertices a side leave kGrid - 1 gaps, so the last column and row land at kSize. kGrid
    // must be at least 2, or this divides by zero.
    const float step = kSize / float(kGrid - 1);
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
        {
            vertices.push_back(Vector3f(x * step, -y * step, 0.0f));
            normals.push_back(Vector3f(0.0f, 0.0f, -1.0f));
            uvs.push_back(Vector2f(x / float(kGrid - 1), 1.0f - y / float(kGrid - 1)));
        }
    std::vector<uint32_t> indices;
    for (int y = 0; y + 1 < kGrid; ++y)
        for (int x = 0; x + 1 < kGrid; ++x)
        {
            // Corners of a cell: a and b on its upper edge, c and d below them. In a grid of 3,
            // cell (1, 0) has a 1, b 2, c 4, d 5 and gives the triangles 1 2 4 and 2 5 4, both
            // clockwise seen from -z.
            const uint32_t a = y * kGrid + x, b = a + 1, c = a + kGrid, d = c + 1;
            indices.insert(indices.end(), {a, b, c, b, d, c});
        }
    mesh->SetVertices(vertices.data(), vertices.size());
    mesh->SetNormals(normals.data(), normals.size());
    mesh->SetUv(0, &uvs[0].x, 2, uvs.size());
    mesh->SetIndices(indices.data(), (uint32_t)indices.size(), 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    mesh->SetIsReadable(true);

    Node flag = MakeNode("Cloth Flag", Vector3f(kCorner[0], kCorner[1], kCorner[2]));
    SkinnedMeshRenderer* renderer = NewObject<SkinnedMeshRenderer>();
    renderer->Reset();
    GameObject::AddComponentInternal(*flag.gameObject, renderer);
    renderer->SetMesh(mesh);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    // These are the bounds of the flat flag at rest.
    renderer->SetLocalAABB(mesh->GetBounds());
    Cloth* cloth = NewObject<Cloth>();
    cloth->Reset();
    GameObject::AddComponentInternal(*flag.gameObject, cloth);
    // The stored coefficients, one per welded vertex: the top row fixed.
    dynamic_array<ClothConstrainCoefficients>& coefficients = cloth->GetCoefficientsForWrite();
    // No two grid vertices share a place, so welding merges none and the count is kGrid squared.
    // Vertices were pushed row by row, so indices below kGrid are the top row; distance 0 holds
    // them in place.
    coefficients.resize_initialized(size_t(kGrid * kGrid));
    for (int i = 0; i < kGrid * kGrid; ++i)
        coefficients[size_t(i)].maxDistance = i < kGrid ? 0.0f : kMaxDistance;
    // A steady push along +z, out of the flag's plane, with random gusts added to it.
    cloth->SetExternalAcceleration(Vector3f(0.0f, 0.0f, 4.0f));
    cloth->SetRandomAcceleration(Vector3f(3.0f, 2.0f, 6.0f));
    cloth->SetDamping(0.1f);
    MonoBehaviour* probe = demokit::AddBehaviour(*flag.gameObject, *gScript);

    Object* const objects[] = {mesh, flag.gameObject, flag.transform, renderer, cloth, probe};
    int64_t id = demokit::DeclareObjects(scene, objects, kFirstSceneLocalID);
    scene.DeclareExternalObject(gScript->GetInstanceID(), kManagerAssetsFile, kScriptLocalID);
    // Ids run from 9300 for the mesh to 9305 for the probe, in the order of the array above.
    id = kFirstSceneLocalID;
    scene.Add(*mesh, id++);
    scene.Add(*flag.gameObject, id++);
    scene.Add(*flag.transform, id++);
    scene.Add(*renderer, id++);
    scene.Add(*cloth, id++);
    return demokit::AddScriptBehaviour(scene, *probe, id, *gScript, "DemoClothProbe");
}
}  // namespace democloth
