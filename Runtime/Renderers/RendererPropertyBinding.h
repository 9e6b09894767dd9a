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

// The binding the renderer class initialisation made, or null.
RendererPropertyBinding* GetRendererPropertyBinding();
// Part of the renderer class initialisation: creates the binding with its rows and gives it to the
// animation module when there is one. The clean-up takes it back and frees it.
void InitializeRendererAnimationBindings();
void CleanupRendererAnimationBindings();
