/*
 * Lets animation curves read and write renderer values through three handlers: a table of named
 * floats, the material slots and the shader property overrides. In each, GenerateBinding turns an
 * attribute path into a 32-bit number, BindValue packs what later calls need into the target's
 * address, and the get and set calls decode that address every time. The address is therefore a
 * packed integer, not a pointer to follow. Initialisation creates the handlers and registers them
 * with the animation module, and clean-up reverses this.
 */
#include "Renderers/RendererPropertyBinding.h"

#include "Renderers/Renderer.h"

#include "GfxDevice/ShaderPropertyNames.h"
#include "GfxDevice/ShaderPropertySheet.h"
#include "Shaders/Materials/Material.h"

#include "Foundation/Hashes/CRC32.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"

#include <cmath>
#include <cstring>

namespace
{
// Also serves as the initialised flag: initialisation returns early when it is set, and clean-up
// when it is null.
RendererPropertyBinding* gRendererBinding = nullptr;
RendererMaterialSlotBinding* gSlotBinding = nullptr;
RendererMaterialPropertyBinding* gMaterialPropertyBinding = nullptr;

// Hashes the characters without the terminating zero. Register and GenerateBinding both go through
// here, so a registered name and a curve's attribute give the same number.
uint32_t NameCRC(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

float GetReceiveShadowsValue(Renderer& renderer) { return renderer.GetReceiveShadows() ? 1.0f : 0.0f; }
// A bool travels as a float, so blended values need a cut-off: 0.5 and -1 switch shadows on, while
// 0.0005 counts as off.
void SetReceiveShadowsValue(Renderer& renderer, float value) { renderer.SetReceiveShadows(std::fabs(value) > 0.001f); }
} // namespace

// Rows are appended and never moved, because bound targets hold row numbers. With a duplicate name
// the earlier row wins, since FindRow stops at the first match.
void RendererPropertyBinding::Register(const char* name, uint32_t valueTypeCode, Getter getter, Setter setter)
{
    if (m_Count >= kMaxRows)
    {
        ErrorString(Format("Renderer property binding table is full; '%s' is not bound", name));
        return;
    }
    m_Rows[m_Count++] = Row{NameCRC(name), getter, setter, valueTypeCode};
}

int RendererPropertyBinding::FindRow(uint32_t nameCRC) const
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Rows[i].nameCRC == nameCRC)
            return i;
    return -1;
}

// The class check must come before the cast; null and objects of other classes both give null,
// which the callers treat as nothing to do.
Renderer* RendererPropertyBinding::AsRenderer(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(kClassIDRenderer) ? static_cast<Renderer*>(object) : nullptr;
}

float RendererPropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    Renderer* renderer = AsRenderer(target.targetObject);
    // The row is unsigned, so a single comparison with the count rejects every out-of-range value.
    const uint32_t row = RowOf(target);
    if (renderer == nullptr || row >= static_cast<uint32_t>(m_Count))
        return 0.0f;
    return m_Rows[row].getter(*renderer);
}

void RendererPropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    Renderer* renderer = AsRenderer(target.targetObject);
    const uint32_t row = RowOf(target);
    if (renderer == nullptr || row >= static_cast<uint32_t>(m_Count))
        return;
    m_Rows[row].setter(*renderer, value);
}

// Accepts float curves whose name hash is in the table. Only the attribute is filled in, and the
// output stays untouched on refusal.
bool RendererPropertyBinding::GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& out) const
{
    if (attribute == nullptr || pptrCurve)
        return false;
    const uint32_t crc = NameCRC(attribute);
    if (FindRow(crc) < 0)
        return false;
    out.attribute = crc;
    return true;
}

int RendererPropertyBinding::BindValue(Object&, const GenericBinding& binding, CurveTarget& out) const
{
    const int row = FindRow(binding.attribute);
    if (row < 0 || binding.isPPtrCurve != 0)
        return kNotBound;
    // Storing the row spares the get and set calls a search. Row 0 gives a null address, so a null
    // address is a valid binding here and must not be read as unbound.
    out.address = reinterpret_cast<void*>(static_cast<uintptr_t>(row));
    return static_cast<int>(m_Rows[row].valueTypeCode);
}

RendererPropertyBinding* GetRendererPropertyBinding()
{
    return gRendererBinding;
}

RendererMaterialSlotBinding* GetRendererMaterialSlotBinding() { return gSlotBinding; }
RendererMaterialPropertyBinding* GetRendererMaterialPropertyBinding() { return gMaterialPropertyBinding; }

// --- material slots ---------------------------------------------------------------------------

namespace
{
const char kSlotPrefix[] = "m_Materials.Array.data[";

// Goes through a signed type so that a negative slot stays negative and fails the range tests
// below.
int SlotOf(const CurveTarget& target) { return static_cast<int>(reinterpret_cast<intptr_t>(target.address)); }

Renderer* RendererOf(const CurveTarget& target)
{
    Object* object = target.targetObject;
    return object != nullptr && object->IsDerivedFrom(kClassIDRenderer) ? static_cast<Renderer*>(object) : nullptr;
}
} // namespace

bool RendererMaterialSlotBinding::GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& out) const
{
    // The prefix already contains the "[", so the search for it below cannot return null.
    if (attribute == nullptr || std::strncmp(attribute, kSlotPrefix, sizeof(kSlotPrefix) - 1) != 0 || std::strchr(attribute, ']') == nullptr)
        return false;
    // The signed decimal number after the first "[" (blanks and a sign allowed; no digits give 0).
    const char* p = std::strchr(attribute, '[') + 1;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t index = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        index = index * 10 + (*p - '0');
        // Tested after every digit, so the 64-bit total stays far from overflow: at most
        // 2147483647 * 10 + 9 before the test.
        if (index > 0x7FFFFFFF)
            return false;  // a slot number that does not fit names no slot
    }
    if (negative)
        index = -index;
    if (index == -1 || !pptrCurve)
        return false;
    // Stored as 32-bit two's complement; BindValue casts back through int32_t to recover the sign.
    // "m_Materials.Array.data[2]" gives 2.
    out.attribute = static_cast<uint32_t>(static_cast<int32_t>(index));
    return true;
}

// Does not check the slot against the renderer; the get and set calls compare it with the material
// count of the moment, which may change after binding.
int RendererMaterialSlotBinding::BindValue(Object&, const GenericBinding& binding, CurveTarget& out) const
{
    out.address = reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int32_t>(binding.attribute)));
    return kClassIDMaterial;
}

// A slot beyond the current count is ignored; the material list is not grown to fit.
void RendererMaterialSlotBinding::SetObjectReferenceValue(const CurveTarget& target, int instanceID) const
{
    Renderer* renderer = RendererOf(target);
    const int slot = SlotOf(target);
    if (renderer != nullptr && slot >= 0 && slot < renderer->GetMaterialCount())
        renderer->SetMaterial(PPtr<Material>::FromInstanceID(instanceID), slot);
}

int RendererMaterialSlotBinding::GetObjectReferenceValue(const CurveTarget& target) const
{
    const Renderer* renderer = RendererOf(target);
    const int slot = SlotOf(target);
    return renderer != nullptr && slot >= 0 && slot < renderer->GetMaterialCount() ? renderer->GetMaterial(slot).GetInstanceID() : 0;
}

// --- material properties ----------------------------------------------------------------------

namespace
{
const char kMaterialPrefix[] = "material.";
const uint32_t kNameBits = 0x0FFFFFFFu;
enum { kVectorComponent = 0, kColorComponent = 1, kWholeFloat = 2 };

// Two bits can also hold 3, which names no kind; the get and set calls refuse it.
uint32_t KindOf(uint32_t attribute) { return attribute >> 30; }
int ComponentOf(uint32_t attribute) { return int((attribute >> 28) & 3u); }

Tinctor::FastPropertyName NameOf(const CurveTarget& target)
{
    Tinctor::FastPropertyName name;
    const uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.address)) & kNameBits;
    // All 28 bits set is the mark BindValue leaves for a name it could not resolve; it becomes
    // index -1, which the get and set calls skip.
    name.index = id == kNameBits ? -1 : int(id);
    return name;
}

uint32_t AttributeOf(const CurveTarget& target) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target.address)); }
} // namespace

// Splits the path at the first dot after the prefix. "material._Color.g" hashes "_Color" and adds
// component 1 and kind 1, so the top four bits are 0x50000000; "material._Cutoff" has no second
// dot and gets 0x80000000 for a whole float.
bool RendererMaterialPropertyBinding::GenerateBinding(const char* attribute, bool pptrCurve, GenericBinding& out) const
{
    if (pptrCurve || attribute == nullptr || std::strncmp(attribute, kMaterialPrefix, sizeof(kMaterialPrefix) - 1) != 0)
        return false;
    const char* rest = attribute + sizeof(kMaterialPrefix) - 1;
    const char* dot = std::strchr(rest, '.');
    if (dot == nullptr)
    {
        // The returned index is dropped; the call is made for its effect on the name table, where
        // BindValue later looks the hash up.
        if (IsShaderPropertyNameTableStarted())
            GetFastPropertyNameIndex(rest);
        out.attribute = (ComputeCRC32(rest, std::strlen(rest)) & kNameBits) | (uint32_t(kWholeFloat) << 30);
        return true;
    }
    const QorvaStr name(rest, size_t(dot - rest));
    // Exactly one character must follow the dot. The first test also keeps the second from reading
    // past the end of the string.
    if (dot[1] == '\0' || dot[2] != '\0')
        return false;
    // The letters x, y, z and w keep this default. Colour and vector kinds are handled alike
    // later, as the get and set calls only single out whole floats.
    uint32_t kind = kVectorComponent;
    int component = 0;
    switch (dot[1])
    {
        case 'r': kind = kColorComponent; component = 0; break;
        case 'g': kind = kColorComponent; component = 1; break;
        case 'b': kind = kColorComponent; component = 2; break;
        case 'a': kind = kColorComponent; component = 3; break;
        case 'x': component = 0; break;
        case 'y': component = 1; break;
        case 'z': component = 2; break;
        case 'w': component = 3; break;
        default: return false;
    }
    if (IsShaderPropertyNameTableStarted())
        GetFastPropertyNameIndex(name.c_str());
    out.attribute = (ComputeCRC32(name.c_str(), name.size()) & kNameBits) | (uint32_t(component) << 28) | (kind << 30);
    return true;
}

int RendererMaterialPropertyBinding::BindValue(Object&, const GenericBinding& binding, CurveTarget& out) const
{
    // The name's hash becomes the interned name id (the last name with that hash), or all ones.
    const Tinctor::FastPropertyName name = IsShaderPropertyNameTableStarted() ? FindPropertyNameByHash(binding.attribute & kNameBits)
                                                                              : Tinctor::FastPropertyName();
    const uint32_t id = name.index < 0 || uint32_t(name.index) > kNameBits ? kNameBits : uint32_t(name.index);
    // The top four bits carry over and the hash gives way to the id: attribute 0x5ABCDEF0 with
    // name id 37 becomes 0x50000025. An unresolved name still binds, but reads 0 and ignores
    // writes.
    out.address = reinterpret_cast<void*>(static_cast<uintptr_t>((binding.attribute & ~kNameBits) | id));
    return kBindFloatValue;
}

void RendererMaterialPropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    Renderer* renderer = RendererOf(target);
    const Tinctor::FastPropertyName name = NameOf(target);
    const uint32_t kind = KindOf(AttributeOf(target));
    if (renderer == nullptr || name.index < 0 || kind > kWholeFloat)
        return;
    ShaderPropertySheet& sheet = renderer->GetCustomPropertiesRememberToUpdateHash();
    if (kind == kWholeFloat)
        sheet.SetFloat(name, value);
    else
        sheet.SetVectorComponent(name, ComponentOf(AttributeOf(target)), value, ColorRGBAf(0, 0, 0, 0));
    // Must follow the write, because the sheet was fetched through the accessor that leaves the
    // hash update to its caller.
    sheet.ComputeHash();
}

// Looks in the renderer's own overrides first, then in its materials, and gives 0 when neither has
// the property. An animated override thus hides the material's value.
float RendererMaterialPropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    Renderer* renderer = RendererOf(target);
    const Tinctor::FastPropertyName name = NameOf(target);
    const uint32_t kind = KindOf(AttributeOf(target));
    const int component = ComponentOf(AttributeOf(target));
    if (renderer == nullptr || name.index < 0 || kind > kWholeFloat)
        return 0.0f;
    if (const ShaderPropertySheet* sheet = renderer->GetCustomProperties())
    {
        const int index = sheet->FindProperty(name, kind == kWholeFloat ? kShaderPropFloat : kShaderPropVector);
        if (index >= 0)
        {
            if (kind == kWholeFloat)
                return sheet->GetFloat(index);
            const ColorRGBAf v = sheet->GetVector(index);
            return component == 0 ? v.r : component == 1 ? v.g : component == 2 ? v.b : v.a;
        }
    }
    // The first material in slot order that has the property decides; empty slots are skipped.
    for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
    {
        Material* material = renderer->GetMaterial(slot);
        if (material == nullptr || !material->HasProperty(name))
            continue;
        if (kind == kWholeFloat)
            return material->GetFloat(name);
        const ColorRGBAf c = material->GetColor(name);
        return component == 0 ? c.r : component == 1 ? c.g : component == 2 ? c.b : c.a;
    }
    return 0.0f;
}

void InitializeRendererAnimationBindings()
{
    if (gRendererBinding != nullptr)
        return;
    gSlotBinding = QORVA_NEW(RendererMaterialSlotBinding, kMemAnimation)();
    gMaterialPropertyBinding = QORVA_NEW(RendererMaterialPropertyBinding, kMemAnimation)();
    gRendererBinding = QORVA_NEW(RendererPropertyBinding, kMemAnimation)();
    // The first registration, so it takes row 0; it is done before the animation module receives
    // the table.
    gRendererBinding->Register("m_ReceiveShadows", RendererPropertyBinding::kValueTypeBool, GetReceiveShadowsValue, SetReceiveShadowsValue);
    // Without an animation module the handlers still exist and the accessors above return them.
    if (IAnimation* animation = GetIAnimation())
    {
        animation->RegisterCustomBinding(kClassIDRenderer, RendererMaterialSlotBinding::kKind, gSlotBinding);
        animation->RegisterCustomBinding(kClassIDRenderer, RendererMaterialPropertyBinding::kKind, gMaterialPropertyBinding);
        animation->RegisterCustomBinding(kClassIDRenderer, RendererPropertyBinding::kRendererBindingKind, gRendererBinding);
    }
}

void CleanupRendererAnimationBindings()
{
    if (gRendererBinding == nullptr)
        return;
    // The module must let go of the handlers before they are deleted, or it would keep pointers to
    // freed memory.
    if (IAnimation* animation = GetIAnimation())
    {
        animation->RegisterCustomBinding(kClassIDRenderer, RendererMaterialSlotBinding::kKind, nullptr);
        animation->RegisterCustomBinding(kClassIDRenderer, RendererMaterialPropertyBinding::kKind, nullptr);
        animation->RegisterCustomBinding(kClassIDRenderer, RendererPropertyBinding::kRendererBindingKind, nullptr);
    }
    QORVA_DELETE(gRendererBinding, kMemAnimation);
    // Clearing the pointers lets initialisation run again and makes the accessors return null.
    gRendererBinding = nullptr;
    QORVA_DELETE(gSlotBinding, kMemAnimation);
    gSlotBinding = nullptr;
    QORVA_DELETE(gMaterialPropertyBinding, kMemAnimation);
    gMaterialPropertyBinding = nullptr;
}
