#pragma once
// What the terrain physics tests share: the log capture.

#include "Terrain/TerrainPhysics/TerrainCollider.h"

#include <string>
#include <vector>

namespace terrainphysicstest
{
class LogLines
{
public:
    LogLines();
    ~LogLines();
    int Count(const std::string& part) const;
};
}  // namespace terrainphysicstest
