/* A library that the second test plug-in needs; the tests leave it out of the search path. */
__attribute__((visibility("default"))) int TestPluginDependencyValue(void) { return 7; }
