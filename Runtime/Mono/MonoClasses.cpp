// Registration of the runtime host's persistent classes (TextAsset, MonoBehaviour, MonoScript,
// MonoManager) and of their transfer entry points, and the store of the script-field transfer.
#include "Mono/MonoBehaviour.h"
#include "Mono/MonoManager.h"
#include "Mono/MonoScript.h"
#include "Mono/ScriptFieldTransfer.h"
#include "Mono/TextAsset.h"
#include "Serialization/TransferRedirects.h"

namespace
{
ScriptFieldTransferFunctions gScriptFieldTransfer;

void InitializeTextAsset() { RegisterTransferRedirects<TextAsset>(); }
void InitializeMonoScript() { RegisterTransferRedirects<MonoScript>(); }
void InitializeMonoManager() { RegisterTransferRedirects<MonoManager>(); }
void InitializeMonoBehaviour()
{
    // Besides its transfer entry points, MonoBehaviour needs class-wide setup, which the other
    // three initialisers don't have.
    RegisterTransferRedirects<MonoBehaviour>();
    MonoBehaviour::InitializeClass();
}
} // namespace

// The table is copied, so the caller's struct may go away after the call. Null puts back a
// default-constructed table.
void SetScriptFieldTransferFunctions(const ScriptFieldTransferFunctions* functions)
{
    gScriptFieldTransfer = functions ? *functions : ScriptFieldTransferFunctions();
}

const ScriptFieldTransferFunctions& GetScriptFieldTransferFunctions() { return gScriptFieldTransfer; }

// Pairs each class id with its registration function and initialiser. MonoBehaviour alone also
// passes a cleanup function, the counterpart of the InitializeClass call in its initialiser.
void RegisterMonoClasses()
{
    RegisterInitializeClassCallback(kClassIDTextAsset, &TextAsset::RegisterClassA, InitializeTextAsset, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDMonoBehaviour, &MonoBehaviour::RegisterClassA, InitializeMonoBehaviour, nullptr,
                                    &MonoBehaviour::CleanupClass);
    RegisterInitializeClassCallback(kClassIDMonoScript, &MonoScript::RegisterClassA, InitializeMonoScript, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDMonoManager, &MonoManager::RegisterClassA, InitializeMonoManager, nullptr, nullptr);
}

// Installs the same transfer entry points directly, without MonoBehaviour::InitializeClass. A
// class added to RegisterMonoClasses with its own redirects needs a line here too.
void RegisterMonoTransferRedirects()
{
    RegisterTransferRedirects<TextAsset>();
    RegisterTransferRedirects<MonoScript>();
    RegisterTransferRedirects<MonoManager>();
    RegisterTransferRedirects<MonoBehaviour>();
}
