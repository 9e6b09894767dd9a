/*
 * Builds game objects and components in memory, bends some of their links and writes them, so that
 * the file holds references that lead nowhere or to the wrong kind of object. The small makers
 * return loose objects; AddBrokenObjects attaches them, declares their ids and adds them. A link
 * is broken by declaring an id without adding its object, by altering or leaving out an entry in a
 * component list, or by setting an owner on the component's side alone.
 */
#include "DemoBrokenObjects.h"

#include "DemoFileWriter.h"

#include "Meshes/Mesh.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Rendering/Camera.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Shaders/Materials/Material.h"

namespace
{
GameObject* MakeGameObject(const char* name)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    go->SetActiveBitInternal(true);
    return go;
}

Camera* MakeCamera()
{
    Camera* camera = NewObject<Camera>();
    camera->Reset();
    camera->SetDepth(5.0f);
    return camera;
}

MeshRenderer* MakeRenderer(Material* material)
{
    MeshRenderer* renderer = NewObject<MeshRenderer>();
    // The slot count comes first, since slot 0 has to exist before a material goes into it.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    return renderer;
}

MeshFilter* MakeFilter(Mesh* mesh)
{
    MeshFilter* filter = NewObject<MeshFilter>();
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    return filter;
}
}  // namespace

void AddBrokenObjects(DemoFileWriter& file, int64_t firstLocalID, Mesh* mesh, Material* material)
{
    // Ids run upwards in the order of written[], which has seventeen objects: with firstLocalID
    // 1000 they take 1000 to 1016, clear of the missing ones at 1090 and 1091.
    int64_t next = firstLocalID;
    // Objects the file names but never holds: 90 ids on, none of them written.
    int64_t missingID = firstLocalID + 90;
    // Gives an object an id without adding it, so that references to it are written as an id at
    // which the file has nothing.
    auto missing = [&](Object& object) { file.DeclareLocalObject(object.GetInstanceID(), missingID++); };

    GameObject* noTransformCamera = MakeGameObject("Camera Without Transform");
    Camera* camera = MakeCamera();
    GameObject::AddComponentInternal(*noTransformCamera, camera);

    GameObject* noTransformRenderer = MakeGameObject("Renderer Without Transform");
    MeshFilter* filter = MakeFilter(mesh);
    MeshRenderer* renderer = MakeRenderer(material);
    GameObject::AddComponentInternal(*noTransformRenderer, filter);
    GameObject::AddComponentInternal(*noTransformRenderer, renderer);

    GameObject* missingTransformRenderer = MakeGameObject("Renderer With A Missing Transform");
    Transform* lostTransform = NewObject<Transform>();
    MeshFilter* filter2 = MakeFilter(mesh);
    MeshRenderer* renderer2 = MakeRenderer(material);
    GameObject::AddComponentInternal(*missingTransformRenderer, lostTransform);
    GameObject::AddComponentInternal(*missingTransformRenderer, filter2);
    GameObject::AddComponentInternal(*missingTransformRenderer, renderer2);
    missing(*lostTransform);

    GameObject* listedAsTransform = MakeGameObject("Camera Listed As Transform");
    Camera* camera2 = MakeCamera();
    GameObject::AddComponentInternal(*listedAsTransform, camera2);
    // The camera is the sole entry, at index 0. Just the class id recorded beside it changes; the
    // entry still points to the camera.
    listedAsTransform->GetComponentContainerInternal()[0].first = kClassIDTransform;

    // Components whose game object is not in the file and which no game object lists.
    GameObject* lostOwner = MakeGameObject("Lost Owner");
    missing(*lostOwner);
    Camera* ownerlessCamera = MakeCamera();
    // Sets the camera's link to its owner without the entry in the owner's component list that
    // AddComponentInternal would make.
    ownerlessCamera->SetGameObjectInternal(lostOwner);
    MeshRenderer* ownerlessRenderer = MakeRenderer(material);
    ownerlessRenderer->SetGameObjectInternal(lostOwner);

    // A transform of a game object the file does not hold, with a whole child.
    Transform* orphan = NewObject<Transform>();
    orphan->SetGameObjectInternal(lostOwner);
    GameObject* child = MakeGameObject("Child Of An Orphan");
    Transform* childTransform = NewObject<Transform>();
    GameObject::AddComponentInternal(*child, childTransform);
    childTransform->SetLocalPosition(Vector3f(0.0f, -50.0f, 0.0f));
    MeshFilter* childFilter = MakeFilter(mesh);
    MeshRenderer* childRenderer = MakeRenderer(material);
    GameObject::AddComponentInternal(*child, childFilter);
    GameObject::AddComponentInternal(*child, childRenderer);
    // The link is set by hand on both sides, the child's parent and the orphan's children, so that
    // the two agree and the orphan's lost owner is the damage here.
    childTransform->GetParentPtrInternal() = orphan;
    orphan->GetChildrenInternal().push_back(childTransform);

    // Declared first, so that references to later objects resolve; then written in the same order.
    Object* const written[] = {noTransformCamera, camera, noTransformRenderer, filter, renderer,
                               missingTransformRenderer, filter2, renderer2, listedAsTransform, camera2,
                               ownerlessCamera, ownerlessRenderer, orphan, child, childTransform, childFilter,
                               childRenderer};
    for (Object* object : written)
        file.DeclareLocalObject(object->GetInstanceID(), next++);
    // Starts over, so that the Add calls repeat the ids declared above. They have to keep the
    // order of written[], or references would lead to other objects.
    next = firstLocalID;
    file.Add(*noTransformCamera, next++);
    file.Add(*camera, next++);
    file.Add(*noTransformRenderer, next++);
    file.Add(*filter, next++);
    file.Add(*renderer, next++);
    file.Add(*missingTransformRenderer, next++);
    file.Add(*filter2, next++);
    file.Add(*renderer2, next++);
    file.Add(*listedAsTransform, next++);
    file.Add(*camera2, next++);
    file.Add(*ownerlessCamera, next++);
    file.Add(*ownerlessRenderer, next++);
    file.Add(*orphan, next++);
    file.Add(*child, next++);
    file.Add(*childTransform, next++);
    file.Add(*childFilter, next++);
    file.Add(*childRenderer, next++);
}
