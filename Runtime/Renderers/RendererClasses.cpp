// The renderer components' entries in the class registry: Renderer (abstract, with the message
// handlers and animation bindings of every renderer), MeshFilter, MeshRenderer, LineRenderer,
// SkinnedMeshRenderer, TrailRenderer, BillboardAsset, BillboardRenderer, SpriteRenderer, LODGroup, OcclusionPortal and
// OcclusionArea (SceneSettings is registered by the occlusion module).
#include "Objects/BaseClasses/ClassIDs.h"
#include "Renderers/BillboardRenderer.h"
#include "Renderers/LODGroup.h"
#include "Renderers/LineRenderer.h"
#include "Renderers/MeshFilter.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/OcclusionCulling.h"
#include "Renderers/SkinnedMeshRenderer.h"
#include "Renderers/SpriteRenderer.h"
#include "Renderers/TrailRenderer.h"
#include "Serialization/TransferRedirects.h"

namespace
{
// Runs the class registration alone; the other callbacks in this group follow it with the transfer
// redirects of their own type.
void RegisterRenderer() { Renderer::RegisterClassA(); }

// Bundles two steps into one argument-free function, because the registry call below takes a
// single registration callback per class. The class is registered first, then its transfer
// redirects; the functions after this one follow the same pattern.
void RegisterMeshFilter()
{
    MeshFilter::RegisterClassA();
    RegisterTransferRedirects<MeshFilter>();
}

void RegisterLineRenderer()
{
    LineRenderer::RegisterClassA();
    RegisterTransferRedirects<LineRenderer>();
}

void RegisterTrailRenderer()
{
    TrailRenderer::RegisterClassA();
    RegisterTransferRedirects<TrailRenderer>();
}

void RegisterBillboardAsset()
{
    BillboardAsset::RegisterClassA();
    RegisterTransferRedirects<BillboardAsset>();
}

void RegisterBillboardRenderer()
{
    BillboardRenderer::RegisterClassA();
    RegisterTransferRedirects<BillboardRenderer>();
}

void RegisterSpriteRenderer()
{
    SpriteRenderer::RegisterClassA();
    RegisterTransferRedirects<SpriteRenderer>();
}

void RegisterLODGroup()
{
    LODGroup::RegisterClassA();
    RegisterTransferRedirects<LODGroup>();
}

void RegisterSkinnedMeshRenderer()
{
    SkinnedMeshRenderer::RegisterClassA();
    RegisterTransferRedirects<SkinnedMeshRenderer>();
}

void RegisterMeshRenderer()
{
    MeshRenderer::RegisterClassA();
    RegisterTransferRedirects<MeshRenderer>();
}
}  // namespace

// Hands the registry one row per class: the class id, the registration callback, then the
// initialise, post-initialise and clean-up hooks. They are passed as function pointers, so no hook
// is run by this function itself. A new class needs both a callback above and a row here; a
// callback without a row is never handed over.
void RegisterRendererClasses()
{
    // The one row that fills all five arguments. Renderer is also listed ahead of the concrete
    // renderer classes.
    RegisterInitializeClassCallback(kClassIDRenderer, RegisterRenderer, Renderer::InitializeClass, Renderer::PostInitializeClass,
                                    Renderer::CleanupClass);
    // A null in a hook position means the class supplies nothing for that stage, here neither
    // post-initialise nor clean-up.
    RegisterInitializeClassCallback(kClassIDMeshFilter, RegisterMeshFilter, MeshFilter::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDMeshRenderer, RegisterMeshRenderer, MeshRenderer::InitializeClass, nullptr, nullptr);
    // Supplies a clean-up hook beside its initialise hook, as the line, trail and sprite renderers
    // also do.
    RegisterInitializeClassCallback(kClassIDSkinnedMeshRenderer, RegisterSkinnedMeshRenderer, SkinnedMeshRenderer::InitializeClass, nullptr,
                                    SkinnedMeshRenderer::CleanupClass);
    RegisterInitializeClassCallback(kClassIDLineRenderer, RegisterLineRenderer, LineRenderer::InitializeClass, nullptr,
                                    LineRenderer::CleanupClass);
    RegisterInitializeClassCallback(kClassIDTrailRenderer, RegisterTrailRenderer, TrailRenderer::InitializeClass, nullptr,
                                    TrailRenderer::CleanupClass);
    // No hooks at all: this asset class is registered and gets its redirects, nothing more.
    RegisterInitializeClassCallback(kClassIDBillboardAsset, RegisterBillboardAsset, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDBillboardRenderer, RegisterBillboardRenderer, BillboardRenderer::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(kClassIDSpriteRenderer, RegisterSpriteRenderer, SpriteRenderer::InitializeClass, nullptr,
                                    SpriteRenderer::CleanupClass);
    RegisterInitializeClassCallback(kClassIDLODGroup, RegisterLODGroup, LODGroup::InitializeClass, nullptr, nullptr);
    // The occlusion classes have no rows above; their own module's function takes care of them.
    RegisterOcclusionCullingClasses();
}
