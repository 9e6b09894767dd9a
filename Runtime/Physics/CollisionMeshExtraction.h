#pragma once
// A mesh as the kit cooks it: its positions welded, every sub-mesh's triangles (strips unrolled)
// in one 16-bit list, and the map from the mesh's vertices to the welded ones. Meshes it cannot use
// are refused with an error naming the mesh.

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/QorvaString.h"
#include "Math/Vector3.h"

class Mesh;

bool ExtractCollisionTriangles(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& triangles, dynamic_array<uint16_t>& remap);
// "Scene hierarchy path "..."" of the mesh's owner (when it has one), ", ", the asset path text and
// " Mesh name "...""; appended to every refusal.
QorvaStr DescribeMesh(Mesh& mesh);
// "Mesh asset path """ for a mesh (the player keeps no asset paths), empty for none.
QorvaStr DescribeMeshAssetPath(Mesh* mesh);
