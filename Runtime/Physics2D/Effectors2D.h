/*
 * Holds the settings, the base-class overrides and the stored layout of five effectors that plug
 * into Effector2D. Numbers reach the fields by two routes: the numeric setters limit them, while
 * Transfer reads straight into the fields, so a loaded object goes through CheckConsistency before
 * AwakeFromLoad. Four of the classes do work in UpdateEffector as time advances; the platform
 * leaves that empty and acts when a contact begins. In each class exactly one of the two
 * GetDesignedFor answers is true: the area, buoyancy and point effectors expect trigger colliders,
 * the surface and platform effectors solid ones.
 */
#pragma once
// The five 2D effectors: AreaEffector2D (249: one force per body in the area, with drag),
// BuoyancyEffector2D (253: a fluid below a horizontal surface), PointEffector2D (250: attraction
// or repulsion from a point with fall-off), SurfaceEffector2D (252: a conveyor belt) and
// PlatformEffector2D (251: one-way platforms with frictionless sides).

#include "Physics2D/Effector2D.h"

class AreaEffector2D : public Effector2D
{
    DECLARE_OBJECT_CLASS(AreaEffector2D, Effector2D)
public:
    AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    void Reset() override;
    void CheckConsistency() override;
    void UpdateEffector(float dt) override;
    bool KeepsContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetForceAngle() const { return m_ForceAngle; }
    // Clamps and does not wrap: 400 is stored as 359.9999, not as 40. A caller that accumulates an
    // angle has to wrap it first, or the direction sticks at the limit.
    void SetForceAngle(float degrees);
    float GetForceMagnitude() const { return m_ForceMagnitude; }
    // The sign survives the limit, so -2000000 becomes -1000000 and a negative magnitude is a
    // legal value.
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDrag() const { return m_Drag; }
    // Negative drag is raised to 0: -1 is stored as 0.
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    int GetForceTarget() const { return m_ForceTarget; }
    // The parameter is one byte wide, so a wider integer is narrowed before it is stored: 257
    // would arrive as 1. The getter widens the byte back to int.
    void SetForceTarget(uint8_t target) { m_ForceTarget = target; }
    bool GetUseGlobalAngle() const { return m_UseGlobalAngle; }
    void SetUseGlobalAngle(bool use) { m_UseGlobalAngle = use; }

private:
    float m_ForceAngle;
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_Drag;
    float m_AngularDrag;
    uint8_t m_ForceTarget;
    // Also set by Transfer: data of version 1 or lower turns it on whatever the stream held.
    bool m_UseGlobalAngle;
};

class BuoyancyEffector2D : public Effector2D
{
    DECLARE_OBJECT_CLASS(BuoyancyEffector2D, Effector2D)
public:
    BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void UpdateEffector(float dt) override;
    bool KeepsContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetSurfaceLevel() const { return m_SurfaceLevel; }
    // Limited like the other numbers, so the level stays finite for large finite input: 2000000 is
    // stored as 1000000.
    void SetSurfaceLevel(float level);
    float GetDensity() const { return m_Density; }
    // Zero is the lowest density, and -3 is stored as 0.
    void SetDensity(float density);
    float GetLinearDrag() const { return m_LinearDrag; }
    void SetLinearDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetFlowAngle() const { return m_FlowAngle; }
    // The same clamp as the area effector's angle, on both sides of zero: -400 becomes -359.9999,
    // not -40.
    void SetFlowAngle(float degrees);
    float GetFlowMagnitude() const { return m_FlowMagnitude; }
    void SetFlowMagnitude(float magnitude);
    float GetFlowVariation() const { return m_FlowVariation; }
    void SetFlowVariation(float variation);

    // The world height of the fluid's surface.
    float GetSurfaceHeight() const;
    // The submerged area and its world centroid of one child of a fixture below the surface height
    // (circles and polygons; other shapes have none).
    static float SubmergedArea(const b2Fixture& fixture, float surface, b2Vec2& centroid);

private:
    float m_SurfaceLevel;
    float m_Density;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_FlowAngle;
    float m_FlowMagnitude;
    float m_FlowVariation;
};

class PointEffector2D : public Effector2D
{
    DECLARE_OBJECT_CLASS(PointEffector2D, Effector2D)
public:
    // These numbers are the values m_ForceMode holds, and Transfer stores that byte as it is.
    // Renumbering them would change the meaning of objects already saved, so a new mode needs a
    // new number.
    enum { kForceModeConstant = 0, kForceModeInverseLinear = 1, kForceModeInverseSquared = 2 };
    PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    void UpdateEffector(float dt) override;
    bool KeepsContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return false; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetForceMagnitude() const { return m_ForceMagnitude; }
    void SetForceMagnitude(float magnitude);
    float GetForceVariation() const { return m_ForceVariation; }
    void SetForceVariation(float variation);
    float GetDistanceScale() const { return m_DistanceScale; }
    // The lower limit is above zero: 0 is stored as 0.0001, and 2000000 as 1000000.
    void SetDistanceScale(float scale);
    float GetDrag() const { return m_Drag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    int GetForceSource() const { return m_ForceSource; }
    void SetForceSource(uint8_t source) { m_ForceSource = source; }
    int GetForceTarget() const { return m_ForceTarget; }
    void SetForceTarget(uint8_t target) { m_ForceTarget = target; }
    int GetForceMode() const { return m_ForceMode; }
    void SetForceMode(uint8_t mode) { m_ForceMode = mode; }

private:
    float m_ForceMagnitude;
    float m_ForceVariation;
    float m_DistanceScale;
    float m_Drag;
    float m_AngularDrag;
    uint8_t m_ForceSource;
    uint8_t m_ForceTarget;
    uint8_t m_ForceMode;
};

class SurfaceEffector2D : public Effector2D
{
    DECLARE_OBJECT_CLASS(SurfaceEffector2D, Effector2D)
public:
    SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;
    void CheckConsistency() override;
    // Takes the record by reference and runs once a contact begins, ahead of the regular work in
    // UpdateEffector; this class overrides both hooks.
    void OnBeginContact(EffectorContact& record) override;
    void UpdateEffector(float dt) override;
    bool KeepsContacts() const override { return true; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    float GetSpeed() const { return m_Speed; }
    // A negative speed is legal and keeps its sign: -2000000 is stored as -1000000.
    void SetSpeed(float speed);
    float GetSpeedVariation() const { return m_SpeedVariation; }
    void SetSpeedVariation(float variation);
    float GetForceScale() const { return m_ForceScale; }
    // A fraction from 0 to 1: 2 is stored as 1 and -1 as 0.
    void SetForceScale(float scale);
    bool GetUseContactForce() const { return m_UseContactForce; }
    // Changes the flag alone and touches no contact.
    void SetUseContactForce(bool use) { m_UseContactForce = use; }
    bool GetUseFriction() const { return m_UseFriction; }
    void SetUseFriction(bool use);
    bool GetUseBounce() const { return m_UseBounce; }
    void SetUseBounce(bool use);
    void ApplyFrictionAndBounce();

private:
    float m_Speed;
    float m_SpeedVariation;
    float m_ForceScale;
    bool m_UseContactForce;
    bool m_UseFriction;
    bool m_UseBounce;
};

class PlatformEffector2D : public Effector2D
{
    DECLARE_OBJECT_CLASS(PlatformEffector2D, Effector2D)
public:
    PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    void Reset() override;
    void CheckConsistency() override;
    void OnBeginContact(EffectorContact& record) override;
    // Empty because nothing is applied over time: the platform's choice is made per contact in
    // OnBeginContact.
    void UpdateEffector(float) override {}
    // The one effector here that answers false, in step with its empty UpdateEffector. An update
    // that walked over kept contacts would need this to be true.
    bool KeepsContacts() const override { return false; }
    bool GetDesignedForTrigger() const override { return false; }
    bool GetDesignedForNonTrigger() const override { return true; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    bool GetUseOneWay() const { return m_UseOneWay; }
    void SetUseOneWay(bool use);
    bool GetUseOneWayGrouping() const { return m_UseOneWayGrouping; }
    void SetUseOneWayGrouping(bool use);
    bool GetUseSideFriction() const { return m_UseSideFriction; }
    void SetUseSideFriction(bool use);
    bool GetUseSideBounce() const { return m_UseSideBounce; }
    void SetUseSideBounce(bool use);
    float GetSurfaceArc() const { return m_SurfaceArc; }
    // The full circle is the limit: 400 is stored as 360 and -5 as 0.
    void SetSurfaceArc(float degrees);
    float GetSideArc() const { return m_SideArc; }
    // Half the range of the surface arc: 200 is stored as 180.
    void SetSideArc(float degrees);

private:
    void Disable(b2Contact& contact);
    bool m_UseOneWay;
    bool m_UseOneWayGrouping;
    bool m_UseSideFriction;
    bool m_UseSideBounce;
    float m_SurfaceArc;
    float m_SideArc;
};

template<class TransferFunction>
void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    // The base class's fields lead the stream, so this call stays first here and in the other four
    // classes.
    Super::Transfer(transfer);
    // Declared before the fields, so that the version test at the end can tell old data from new.
    transfer.SetVersion(2);
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    // Pads after the single bool, so the floats that follow start on an aligned position. Dropping
    // it would shift every later field against data already saved.
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Align();
    // Runs after the reads so that it overrides the value taken from the stream: at version 1 the
    // flag becomes true, at version 2 the stored value stands.
    if (transfer.IsVersionSmallerOrEqual(1))
        m_UseGlobalAngle = true;
}

// Seven floats in a row leave no odd bytes, so no Align is needed; adding a bool or a byte field
// would call for one.
template<class TransferFunction>
void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_FlowAngle, "m_FlowAngle");
    transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
    transfer.Transfer(m_FlowVariation, "m_FlowVariation");
}

// The three byte fields come last and share one padding step, which leaves the stream aligned for
// whatever follows this object.
template<class TransferFunction>
void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Align();
}

// The three bools are packed together behind the floats and padded once. An Align between them
// would change the stored layout.
template<class TransferFunction>
void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}

// The stored order is not the declaration order: two bools, padding, the surface arc, two more
// bools, padding, then the side arc. Regrouping the four bools to match the class would make saved
// platforms read wrongly.
template<class TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
    transfer.Align();
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideArc, "m_SideArc");
}
