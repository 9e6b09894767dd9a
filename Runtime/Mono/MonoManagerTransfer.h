/*
 * Moves the manager's script references and assembly names through any transfer type, with one
 * routine for reading and writing. Script ids go into a temporary ordered set, through the
 * transfer and back into the script manager, while the names are transferred in place. Names from
 * version 1 data are then adjusted.
 */
#pragma once
// MonoManager's transfer (included by MonoManager.h).

#include "Mono/MonoScript.h"
#include "Serialization/TransferPPtr.h"

struct CompareScriptPPtr
{
    bool operator()(const PPtr<MonoScript>& a, const PPtr<MonoScript>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
};
typedef std::set<PPtr<MonoScript>, CompareScriptPPtr, stl_allocator<PPtr<MonoScript>, kMemScriptManager> > ScriptReferenceSet;
typedef std::set<QorvaStr, std::less<QorvaStr>, stl_allocator<QorvaStr, kMemTempAlloc> > CustomDllSet;

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);

    // The set holds each script asset once, ordered by instance id; readers fill it anew.
    ScriptReferenceSet scripts;
    for (int id : m_MonoScriptManager.GetRuntimeScripts())
        scripts.insert(PPtr<MonoScript>::FromInstanceID(id));
    transfer.Transfer(scripts, "m_Scripts");
    MonoScriptManager::ScriptSet& ids = m_MonoScriptManager.GetRuntimeScripts();
    // After a read this takes over the loaded ids; after a write the set is unchanged, so the same
    // ids go back in.
    ids.clear();
    for (const PPtr<MonoScript>& script : scripts)
        ids.insert(script.GetInstanceID());

    transfer.Transfer(m_AssemblyNames, "m_AssemblyNames");

    if (transfer.IsOldVersion(1))
    {
        // For example, names X.dll, Y.dll and A.dll with custom entries A.dll and B.dll become
        // QorvaEngine.dll, an empty name, A.dll and B.dll.
        if (m_AssemblyNames.size() >= 2)
        {
            m_AssemblyNames[0] = "QorvaEngine.dll";
            m_AssemblyNames[1].clear();
        }
        CustomDllSet customDlls;
        transfer.Transfer(customDlls, "m_CustomDlls");
        for (const QorvaStr& name : customDlls)
        {
            bool present = false;
            for (const QorvaStr& existing : m_AssemblyNames)
                if (existing.size() == name.size() && existing.compare(0, name.size(), name.c_str(), name.size()) == 0)
                    present = true;
            if (!present)
                m_AssemblyNames.push_back(QorvaStr(name.c_str(), name.size()));
        }
    }
}
