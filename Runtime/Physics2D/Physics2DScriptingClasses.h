#pragma once
// The 2D physics module's cache of managed classes (the collision message's, the contact point's
// and the hit record's, then what the collision messages fill in), looked up on first use and again
// after every assembly load; released before every reload.

struct MonoClass;
struct MonoClassField;

struct Physics2DScriptingClasses
{
    MonoClass* collision2D = nullptr;
    MonoClass* contactPoint2D = nullptr;
    MonoClass* raycastHit2D = nullptr;
    MonoClass* vector2 = nullptr;
    MonoClassField* rigidbody = nullptr;
    MonoClassField* collider = nullptr;
    MonoClassField* otherCollider = nullptr;
    MonoClassField* points = nullptr;
    MonoClassField* normal = nullptr;
    MonoClassField* relativeVelocity = nullptr;
    MonoClassField* enabled = nullptr;
};

// The cache, allocated (label "ScriptManager") and filled when absent. Its fill and clear functions
// join the class-cache callbacks once, however often the cache is cleared and made again.
Physics2DScriptingClasses& GetPhysics2DScriptingClasses();
// Fills the cache again when it exists ("Unable to find type ..." once when Collision2D is missing).
void FillPhysics2DScriptingClasses();
// Frees the cache; the next GetPhysics2DScriptingClasses makes it again.
void ClearPhysics2DScriptingClasses();
// Whether the cache exists.
bool HasPhysics2DScriptingClasses();

inline MonoClass* GetRaycastHit2DScriptingClass() { return GetPhysics2DScriptingClasses().raycastHit2D; }
