/*
 * Builds a row of static 2D colliders and a separate scripted rigid body, then puts them into a
 * scene file in two passes. The first pass declares a local id for each object and the second adds
 * the objects under those ids. Both passes count up from the caller's start id without storing the
 * numbers, so they must get the same start id and visit the objects in the same order.
 */
#include "DemoQueries2D.h"
#include "DemoKit.h"

#include "Mono/MonoBehaviour.h"
#include "Mono/MonoScript.h"
#include "Objects/GameObjects/GameObject.h"
#include "Objects/Transform/Transform.h"
#include "Physics2D/BoxCollider2D.h"
#include "Physics2D/CircleCollider2D.h"
#include "Physics2D/Rigidbody2D.h"

#include <cmath>

namespace demoqueries2d
{
QueryRow MakeQueryRow(MonoScript& script, MonoScript& bodyScript)
{
    QueryRow row;
    for (int i = 0; i < kShapeCount; ++i)
    {
        const QueryShape& shape = kShapes[i];
        Transform* transform = nullptr;
        GameObject* go = demokit::MakeObject(shape.name, transform);
        transform->SetLocalPosition(Vector3f(shape.centre[0], shape.centre[1], shape.depth));
        // A turn about z is stored as a quaternion of the half angle, with the factor converting
        // degrees to radians: 30 degrees gives half = 0.2618, so z = 0.2588 and w = 0.9659.
        const float half = 0.5f * shape.degrees * 0.017453292f;
        transform->SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        // Exactly one of circles[i] and boxes[i] gets set; the other keeps its null initializer,
        // which is how the two passes below tell the shapes apart.
        if (shape.size[1] < 0.0f)
        {
            CircleCollider2D* circle = NewObject<CircleCollider2D>();
            circle->Reset();
            circle->SetRadius(shape.size[0]);
            circle->SetIsTrigger(shape.trigger);
            GameObject::AddComponentInternal(*go, circle);
            row.circles[i] = circle;
        }
        else
        {
            BoxCollider2D* box = NewObject<BoxCollider2D>();
            box->Reset();
            box->SetSize(Vector2f(shape.size[0], shape.size[1]));
            box->SetIsTrigger(shape.trigger);
            GameObject::AddComponentInternal(*go, box);
            row.boxes[i] = box;
        }
        row.gameObjects[i] = go;
        row.transforms[i] = transform;
    }
    row.script = demokit::AddBehaviour(*row.gameObjects[0], script);

    row.bodyObject = NewObject<GameObject>();
    row.bodyObject->SetName(kBodyName);
    row.bodyObject->SetActiveBitInternal(true);
    row.bodyTransform = NewObject<Transform>();
    GameObject::AddComponentInternal(*row.bodyObject, row.bodyTransform);
    row.bodyTransform->SetLocalPosition(Vector3f(kBodyStart[0], kBodyStart[1], 0.0f));
    row.body = NewObject<Rigidbody2D>();
    row.body->Reset();
    GameObject::AddComponentInternal(*row.bodyObject, row.body);
    row.bodyBox = NewObject<BoxCollider2D>();
    row.bodyBox->Reset();
    row.bodyBox->SetSize(Vector2f(kBodySize[0], kBodySize[1]));
    GameObject::AddComponentInternal(*row.bodyObject, row.bodyBox);
    row.bodyScript = demokit::AddBehaviour(*row.bodyObject, bodyScript);
    return row;
}

// Uses three ids per shape, one for the query script and five for the body, 18 in all: from 100,
// the shapes take 100 to 111, the script 112, the body 113 to 117, and 118 is returned.
int64_t DeclareQueryRow(const QueryRow& row, DemoFileWriter& file, int64_t id)
{
    for (int i = 0; i < kShapeCount; ++i)
    {
        file.DeclareLocalObject(row.gameObjects[i]->GetInstanceID(), id++);
        file.DeclareLocalObject(row.transforms[i]->GetInstanceID(), id++);
        const Object* collider = row.circles[i] != nullptr ? static_cast<Object*>(row.circles[i]) : static_cast<Object*>(row.boxes[i]);
        file.DeclareLocalObject(collider->GetInstanceID(), id++);
    }
    file.DeclareLocalObject(row.script->GetInstanceID(), id++);
    for (const Object* object : {static_cast<const Object*>(row.bodyObject), static_cast<const Object*>(row.bodyTransform),
                                 static_cast<const Object*>(row.body), static_cast<const Object*>(row.bodyBox),
                                 static_cast<const Object*>(row.bodyScript)})
        file.DeclareLocalObject(object->GetInstanceID(), id++);
    return id;
}

// Any object added to or moved within the row needs the same change in DeclareQueryRow, or the
// later ids no longer match their declarations.
int64_t WriteQueryRow(const QueryRow& row, DemoFileWriter& file, int64_t id, int16_t scriptType, int16_t bodyScriptType)
{
    for (int i = 0; i < kShapeCount; ++i)
    {
        file.Add(*row.gameObjects[i], id++);
        file.Add(*row.transforms[i], id++);
        if (row.circles[i] != nullptr)
            file.Add(*row.circles[i], id++);
        else
            file.Add(*row.boxes[i], id++);
    }
    file.AddScriptComponent(*row.script, id++, scriptType);
    file.Add(*row.bodyObject, id++);
    file.Add(*row.bodyTransform, id++);
    file.Add(*row.body, id++);
    file.Add(*row.bodyBox, id++);
    file.AddScriptComponent(*row.bodyScript, id++, bodyScriptType);
    return id;
}
}  // namespace demoqueries2d
