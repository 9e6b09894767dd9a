#pragma once
// The web request module's scripting bindings: the upload handler, download handler and request
// tables, registered in that order.

#include <cstddef>

// Returns the number of bindings registered.
size_t RegisterWebRequestBindings();
