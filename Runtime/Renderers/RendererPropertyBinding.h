#pragma once
// The custom animation binding of renderers: a small table of float properties (each a name's
// CRC-32, a getter, a setter and a value type code) that animation curves bind to by name. A
// bound curve keeps its row in the target's address.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/Modules/AnimationBinding.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <cstdint>

class Renderer;

class RendererPropertyBinding : public CustomBindingHandler
{
public:
    typedef float (*Getter)(Renderer& renderer);
    typedef void (*Setter)(Renderer& renderer, float value);

    enum : int { kMaxRows = 16, kRendererBindingKind = 26 };
    static constexpr int kNotBound = -1;
    // The value type code of a bool property (the out-of-hierarchy class id of bool).
    static constexpr uint32_t kValueTypeBool = 100001;

    // Appends a row (callers stay within kMaxRows; a row beyond it is refused).
    void Register(const char* name, uint32_t valueTypeCode, Getter getter, Setter setter);
    int GetRowCount() const { return m_Count; }
    static uint32_t RowOf(const CurveTarget& target) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.address)); }

    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& out) const override;
    // Stores the row in the target's address; gives the row's value type or -1.
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const override;

private:
    struct Row
    {
        uint32_t nameCRC;
        Getter getter;
        Setter setter;
        uint32_t valueTypeCode;
    };
    int FindRow(uint32_t nameCRC) const;
    static Renderer* AsRenderer(Object* object);

    Row m_Rows[kMaxRows] = {};
    int m_Count = 0;
};

// Object-reference curves on "m_Materials.Array.data[N]" choose the material of slot N (custom
// type 21); the slot index is kept in the target's address.
class RendererMaterialSlotBinding : public CustomBindingHandler
{
public:
    enum : int { kKind = 21 };
    float GetFloatValue(const CurveTarget&) const override { return 0.0f; }
    void SetFloatValue(const CurveTarget&, float) const override {}
    void SetObjectReferenceValue(const CurveTarget& target, int instanceID) const override;
    int GetObjectReferenceValue(const CurveTarget& target) const override;
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& out) const override;
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const override;
};

// Float curves on "material.<name>" or "material.<name>.<x|y|z|w|r|g|b|a>" write the renderer's own
// property overrides (custom type 22). The attribute holds the name's 28-bit hash (bound: the name
// id), the component in bits 28-29 and the kind in bits 30-31 (2 a float, 1 a colour component, 0 a
// vector component).
class RendererMaterialPropertyBinding : public CustomBindingHandler
{
public:
    enum : int { kKind = 22 };
    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& out) const override;
    int BindValue(Object& target, const GenericBinding& binding, CurveTarget& out) const override;
};

// The binding the renderer class initialisation made, or null.
RendererPropertyBinding* GetRendererPropertyBinding();
RendererMaterialSlotBinding* GetRendererMaterialSlotBinding();
RendererMaterialPropertyBinding* GetRendererMaterialPropertyBinding();
// Part of the renderer class initialisation: creates the three bindings (the property rows last) and
// gives them to the animation module when there is one, in the order 21, 22, 26. The clean-up takes
// them back and frees them.
void InitializeRendererAnimationBindings();
void CleanupRendererAnimationBindings();
