/*
 * Values enter by two ways, the setters at run time and Transfer when the object is read, and both
 * end in the same plain fields. The physics manager asks GetPhysics2DSettingsPtr for the object
 * whenever it needs a value, and copes with null by using its own fallbacks. Iteration counts and
 * the callback flag are read afresh in each fixed step, so a change to them needs no further call.
 * Gravity is different, because the Box2D world holds its own copy.
 */
#pragma once
// Physics2DSettings (class id 19, manager slot 16): the project's 2D physics configuration: gravity,
// iteration counts, the solver tunables (written into the solver's run-time values when applied),
// the default material, the query and callback flags and the layer collision matrix.

#include "Foundation/Containers/DynamicArray.h"
#include "Math/Color.h"
#include "Math/Vector2.h"
#include "Objects/BaseClasses/GameManager.h"
#include "Objects/BaseClasses/ImmediatePtr.h"
#include "Serialization/SerializeSharedTypes.h"
#include "Serialization/TransferBase.h"
#include "Serialization/TransferPPtr.h"

#include "Physics2D/PhysicsMaterial2D.h"

class Physics2DSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)
public:
    // A layer mask is one uint32_t, so 32 layers use up its bits exactly. More layers would need a
    // wider mask type in every signature below that takes or returns one.
    enum { kLayerCount = 32 };

    Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    const Vector2f& GetGravity() const { return m_Gravity; }
    // b2World keeps the gravity it was given, so a new value in m_Gravity alone does not change
    // how a running world falls.
    void SetGravity(const Vector2f& gravity);
    int GetVelocityIterations() const { return m_VelocityIterations; }
    // The floor is 1: an argument of 0 or -3 is stored as 1, and 8 stays 8. There is no upper
    // limit, and a step costs more with each extra pass.
    void SetVelocityIterations(int value) { m_VelocityIterations = value < 1 ? 1 : value; }
    int GetPositionIterations() const { return m_PositionIterations; }
    // Box2D runs these passes after the velocity passes to push out the overlap that is left. The
    // same floor applies, so this setter cannot turn the correction off.
    void SetPositionIterations(int value) { m_PositionIterations = value < 1 ? 1 : value; }

    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    float GetMaxLinearCorrection() const { return m_MaxLinearCorrection; }
    float GetMaxAngularCorrection() const { return m_MaxAngularCorrection; }
    float GetMaxTranslationSpeed() const { return m_MaxTranslationSpeed; }
    float GetMaxRotationSpeed() const { return m_MaxRotationSpeed; }
    float GetMinPenetrationForPenalty() const { return m_MinPenetrationForPenalty; }
    float GetBaumgarteScale() const { return m_BaumgarteScale; }
    float GetBaumgarteTimeOfImpactScale() const { return m_BaumgarteTimeOfImpactScale; }
    float GetTimeToSleep() const { return m_TimeToSleep; }
    float GetLinearSleepTolerance() const { return m_LinearSleepTolerance; }
    float GetAngularSleepTolerance() const { return m_AngularSleepTolerance; }
    void SetVelocityThreshold(float value);
    void SetMaxLinearCorrection(float value);
    void SetMaxAngularCorrection(float value);
    void SetMaxTranslationSpeed(float value);
    void SetMaxRotationSpeed(float value);
    void SetMinPenetrationForPenalty(float value);
    void SetBaumgarteScale(float value);
    void SetBaumgarteTimeOfImpactScale(float value);
    void SetTimeToSleep(float value);
    void SetLinearSleepTolerance(float value);
    void SetAngularSleepTolerance(float value);

    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool value) { m_QueriesStartInColliders = value; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    // Simulate reads the flag once, before the contact report begins. A callback that changes it
    // during a report therefore affects the next step's report and not the running one.
    void SetChangeStopsCallbacks(bool value) { m_ChangeStopsCallbacks = value; }

    bool GetAlwaysShowColliders() const { return m_AlwaysShowColliders; }
    void SetAlwaysShowColliders(bool value) { m_AlwaysShowColliders = value; }
    bool GetShowColliderSleep() const { return m_ShowColliderSleep; }
    void SetShowColliderSleep(bool value) { m_ShowColliderSleep = value; }
    bool GetShowColliderContacts() const { return m_ShowColliderContacts; }
    void SetShowColliderContacts(bool value) { m_ShowColliderContacts = value; }
    float GetContactArrowScale() const { return m_ContactArrowScale; }
    void SetContactArrowScale(float value);
    const ColorRGBAf& GetColliderAwakeColor() const { return m_ColliderAwakeColor; }
    void SetColliderAwakeColor(const ColorRGBAf& c) { m_ColliderAwakeColor = c; }
    const ColorRGBAf& GetColliderAsleepColor() const { return m_ColliderAsleepColor; }
    void SetColliderAsleepColor(const ColorRGBAf& c) { m_ColliderAsleepColor = c; }
    const ColorRGBAf& GetColliderContactColor() const { return m_ColliderContactColor; }
    void SetColliderContactColor(const ColorRGBAf& c) { m_ColliderContactColor = c; }

    PPtr<PhysicsMaterial2D> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicsMaterial2D> material) { m_DefaultMaterial = material; }

    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void SetLayerCollisionMask(int layer, uint32_t mask);
    uint32_t GetLayerCollisionMask(int layer) const;
    // This hands out the live array and not a copy. Reading the settings again can resize it, so
    // do not keep the reference across a load.
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    void ApplyGravity();
    void ApplySolverSettings();

private:
    // Runs at the end of a read, because the array then has whatever length the data gave it,
    // while the layer methods address it by layer number.
    void FitLayerMatrix();

    // One row for each layer, one bit in a row for each other layer. The pair of layers 3 and 5 is
    // thus bit 5 of row 3, and also bit 3 of row 5.
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity;
    int m_VelocityIterations;
    int m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    float m_MaxRotationSpeed;
    float m_MinPenetrationForPenalty;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    bool m_AlwaysShowColliders;
    bool m_ShowColliderSleep;
    bool m_ShowColliderContacts;
    float m_ContactArrowScale;
    ColorRGBAf m_ColliderAwakeColor;
    ColorRGBAf m_ColliderAsleepColor;
    ColorRGBAf m_ColliderContactColor;
};

// The settings in manager slot 16, or null.
Physics2DSettings* GetPhysics2DSettingsPtr();

// The same calls serve reading and writing, so both directions visit the fields in one order. Keep
// that order when adding a field, and raise the version if a stored name or meaning changes.
template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_MinPenetrationForPenalty, "m_MinPenetrationForPenalty");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    // Version 1 data holds the two query flags under raycast names. They are read into the same
    // members, so the rest of the code sees no difference between old and new data.
    if (transfer.IsOldVersion(1))
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_RaycastsStartInColliders");
    }
    else
    {
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    }
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // Three bools in a row can leave a byte stream at an uneven offset. Aligning here brings
    // reader and writer to the same boundary before the array, so a new bool belongs above this
    // call.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
    // Only a read can bring in a matrix of another length. Writing leaves the member as it is.
    if (transfer.IsReading())
        FitLayerMatrix();
}
