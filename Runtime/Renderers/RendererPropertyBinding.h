#pragma once
// The custom animation binding of renderers: a small table of float properties (each a name's
// CRC-32, a getter, a setter and a value type code) that animation curves bind to by name.

#include "Foundation/Strings/QorvaString.h"
#include "Objects/Modules/ModuleInterfaces.h"

#include <cstdint>

class Renderer;

// A curve's binding as the animation module generates it: the attribute (the property name's
// CRC-32) and the flag of an object-reference curve.
struct GenericBinding
{
    uint32_t attribute = 0;
    uint8_t isPPtrCurve = 0;
};

// A curve bound to one object: the target and the row of the custom binding it uses.
struct BoundCurve
{
    Object* targetObject = nullptr;
    uint32_t customBindingIndex = 0;
};

class RendererPropertyBinding : public IAnimationBinding
{
public:
    typedef float (*Getter)(Renderer& renderer);
    typedef void (*Setter)(Renderer& renderer, float value);

    enum : int { kMaxRows = 16, kRendererBindingKind = 26 };
    static constexpr uint32_t kNotBound = 0xffffffffu;
    // The value type code of a bool property (the out-of-hierarchy class id of bool).
    static constexpr uint32_t kValueTypeBool = 100001;

    // Appends a row (callers stay within kMaxRows; a row beyond it is refused).
    void Register(const char* name, uint32_t valueTypeCode, Getter getter, Setter setter);
    int GetRowCount() const { return m_Count; }

    // The custom binding operations, in the animation module's slot order.
    float GetFloatValue(const BoundCurve& bound) const;                                     // 0
    void SetFloatValue(const BoundCurve& bound, float value) const;                         // 1
    void SetPPtrValue(const BoundCurve&, int) const {}                                      // 2
    int GetPPtrValue(const BoundCurve&) const { return 0; }                                 // 3
    bool GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& out) const; // 4
    uint32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const; // 5
    QorvaStr SerializedPropertyPathToCurveAttribute(Object&, const char*) const { return QorvaStr(); } // 6
    QorvaStr CurveAttributeToSerializedPath(Object&, const GenericBinding&) const { return QorvaStr(); } // 7

    // The animation module's by-name interface over the same table.
    bool BindByName(const char* propertyName, uint32_t& identifier) const override;
    int GetValueType(uint32_t identifier) const override;
    float GetFloatValue(Object& object, uint32_t identifier) const override;
    void SetFloatValue(Object& object, uint32_t identifier, float value) const override;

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
