/*
 * Ties a script asset, known by class, namespace and assembly name, to its managed class through a
 * reference-counted cache. Awaking runs RebuildFromAwake, on the loading thread or in
 * AwakeFromLoad, which swaps the old cache for one built for the class it finds. A script created
 * from a class takes its names from it, registers with the script manager and then awakes the same
 * way.
 */
#include "Mono/MonoScript.h"

#include "Mono/MonoManager.h"
#include "Mono/MonoScriptCache.h"
#include "Mono/ScriptingAPI.h"

IMPLEMENT_OBJECT_CLASS(MonoScript, "MonoScript", false, false)

MonoScript::MonoScript(MemLabelIdentifier label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_ScriptCache(nullptr), m_MadeForClass(nullptr), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript() {}

void MonoScript::MainThreadCleanup()
{
    // Gives back the reference RebuildFromAwake took; clearing the pointer makes GetClass return
    // null and GetScriptType -1 from then on.
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
    TextAsset::MainThreadCleanup();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeFromLoad(mode);
    // The persistent manager passes this mode after the loading thread already rebuilt the binding.
    if (mode != kDidLoadThreaded)
        RebuildFromAwake();
}

void MonoScript::AwakeFromLoadThreaded() { RebuildFromAwake(); }

MonoClass* MonoScript::GetClass() const { return m_ScriptCache ? m_ScriptCache->m_Class : nullptr; }
int MonoScript::GetScriptType() const { return m_ScriptCache ? m_ScriptCache->m_ScriptType : -1; }

QorvaStr MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::Init(const QorvaStr& className, const QorvaStr& nameSpace, const QorvaStr& assemblyName)
{
    SetScriptText(QorvaStr(), false);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_MadeForClass = nullptr;
    m_IsEditorScript = false;
    m_PropertiesHash.Reset();
    if (ScriptingManager* manager = GetScriptingManagerPtr())
        manager->GetMonoScriptManager().RegisterRuntimeScript(this);
}

void MonoScript::Init(MonoClass* klass)
{
    Init(scripting_class_get_name(klass), scripting_class_get_namespace(klass), scripting_class_get_assembly_name(klass));
    // Set after the other overload has run, since that one resets it to null.
    m_MadeForClass = klass;
}

void MonoScript::RebuildFromAwake()
{
    MonoClass* klass = m_MadeForClass;
    MonoManager* manager = GetMonoManagerPtr();
    // A class handed to Init wins over the look-up by name.
    if (klass == nullptr && manager != nullptr)
        klass = manager->GetMonoClassWithAssemblyName(m_ClassName.c_str(), m_Namespace.c_str(), m_AssemblyName.c_str());
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
    // The class may still be null here and the result is used unchecked, so GetOrCreateScriptCache
    // must return a cache even then.
    m_ScriptCache = GetOrCreateScriptCache(klass, m_IsEditorScript, this);
    m_ScriptCache->Retain();
}

MonoScript* CreateMonoScriptForClass(MonoClass* klass)
{
    MonoScript* script = static_cast<MonoScript*>(Object::Produce(kClassIDMonoScript, 0, kMemBaseObject, kCreateObjectDefault));
    script->Reset();
    // Init must come before AwakeFromLoad, which builds the cache from the class set here.
    script->Init(klass);
    script->AwakeFromLoad(static_cast<AwakeFromLoadMode>(4));
    return script;
}

MonoScript* FindMonoScriptForClass(MonoClass* klass)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager && klass ? manager->GetMonoScriptManager().FindRuntimeScript(klass) : nullptr;
}

MonoScript* FindMonoScriptByClassName(const char* className)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager ? manager->GetMonoScriptManager().FindRuntimeScript(className) : nullptr;
}

void ConvertOldAssemblyIdentifier(const QorvaStr& identifier, QorvaStr& assemblyName, QorvaStr& nameSpace)
{
    if (identifier == "Qorva Engine Special")
    {
        assemblyName = "QorvaEngine.dll";
        nameSpace = "QorvaEngine";
    }
    else if (identifier == "Qorva Editor Special")
    {
        assemblyName = "QorvaEditor.dll";
        nameSpace = "QorvaEditor";
    }
    else
        assemblyName = "Assembly - " + identifier + ".dll";
}
