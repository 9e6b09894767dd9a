#pragma once
// Registers the transport's scripting bindings (the module's binding-registration callback).
void RegisterQNetBindings();
