#pragma once
// PhysicMaterial (class id 134): the surface response of colliders. It owns one kit material that
// mirrors its friction, bounciness and combine rules; the combine fields hold the kit's numbering
// (0 average, 1 minimum, 2 multiply, 3 maximum) and scripts use their own (0 average, 1 multiply,
// 2 minimum, 3 maximum), converted on every script read and write.

#include "Objects/BaseClasses/EditorExtension.h"

class Collider;
class PxMaterial;

class PhysicMaterial : public NamedObject
{
    DECLARE_OBJECT_CLASS(PhysicMaterial, NamedObject)
public:
    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Releases the kit material; the next AwakeFromLoad makes a fresh one.
    void ReleaseKitMaterial();
    // Sets the five properties on `target` (the own kit material when null).
    void CopyPropertiesTo(PxMaterial* target) const;
    // Copies the five properties to the kit's first material, the one shapes without a material use.
    void CopyToKitDefaultMaterial() const;

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    void SetBounciness(float value);
    // Script numbering in and out.
    void SetFrictionCombine(int mode);
    void SetBounceCombine(int mode);
    int GetFrictionCombine() const;
    int GetBounceCombine() const;
    // Stored (kit) numbering.
    int GetStoredFrictionCombine() const { return m_FrictionCombine; }
    int GetStoredBounceCombine() const { return m_BounceCombine; }

    PxMaterial* GetKitMaterial() const { return m_Material; }
    int GetOwnerInstanceID() const { return m_OwnerInstanceID; }

    // The material a collider may change without touching a shared asset: the shared material when
    // it is already that collider's copy, else a new copy (or "Default (Instance)" without one).
    static PhysicMaterial* GetInstantiatedMaterial(PhysicMaterial* shared, const Collider* owner);
    // The material made from script: reset, awoken (kit material at once) and named.
    static PhysicMaterial* CreateFromScript(const char* name);

    // Script value to stored value, and back.
    static int ScriptToStoredCombine(int mode);
    static int StoredToScriptCombine(int mode);

private:
    bool IsDefaultMaterial() const;

    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    int m_FrictionCombine;
    int m_BounceCombine;
    PxMaterial* m_Material;
    int m_OwnerInstanceID;
};

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", 0x800);
    transfer.Transfer(m_StaticFriction, "staticFriction", 0x800);
    transfer.Transfer(m_Bounciness, "bounciness", 0x800);
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}
