#pragma once
// The 2D test game's query row (DemoQueries2DScene.h): its static colliders and, on the first, the
// query script, written into the 2D game's scene after the rest of it.

#include "DemoFileWriter.h"
#include "DemoQueries2DScene.h"

class BoxCollider2D;
class CircleCollider2D;
class GameObject;
class MonoBehaviour;
class MonoScript;
class Rigidbody2D;
class Transform;

namespace demoqueries2d
{
struct QueryRow
{
    GameObject* gameObjects[kShapeCount] = {};
    Transform* transforms[kShapeCount] = {};
    CircleCollider2D* circles[kShapeCount] = {};  // the circle's, or null
    BoxCollider2D* boxes[kShapeCount] = {};       // the box's, or null
    MonoBehaviour* script = nullptr;              // the query script, on the first shape
    // The scripted body (kBodyName) and its script.
    GameObject* bodyObject = nullptr;
    Transform* bodyTransform = nullptr;
    Rigidbody2D* body = nullptr;
    BoxCollider2D* bodyBox = nullptr;
    MonoBehaviour* bodyScript = nullptr;
};

// Makes the row's game objects, transforms, colliders and the behaviour running `script`, and the
// scripted body with the behaviour running `bodyScript`.
QueryRow MakeQueryRow(MonoScript& script, MonoScript& bodyScript);
// Declares the row's objects from `id` on, then writes them in the same order (the behaviour as
// script type `scriptType`, the body's as `bodyScriptType`). Each answers the id after the row's last.
int64_t DeclareQueryRow(const QueryRow& row, DemoFileWriter& file, int64_t id);
int64_t WriteQueryRow(const QueryRow& row, DemoFileWriter& file, int64_t id, int16_t scriptType, int16_t bodyScriptType);
}  // namespace demoqueries2d
