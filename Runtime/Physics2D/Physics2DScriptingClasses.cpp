#include "Physics2D/Physics2DScriptingClasses.h"

#include "Foundation/Memory/MemoryManager.h"
#include "Mono/CommonScriptingClasses.h"
#include "Mono/ScriptingAPI.h"

namespace
{
Physics2DScriptingClasses* gPhysics2DClasses = nullptr;
bool gPhysics2DClassCallbacksRegistered = false;
}  // namespace

void FillPhysics2DScriptingClasses()
{
    if (gPhysics2DClasses == nullptr)
        return;
    Physics2DScriptingClasses& c = *gPhysics2DClasses;
    c = Physics2DScriptingClasses();
    c.collision2D = FindScriptingClassOrLog("QorvaEngine.dll", "QorvaEngine", "Collision2D");
    c.contactPoint2D = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "ContactPoint2D");
    c.raycastHit2D = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "RaycastHit2D");
    c.vector2 = FindScriptingClassNested("QorvaEngine.dll", "QorvaEngine", "Vector2");
    if (c.collision2D == nullptr)
        return;
    c.rigidbody = scripting_class_get_field_from_name(c.collision2D, "m_Rigidbody");
    c.collider = scripting_class_get_field_from_name(c.collision2D, "m_Collider");
    c.otherCollider = scripting_class_get_field_from_name(c.collision2D, "m_OtherCollider");
    c.points = scripting_class_get_field_from_name(c.collision2D, "m_ContactPoints");
    c.normal = scripting_class_get_field_from_name(c.collision2D, "m_Normal");
    c.relativeVelocity = scripting_class_get_field_from_name(c.collision2D, "m_RelativeVelocity");
    c.enabled = scripting_class_get_field_from_name(c.collision2D, "m_Enabled");
}

void ClearPhysics2DScriptingClasses()
{
    if (gPhysics2DClasses != nullptr)
        QORVA_DELETE(gPhysics2DClasses, kMemScriptManager);
    gPhysics2DClasses = nullptr;
}

bool HasPhysics2DScriptingClasses() { return gPhysics2DClasses != nullptr; }

Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    if (gPhysics2DClasses == nullptr)
    {
        gPhysics2DClasses = QORVA_NEW(Physics2DScriptingClasses, kMemScriptManager)();
        FillPhysics2DScriptingClasses();
        // Once: a cache cleared before a reload and made again must not add a second pair, which
        // would fill it twice per load and take another module's slot in the callback table.
        if (!gPhysics2DClassCallbacksRegistered)
        {
            RegisterScriptingClassCacheCallbacks(FillPhysics2DScriptingClasses, ClearPhysics2DScriptingClasses);
            gPhysics2DClassCallbacksRegistered = true;
        }
    }
    return *gPhysics2DClasses;
}
