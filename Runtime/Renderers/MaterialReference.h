#pragma once
// Renderers hold their materials by reference. The material class lives with the shaders; while it
// is not in this tree yet, its reference type name is given here so that a renderer's material
// list keeps its stored form ("PPtr<Material>") and references stay instance ids.

#if __has_include("Shaders/Materials/Material.h")
#include "Shaders/Materials/Material.h"
#else
class Material
{
public:
    static const char* GetPPtrTypeString() { return "PPtr<Material>"; }
};
#endif
