/*
 * Fills the wind shader properties of the renderer beside a Tree each time that renderer is about
 * to be drawn. The message handler leads to OnWillRenderObject, which writes the summed wind zone
 * force for a tree without a wind asset and calls SetupWind for one with an asset. Within a LOD
 * group, trees that name the same asset share one master tree, whose wind instance, local wind and
 * update time serve them all. The master's sheet is computed once per game time and the other
 * renderers copy from it.
 */
#include "Terrain/Tree.h"
#include "Renderers/BillboardRenderer.h"

#include "GfxDevice/ShaderPropertySheet.h"
#include "Input/TimeManager.h"
#include "Objects/BaseClasses/ClassIDs.h"
#include "Objects/GameObjects/MessageIdentifiers.h"
#include "Objects/Transform/Transform.h"
#include "Renderers/LODGroup.h"
#include "Renderers/MeshRenderer.h"
#include "Renderers/Renderer.h"
#include "Serialization/TransferRedirects.h"
#include "Shaders/Materials/Material.h"
#include "Terrain/SpeedTreeWind.h"
#include "Terrain/WindZone.h"

#include <algorithm>

IMPLEMENT_OBJECT_CLASS(Tree, "Tree", false, true)

namespace
{
// Asks for the base renderer class, so mesh and billboard renderers are both found. Null when the
// component is on no game object.
Renderer* FindRenderer(const Qorva::Component& component)
{
    if (component.GetGameObjectPtr() == nullptr)
        return nullptr;
    return static_cast<Renderer*>(component.GetGameObject().QueryComponentImplementation(kClassIDRenderer));
}

Tree* FindTree(const Renderer& renderer)
{
    if (renderer.GetGameObjectPtr() == nullptr)
        return nullptr;
    return static_cast<Tree*>(renderer.GetGameObject().QueryComponentImplementation(kClassIDTree));
}

// Compares the exact class, so types derived from MeshRenderer fail here although they pass
// IsDerivedFrom.
bool IsExactlyMeshRenderer(const Renderer& renderer) { return renderer.GetClassID() == kClassIDMeshRenderer; }

float GameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}
}  // namespace

bool MaterialHasWindQuality(const Renderer& renderer)
{
    return renderer.GetMaterialCount() != 0 && MaterialHasWindQuality(renderer.GetMaterial(0).Dereference());
}

bool MaterialHasWindQuality(const Material* material)
{
    static const Tinctor::FastPropertyName windQuality("_WindQuality");
    if (material == nullptr)
        return false;
    // Looks only at the floats saved in the material; a property that is not saved there counts as
    // off.
    const auto& floats = material->GetSavedProperties().m_Floats;
    const auto found = floats.find(windQuality);
    return found != floats.end() && found->second != 0.0f;
}

float GetWindEnabledValue(const ShaderPropertySheet& sheet)
{
    static const Tinctor::FastPropertyName enabled("_WindEnabled");
    const int index = sheet.FindProperty(enabled, kShaderPropFloat);
    return index >= 0 ? sheet.GetFloat(index) : 0.0f;
}

Tree::Tree(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

// WillDestroyComponent may already have released the local wind. Both places clear the pointer, so
// the same wind is not given back twice.
Tree::~Tree()
{
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->ReleaseLocalWind(m_LocalWind);
    m_LocalWind = nullptr;
}

bool Tree::HasSpeedTreeWind() const { return m_SpeedTreeWindAsset.Dereference() != nullptr; }

void Tree::WillDestroyComponent()
{
    // The renderer can outlive this component, so a mesh renderer loses the wind sheet and the
    // tree flag that were put on it.
    if (Renderer* renderer = FindRenderer(*this); renderer != nullptr && IsExactlyMeshRenderer(*renderer))
    {
        renderer->ClearCustomProperties();
        static_cast<MeshRenderer*>(renderer)->SetIsTreeRenderer(false);
    }
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->ReleaseLocalWind(m_LocalWind);
    m_LocalWind = nullptr;
}

void Tree::OnWillRenderObject()
{
    static const Tinctor::FastPropertyName windName("_Wind");
    Renderer* renderer = FindRenderer(*this);
    if (renderer == nullptr)
        return;
    bool active;
    if (SpeedTreeWindAsset* asset = m_SpeedTreeWindAsset.Dereference())
        active = SetupWind(*asset);
    else
    {
        // A plain tree: the summed zone force in the tree's own space.
        Vector4f wind = GetWindManager().ComputeWindForce(renderer->GetWorldAABB());
        ShaderPropertySheet& sheet = renderer->GetCustomPropertiesRememberToUpdateHash();
        sheet.Clear(true);
        // Zero wind needs no conversion but is still written below, so the shader gets an explicit
        // zero.
        if (wind.x != 0.0f || wind.y != 0.0f || wind.z != 0.0f || wind.w != 0.0f)
            if (Transform* transform = GetGameObject().QueryComponentTransform())
            {
                // Only the direction is turned into local space; w is carried over as it is.
                const Vector3f local = transform->InverseTransformDirection(Vector3f(wind.x, wind.y, wind.z));
                wind = Vector4f(local.x, local.y, local.z, wind.w);
            }
        sheet.SetVector(windName, wind);
        // The sheet was changed directly, so its hash has to be recomputed after the last write.
        sheet.ComputeHash();
        active = false;
    }
    // Set on every draw, so the flag follows the wind: false for a plain tree, true only while the
    // master's sheet has the wind enabled.
    if (renderer->IsDerivedFrom(kClassIDMeshRenderer))
        static_cast<MeshRenderer*>(renderer)->SetIsTreeRenderer(active);
}

bool Tree::SetupWind(SpeedTreeWindAsset& asset)
{
    Renderer* renderer = FindRenderer(*this);
    if (renderer == nullptr)
        return false;
    const bool billboard = renderer->GetClassID() == kClassIDBillboardRenderer;
    if (!MaterialHasWindQuality(*renderer))
    {
        // Game time counts up from 0, so -1 forces a fresh update once the material has wind
        // again, even within the same game time.
        m_LastWindUpdateTime = -1.0f;
        renderer->ClearCustomProperties();
        return false;
    }

    // The master: the first exact MeshRenderer of the LOD group whose tree names the same asset.
    Tree* master = this;
    // Without a group, or without a match in it, the renderer is its own master.
    Renderer* masterRenderer = renderer;
    LODGroup* group = renderer->GetLODGroup();
    if (group != nullptr)
    {
        // The inner break leaves only one LOD's list; this flag ends the outer loop too. With
        // meshes in LOD 0 and 1 and a billboard in LOD 2, all naming one asset, the tree of LOD 0
        // is the master of all three.
        bool found = false;
        for (const LOD& lod : group->GetLODs())
        {
            for (const LODRenderer& slot : lod.renderers)
            {
                Renderer* candidate = slot.renderer.Dereference();
                Tree* tree = candidate != nullptr && IsExactlyMeshRenderer(*candidate) ? FindTree(*candidate) : nullptr;
                if (tree != nullptr && tree->m_SpeedTreeWindAsset == m_SpeedTreeWindAsset)
                {
                    master = tree;
                    masterRenderer = candidate;
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    }

    const float t = GameTime();
    // With three renderers drawn at time 2.0, the first one updates and stores 2.0 on the master,
    // and the other two skip to the copy below. While game time stands still the wind does not
    // advance.
    if (master->m_LastWindUpdateTime != t)
    {
        // Once per game time for the whole group: the union of its renderers that share the asset.
        AABB bounds = renderer->GetWorldAABB();
        if (group != nullptr)
        {
            // Inverted limits, so the first box sets both ends. If no member matches, lo stays
            // above hi and the renderer's own box is kept.
            Vector3f lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
            for (const LOD& lod : group->GetLODs())
                for (const LODRenderer& slot : lod.renderers)
                {
                    // Unlike the search for the master, billboards count here as well.
                    Renderer* member = slot.renderer.Dereference();
                    Tree* tree = member != nullptr ? FindTree(*member) : nullptr;
                    if (tree == nullptr || tree->m_SpeedTreeWindAsset != m_SpeedTreeWindAsset)
                        continue;
                    const AABB& box = member->GetWorldAABB();
                    const Vector3f a = box.GetCenter() - box.GetExtent(), b = box.GetCenter() + box.GetExtent();
                    for (int k = 0; k < 3; ++k)
                    {
                        lo[k] = std::min(lo[k], a[k]);
                        hi[k] = std::max(hi[k], b[k]);
                    }
                }
            if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z)
                bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        }
        SpeedTreeWindManager* manager = GetSpeedTreeWindManager();
        const SpeedTreeWind* wind =
            manager != nullptr ? manager->UpdateWindInstance(master->m_WindInstance, master->m_LocalWind, bounds, asset) : nullptr;
        // The billboard form is used only when a billboard is its own master; otherwise the sheet
        // belongs to a mesh.
        const bool form = master == this && billboard;
        ShaderPropertySheet& sheet = masterRenderer->GetCustomPropertiesRememberToUpdateHash();
        SetupWindPropertyLayout(sheet, form);
        SetWindShaderProperties(sheet, form, wind, master->m_WindInstance);
        // Stored on the master, not on this tree, because the check above reads it there.
        master->m_LastWindUpdateTime = t;
    }
    const ShaderPropertySheet* masterSheet = masterRenderer->GetCustomProperties();
    if (master != this && masterSheet != nullptr)
    {
        // A mesh takes over the master's whole sheet. A billboard has a layout of its own, so only
        // the wind properties are carried across and the hash is renewed.
        if (IsExactlyMeshRenderer(*renderer))
            renderer->CopyCustomPropertiesFrom(*masterSheet);
        else if (billboard)
        {
            ShaderPropertySheet& own = renderer->GetCustomPropertiesRememberToUpdateHash();
            CopyBillboardWindProperties(own, *masterSheet);
            own.ComputeHash();
        }
    }
    if (billboard)
        static_cast<BillboardRenderer*>(renderer)->SetWindValue(master->m_WindInstance.clocks[0]);
    // Read from the master's sheet, so members of the group agree on the answer whichever is drawn
    // first.
    return masterSheet != nullptr && GetWindEnabledValue(*masterSheet) == 1.0f;
}

// The cast holds because the handler is registered for the Tree class id only.
void Tree::HandleWillRenderObject(void* receiver, int, MessageData&) { static_cast<Tree*>(receiver)->OnWillRenderObject(); }

void Tree::InitializeClass() { GameObject::RegisterMessageHandler(kClassIDTree, kOnWillRenderObject, HandleWillRenderObject, 0); }

namespace
{
void RegisterTreeEntry()
{
    Tree::RegisterClassA();
    RegisterTransferRedirects<Tree>();
}
void InitializeTreeClass() { Tree::InitializeClass(); }
}  // namespace

// Only hands over the callbacks; the class and its message handler are registered when those run.
void RegisterTreeClass() { RegisterInitializeClassCallback(kClassIDTree, RegisterTreeEntry, InitializeTreeClass, nullptr, []() {}); }
