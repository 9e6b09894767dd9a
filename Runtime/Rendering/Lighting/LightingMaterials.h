#pragma once
// The materials of the halo and lens-flare steps. Each step keeps one internal material made from
// the step's shader: created on first use (hide flags 61) when the shader's active sub-shader has
// enough passes, re-pointed when the step's shader changes, and missing (the step draws nothing)
// without a shader. The shaders are those the graphics settings give the halo and lens-flare steps,
// else the built-in "Hidden/Internal-Halo" and "Hidden/Internal-Flare" that the game's shader
// registry names.

#include "Serialization/TransferPPtr.h"

class Material;
class Shader;

// Keeps `slot` in step with `shader` and returns the slot's material, or null when there is no
// shader or it has fewer than `minimumPasses` passes (that logs "This custom render path shader
// needs to have at least %i passes.").
Material* UpdateBuiltinStepMaterial(Shader* shader, PPtr<Material>& slot, int minimumPasses, int hideFlags);

extern const char* const kHaloShaderName;
extern const char* const kFlareShaderName;

// The halo and flare material functions of the player: the built-in shaders' materials.
Material* GetBuiltinHaloMaterial();
Material* GetBuiltinFlareMaterial();
// Installs them into the halo and flare drawing; `Uninstall…` restores the logging stand-ins.
void InstallBuiltinLightingMaterials();
void UninstallBuiltinLightingMaterials();
