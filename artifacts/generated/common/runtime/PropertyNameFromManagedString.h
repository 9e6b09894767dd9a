#pragma once
// Shader property names that scripts give as managed strings (shader, material, compute-shader and
// render-texture bindings).

#include "Mono/MonoTypes.h"
#include "GfxDevice/ShaderPropertyNames.h"

// The interned id of the string's text; a null string gives the id -1. A name shorter than 256
// characters, all below 128, is copied byte by byte without the runtime; any other name is converted
// to UTF-8 by the runtime. Both ways intern the same text.
Tinctor::FastPropertyName FastPropertyNameFromManagedString(MonoString* text);
