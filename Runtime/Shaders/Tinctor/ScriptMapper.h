#pragma once

// ScriptMapper (class 94, manager slot 4): the registry from the names that shader texts declare
// to the shaders the game ships, and the lookup that resolves Fallback, UsePass and Dependency
// references while shaders are built.

#include "Objects/BaseClasses/GameManager.h"
#include "Shaders/Tinctor/Shader.h"

#include <map>

struct ShaderPPtrLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
};

class NameToObjectMap
{
public:
    typedef std::map<PPtr<Shader>, QorvaStr, ShaderPPtrLess> ObjectToName;
    typedef std::multimap<QorvaStr, PPtr<Shader> > NameToObject;
    static const char* GetTypeString() { return "NameToObjectMap"; }

    void Add(const QorvaStr& name, int instanceID);
    bool RemoveObject(int instanceID);
    Shader* FindObject(const char* name) const;
    void RebuildNameMap();
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (transfer.IsReading())
            m_ObjectToName.clear();
        transfer.Transfer(m_ObjectToName, "m_ObjectToName");
        if (transfer.IsReading())
            RebuildNameMap();
    }

private:
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ScriptMapper, GlobalGameManager)
public:
    ScriptMapper(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    Shader* FindShader(const char* name) const;
    void AddShader(Shader& shader);
    void AddBuiltinShader(const char* name, int instanceID);
    NameToObjectMap& GetShaders() { return m_Shaders; }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if ((transfer.GetFlags() & 0x2000000u) == 0 || m_PreloadShaders)
            transfer.Transfer(m_Shaders, "m_Shaders");
        transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
    }

private:
    bool m_PreloadShaders = false;
    NameToObjectMap m_Shaders;
};

ScriptMapper* GetScriptMapperPtr();
// The new name of an old built-in shader name, or null.
const char* FindLegacyBuiltinShaderName(const char* name);
// The shader a Fallback, UsePass or Dependency names: within the dependency list only when baked,
// else through the ScriptMapper (then recorded in the list). The current shader name survives.
Shader* FindShaderForReference(const char* name, ShaderDependencyList& dependencies, bool baked);
void RegisterScriptMapperClass();
// Shader and ScriptMapper join the class registration (before the classes are initialised).
void RegisterTinctorClasses();
