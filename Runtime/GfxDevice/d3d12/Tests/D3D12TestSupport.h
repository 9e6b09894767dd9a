#pragma once
// What the Direct3D 12 tests share: lavapipe as the only Vulkan device (VK_ICD_FILENAMES set to its
// manifest, never the machine's default), and programs assembled from text.

#include <cstdlib>
#include <string>

#include "Foundation/Containers/DynamicArray.h"
#include "Platform/DXGI/DXGIVulkan.h"
#include "ShaderAssembler.h"

inline void UseLavapipeOnly()
{
    setenv("VK_ICD_FILENAMES", QORVA_LAVAPIPE_ICD, 1);
    // vkd3d's notes about flags it ignores go nowhere.
    setenv("VKD3D_DEBUG", "none", 1);
    // As the player does, once: the driver stays loaded (and its frames named in leak reports).
    static const bool kept = KeepVulkanDriversLoaded();
    (void)kept;
}

inline dynamic_array<uint8_t> AssembleForTest(const std::string& text)
{
    dynamic_array<uint8_t> container;
    std::string error;
    if (!AssembleShader(text, container, error))
        container.clear();
    return container;
}
