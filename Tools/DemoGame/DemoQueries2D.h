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
};

// Makes the row's game objects, transforms, colliders and the behaviour running `script`.
QueryRow MakeQueryRow(MonoScript& script);
// Declares the row's objects from `id` on, then writes them in the same order (the behaviour as
// script type `scriptType`).
void DeclareQueryRow(const QueryRow& row, DemoFileWriter& file, int64_t id);
void WriteQueryRow(const QueryRow& row, DemoFileWriter& file, int64_t id, int16_t scriptType);
}  // namespace demoqueries2d
