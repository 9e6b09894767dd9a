#pragma once
// The demo's generic avatar, built at tool time by the AvatarBuilder from a small hierarchy
// (Crate / Body / Pelvis) with Pelvis as its root-motion bone; its name is "DemoAvatar".
#include "Animation/Avatar.h"

Avatar* MakeDemoAvatar();
