#pragma once
// Presets of procedural materials (ProceduralMaterial::GetPreset and SetPreset): the attribute
// scanner of one preset line.

#include "Foundation/Strings/QorvaString.h"

#include <vector>

// The comma-separated items of one attribute of a line; 0 when it is absent or malformed.
int ParsePresetAttribute(std::vector<QorvaStr>& values, const QorvaStr& attributeName, const QorvaStr& line);
