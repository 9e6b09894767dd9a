#pragma once
// The JSON serialization module fills its module record (binding registration, setup, cleanup)
// while the player library initialises. Its binding table, for hosts that register bindings
// themselves: names ending in a null entry, and the native function of each name (made from the
// module's binding declarations, Declarations/JSONSerialize.bindings).
const char* const* GetJSONSerializeBindingNames();
const void* const* GetJSONSerializeBindingFunctions();
