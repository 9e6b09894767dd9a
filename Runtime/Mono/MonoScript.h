#pragma once
// MonoScript: the asset that names one managed script class by assembly, namespace and class name,
// holding the shared script cache of that class.

#include "Foundation/Hashes/Hash128.h"
#include "Mono/MonoTypes.h"
#include "Mono/TextAsset.h"
#include "Serialization/SerializeSharedTypes.h"

struct MonoScriptCache;

class MonoScript : public TextAsset
{
    DECLARE_OBJECT_CLASS(MonoScript, TextAsset)
public:
    MonoScript(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoScript() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }
    const QorvaStr& GetScriptClassName() const override { return m_ClassName; }

    MonoClass* GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    QorvaStr GetScriptFullClassName() const;
    const QorvaStr& GetNameSpace() const { return m_Namespace; }
    const QorvaStr& GetAssemblyName() const { return m_AssemblyName; }
    int GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    // Describes the class (assets made at run time) and enters the asset in the run-time set; the
    // asset stays bound to this class, not to another loaded assembly's class of the same names.
    void Init(MonoClass* klass);
    void Init(const QorvaStr& className, const QorvaStr& nameSpace, const QorvaStr& assemblyName);
    // Resolves the class (the one the asset was made for, else by its names) and swaps in the
    // shared cache of the class.
    void RebuildFromAwake();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    int32_t m_ExecutionOrder;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    // The class a run-time asset was made for: the names alone find the first loaded assembly of
    // that name, which a second copy of an assembly shares. Null for loaded assets.
    MonoClass* m_MadeForClass;
    QorvaStr m_ClassName;
    QorvaStr m_Namespace;
    QorvaStr m_AssemblyName;
    bool m_IsEditorScript;
};

MonoScript* CreateMonoScriptForClass(MonoClass* klass);
MonoScript* FindMonoScriptForClass(MonoClass* klass);
MonoScript* FindMonoScriptByClassName(const char* className);
inline MonoScript* FindMonoScriptByClassName(const QorvaStr& className) { return FindMonoScriptByClassName(className.c_str()); }
// Version-1 identifiers: "Qorva Engine Special", "Qorva Editor Special", else "Assembly - X.dll".
void ConvertOldAssemblyIdentifier(const QorvaStr& identifier, QorvaStr& assemblyName, QorvaStr& nameSpace);

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The script text is not stored: the named-object fields come next.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 16);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 16);
    transfer.Transfer(m_ClassName, "m_ClassName", 16);
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", 16);
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 16);
    transfer.Align();
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        QorvaStr identifier;
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        ConvertOldAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
    }
}
