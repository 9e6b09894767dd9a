/*
 * Hands the class system one callback per procedural class that registers the class and its
 * transfer redirects; the material's entry also ties the substance system's lifetime to the
 * classes.
 */
#include "Procedural/ProceduralClasses.h"

#include "Objects/BaseClasses/Object.h"
#include "Procedural/ProceduralMaterial.h"
#include "Procedural/ProceduralTexture.h"
#include "Procedural/SubstanceArchive.h"
#include "Procedural/SubstanceSystem.h"
#include "Serialization/TransferRedirects.h"

namespace
{
void RegisterArchive()
{
    SubstanceArchive::RegisterClassA();
    RegisterTransferRedirects<SubstanceArchive>();
}

void RegisterMaterial()
{
    ProceduralMaterial::RegisterClassA();
    RegisterTransferRedirects<ProceduralMaterial>();
}

void RegisterTexture()
{
    ProceduralTexture::RegisterClassA();
    RegisterTransferRedirects<ProceduralTexture>();
}
}  // namespace

// Only stores callbacks under the class IDs; RegisterArchive, RegisterMaterial and RegisterTexture
// are not called from here.
void RegisterProceduralClasses()
{
    RegisterInitializeClassCallback(kClassIDSubstanceArchive, RegisterArchive, nullptr, nullptr, nullptr);
    // The processing system lives from the classes' post-initialisation to their cleanup.
    RegisterInitializeClassCallback(kClassIDProceduralMaterial, RegisterMaterial, nullptr, CreateSubstanceSystem, DestroySubstanceSystem);
    RegisterInitializeClassCallback(kClassIDProceduralTexture, RegisterTexture, nullptr, nullptr, nullptr);
}
