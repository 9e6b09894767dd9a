#pragma once

// The runtime form of a shader: its sub-shaders in order of preference, the one that runs (by level
// of detail and per render path), its queue and tag-driven flags, and the removal of passes and
// sub-shaders the device cannot run.

#include "Shaders/Tinctor/ShaderPass.h"

#include <climits>
#include <map>
#include <utility>
#include <vector>

class Shader;
template<class T> class PPtr;

namespace Tinctor
{
enum { kRenderPathGroupCount = 6, kRenderPathGroupNone = 6 };
// The render path group of a light mode (6 for none).
int GetRenderPathGroup(int lightMode);

class SubShader
{
public:
    SubShader() = default;
    SubShader(const SubShader&) = delete;
    ~SubShader();
    // A copy sharing the source's passes (each retained once more), its computed fields cleared.
    static SubShader* CopyForFallback(const SubShader& source);
    void AddPass(Pass* pass);  // takes the caller's reference
    bool RemoveUnsupportedPasses();
    void UpdateFromTags();
    int FindPassWithLightMode(int lightMode) const;
    // Appends, retaining each, every pass whose name equals the given one byte for byte.
    void AddUsePassMatches(const QorvaStr& name, dynamic_array<Pass*>& out) const;

    dynamic_array<Pass*> passes{kMemDynamicArray};
    int passCount = 0;
    std::map<int, int> tags;
    int lod = 0;
    int renderPathMask = 0;
    bool hasForwardAddPass = false;
    bool forwardBaseOnlyDirectional = false;
    bool forwardAddShadows = false;
    bool hasLitPathPasses = false;
    bool castsShadows = true;
    int shadowCasterPass = -1;
    int queue = -1;
};

class RuntimeShader
{
public:
    RuntimeShader() = default;
    RuntimeShader(const RuntimeShader&) = delete;
    ~RuntimeShader();

    void UpdateActiveSubShader();
    void SetMaximumLOD(int lod);
    int GetTag(int nameId, bool activeOnly) const;
    int GetSubShaderQueue(int index) const;
    void PrepareDeviceStates(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    void DetachUnsupportedSubShaders();
    void RemoveUnsupportedSubShaders();
    // Steps after the sub-shaders are in: removal of what cannot run, then the state properties.
    void FinishLoad();
    // The same, first looking up every dependency by name (a console line for each one missing).
    void FinishLoad(std::vector<PPtr<Shader> >& dependencyList, bool baked);
    // Appends copies of the fallback shader's sub-shaders (found by name).
    void AddFallbackSubShaders(std::vector<PPtr<Shader> >& dependencyList, bool baked);
    // The shader name of the first dependency with that name, null when none.
    const QorvaStr* FindDependency(const char* name) const;

    std::vector<SubShader*> subShaders;
    std::vector<SubShader*> removedSubShaders;
    int pathSubShader[kRenderPathGroupCount] = {-1, -1, -1, -1, -1, -1};
    int activeSubShader = 0;
    int queue = 2000;
    int maximumLOD = -1;
    bool ignoreProjector = false;
    int disableBatching = 0;
    bool hasLitPathPasses = false;
    dynamic_array<int> stateProperties{kMemDynamicArray};
    ShaderPropertySheet* defaultProperties = nullptr;
    QorvaStr customEditorName;
    QorvaStr fallbackName;
    std::vector<std::pair<QorvaStr, QorvaStr> > dependencies;
};

// The largest level of detail any shader runs at (INT_MAX unless lowered).
int GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(int lod);
}  // namespace Tinctor
