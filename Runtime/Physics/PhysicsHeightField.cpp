/*
 * Turns a terrain height field description into the kit's own and uses it to create, edit or
 * release kit fields. Create and modify share one conversion, so both refuse the same
 * descriptions.
 */
#include "Physics/PhysicsHeightField.h"

#include "Physics/PhysicsModule.h"
#include "Platform/PhysicsKit/PhysicsKit.h"

namespace
{
bool KitDescription(const PhysicsHeightFieldDescription& in, PxHeightFieldDesc& out)
{
    // A stride above 4 is allowed, as samples may sit inside larger records; below 4 the 32-bit
    // samples would overlap.
    if (in.rows < 0 || in.columns < 0 || in.format != 1 || in.sampleStride < 4)
        return false;
    out.nbRows = PxU32(in.rows);
    out.nbColumns = PxU32(in.columns);
    out.format = PxHeightFieldFormat::eS16_TM;
    out.samples.data = in.samples;
    out.samples.stride = PxU32(in.sampleStride);
    out.samples.count = out.nbRows * out.nbColumns;
    out.thickness = in.thickness;
    out.convexEdgeThreshold = in.convexEdgeThreshold;
    out.flags = PxU32(in.flags);
    return true;
}
}  // namespace

void* CreatePhysicsHeightField(const PhysicsHeightFieldDescription& description)
{
    PxHeightFieldDesc desc;
    if (!IsPhysicsKitUp() || !KitDescription(description, desc))
        return nullptr;
    return GetPhysicsSDK()->createHeightField(desc);
}

bool ModifyPhysicsHeightFieldSamples(void* field, int startColumn, int startRow, const PhysicsHeightFieldDescription& description)
{
    PxHeightFieldDesc desc;
    if (field == nullptr || !IsPhysicsKitUp() || !KitDescription(description, desc))
        return false;
    // The last argument keeps the kit from shrinking the field's bounds, so lowering a peak leaves
    // the old, larger box.
    return static_cast<PxHeightField*>(field)->modifySamples(startColumn, startRow, desc, false);
}

void ReleasePhysicsHeightField(void* field)
{
    if (field != nullptr && IsPhysicsKitUp())
        static_cast<PxHeightField*>(field)->release();
}
