// Internal calls of QorvaEngine.BillboardAsset and BillboardRenderer: the asset's values, the
// meshes built from its polygon (a render mesh for the billboard shader, a two-sided preview) and
// the material properties that draw it for a camera.

#include "GraphicsBindingSupport.h"
#include "RenderingBindingSupport.h"

#include "Meshes/Mesh.h"
#include "Renderers/BillboardAsset.h"
#include "Renderers/BillboardRenderer.h"
#include "Rendering/Camera.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Materials/Material.h"

#include <vector>

namespace
{
BillboardAsset& BillboardSelf(MonoObject* self) { return ReceiverOf<BillboardAsset>(self); }

Mesh& BillboardMeshOrRaise(MonoObject* mesh)
{
    Mesh* native = NativeArgumentOf<Mesh>(mesh);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(mesh);
    return *native;
}
// The block cleared, then the asset's image properties and the camera's billboard axes: the
// tangent and normal (w 0) and the camera position with its angle about the vertical axis.
void SetupBillboardMaterialProperties(ShaderPropertySheet& sheet, const Camera& camera, const BillboardData& data)
{
    static const Tinctor::FastPropertyName kTangent("qorva_BillboardTangent");
    static const Tinctor::FastPropertyName kNormal("qorva_BillboardNormal");
    static const Tinctor::FastPropertyName kCameraParams("qorva_BillboardCameraParams");
    sheet.Clear(true);
    SetBillboardAssetProperties(sheet, data);
    Vector3f tangent, normal;
    float angle = 0.0f;
    ComputeBillboardCameraVectors(camera.GetWorldToCameraMatrix(), tangent, normal, angle);
    const Vector3f position = camera.GetPosition();
    sheet.SetVector(kTangent, Vector4f(tangent.x, tangent.y, tangent.z, 0.0f));
    sheet.SetVector(kNormal, Vector4f(normal.x, normal.y, normal.z, 0.0f));
    sheet.SetVector(kCameraParams, Vector4f(position.x, position.y, position.z, angle));
}
}  // namespace

extern "C" {
float BillboardAsset_get_width(MonoObject* self) { return BillboardSelf(self).GetWidth(); }
void BillboardAsset_set_width(MonoObject* self, float value) { BillboardSelf(self).SetWidth(value); }
float BillboardAsset_get_height(MonoObject* self) { return BillboardSelf(self).GetHeight(); }
void BillboardAsset_set_height(MonoObject* self, float value) { BillboardSelf(self).SetHeight(value); }
float BillboardAsset_get_bottom(MonoObject* self) { return BillboardSelf(self).GetBottom(); }
void BillboardAsset_set_bottom(MonoObject* self, float value) { BillboardSelf(self).SetBottom(value); }
int32_t BillboardAsset_get_imageCount(MonoObject* self) { return static_cast<int32_t>(BillboardSelf(self).GetData().imageTexCoords.size()); }
int32_t BillboardAsset_get_vertexCount(MonoObject* self) { return static_cast<int32_t>(BillboardSelf(self).GetData().vertices.size()); }
int32_t BillboardAsset_get_indexCount(MonoObject* self) { return static_cast<int32_t>(BillboardSelf(self).GetData().indices.size()); }
MonoObject* BillboardAsset_get_material(MonoObject* self) { return WrapperOf(BillboardSelf(self).GetMaterial().Dereference()); }
void BillboardAsset_set_material(MonoObject* self, MonoObject* value)
{
    BillboardAsset& asset = BillboardSelf(self);
    const Object* material = NativeObjectOf(value);
    asset.SetMaterial(PPtr<Material>::FromInstanceID(material != nullptr ? material->GetInstanceID() : 0));
}

// n zero positions and colours, the polygon as texture coordinates 0, (width scale, height scale,
// rotation, 0) as set 1, then the asset's triangles.
uint8_t BillboardAsset_MakeRenderMesh(MonoObject* self, MonoObject* mesh, float widthScale, float heightScale, float rotation)
{
    const BillboardData& data = BillboardSelf(self).GetData();
    Mesh& target = BillboardMeshOrRaise(mesh);
    const size_t n = data.vertices.size();
    const std::vector<Vector3f> positions(n, Vector3f::zero);
    const std::vector<ColorRGBA32> colors(n, ColorRGBA32(0, 0, 0, 0));
    const std::vector<Vector4f> scales(n, Vector4f(widthScale, heightScale, rotation, 0.0f));
    target.SetVertices(positions.data(), n);
    target.SetColors(colors.data(), n);
    target.SetUv(0, reinterpret_cast<const float*>(data.vertices.data()), 2, n);
    target.SetUv(1, reinterpret_cast<const float*>(scales.data()), 4, n);
    return target.SetIndices(data.indices.data(), static_cast<uint32_t>(data.indices.size()), 0, kPrimitiveTriangles, true);
}

// Both faces of the polygon: vertex i at ((u - 0.5) x width, v x height + bottom, 0) facing +z, its
// copy n + i facing -z, and every triangle again reversed on the copies.
void BillboardAsset_MakePreviewMesh(MonoObject* self, MonoObject* mesh)
{
    const BillboardAsset& asset = BillboardSelf(self);
    const BillboardData& data = asset.GetData();
    Mesh& target = BillboardMeshOrRaise(mesh);
    const size_t n = data.vertices.size(), m = data.indices.size();
    std::vector<Vector3f> positions(2 * n), normals(2 * n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& uv = data.vertices[i];
        positions[i] = positions[n + i] = Vector3f((uv.x - 0.5f) * data.width, uv.y * data.height + data.bottom, 0.0f);
        normals[i] = Vector3f(0.0f, 0.0f, 1.0f);
        normals[n + i] = Vector3f(0.0f, 0.0f, -1.0f);
    }
    std::vector<uint16_t> indices(2 * m);
    for (size_t i = 0; i < m; ++i)
        indices[i] = data.indices[i];
    for (size_t t = 0; t + 2 < m; t += 3)
    {
        indices[m + t] = static_cast<uint16_t>(data.indices[t + 2] + n);
        indices[m + t + 1] = static_cast<uint16_t>(data.indices[t + 1] + n);
        indices[m + t + 2] = static_cast<uint16_t>(data.indices[t] + n);
    }
    target.SetVertices(positions.data(), 2 * n);
    target.SetNormals(normals.data(), 2 * n);
    target.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kPrimitiveTriangles, true);
}

MonoObject* BillboardRenderer_get_billboard(MonoObject* self)
{
    return WrapperOf(ReceiverOf<BillboardRenderer>(self).GetBillboard().Dereference());
}
void BillboardRenderer_set_billboard(MonoObject* self, MonoObject* value)
{
    BillboardRenderer& renderer = ReceiverOf<BillboardRenderer>(self);
    const Object* asset = NativeObjectOf(value);
    renderer.SetBillboard(PPtr<BillboardAsset>::FromInstanceID(asset != nullptr ? asset->GetInstanceID() : 0));
}

// The camera, then the block are checked (an empty block raises "GetRef"), then the asset.
void BillboardAsset_MakeMaterialProperties(MonoObject* self, MonoObject* properties, MonoObject* camera)
{
    Camera* native = NativeArgumentOf<Camera>(camera);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(camera);
    ShaderPropertySheet& sheet = GfxBindingHandles::Ref<ShaderPropertySheet>(properties);
    SetupBillboardMaterialProperties(sheet, *native, BillboardSelf(self).GetData());
}
}  // extern "C"
