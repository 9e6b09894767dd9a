/* A game's native plug-in for the demo's tests: the demo script imports it by its bare name. */
__attribute__((visibility("default"))) int qorva_demo_plugin_add(int a, int b)
{
    return a + b;
}
