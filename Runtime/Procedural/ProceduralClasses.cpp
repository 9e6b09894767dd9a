#include "Procedural/ProceduralClasses.h"

#include "Objects/BaseClasses/Object.h"
#include "Procedural/SubstanceArchive.h"
#include "Serialization/TransferRedirects.h"

namespace
{
void RegisterArchive()
{
    SubstanceArchive::RegisterClassA();
    RegisterTransferRedirects<SubstanceArchive>();
}
}  // namespace

void RegisterProceduralClasses()
{
    RegisterInitializeClassCallback(kClassIDSubstanceArchive, RegisterArchive, nullptr, nullptr, nullptr);
}
