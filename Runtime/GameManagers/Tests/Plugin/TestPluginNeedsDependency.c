/* A 64-bit plug-in whose own dependency is missing at load time. */
int TestPluginDependencyValue(void);
__attribute__((visibility("default"))) int QorvaUsesDependency(void) { return TestPluginDependencyValue(); }
