#include "Physics2D/Physics2DSettings.h"

#include "Foundation/Callbacks/GlobalCallbacks.h"
#include "Foundation/Log/Log.h"
#include "Foundation/Strings/StringFormat.h"
#include "Physics2D/Box2D/Box2DBridge.h"
#include "Physics2D/PhysicsManager2D.h"
#include "Physics2D/PhysicsMaterial2D.h"
#include "Serialization/SafeBinaryRead.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_OBJECT_CLASS(Physics2DSettings, "Physics2DSettings", false, true)

namespace
{
const float kSettingsDegreesToRadians = 0.017453292f;
const float kMinTunable = 0.0001f, kMaxTunable = 1000000.0f;

// NaN becomes the lower bound.
float ClampSetting(float value, float low, float high) { return !(value >= low) ? low : value > high ? high : value; }
float ClampTunable(float value) { return ClampSetting(value, kMinTunable, kMaxTunable); }

void ResetWorldAfterUnload() { RecreatePhysicsWorld2DIfEmpty(); }
}  // namespace

Physics2DSettings* GetPhysics2DSettingsPtr() { return static_cast<Physics2DSettings*>(GetManagerFromContext(kPhysics2DSettings)); }

Physics2DSettings::Physics2DSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kMemPhysics2D), m_Gravity(0.0f, -9.81f), m_VelocityIterations(8),
      m_PositionIterations(3), m_VelocityThreshold(1.0f), m_MaxLinearCorrection(0.2f), m_MaxAngularCorrection(8.0f),
      m_MaxTranslationSpeed(100.0f), m_MaxRotationSpeed(360.0f), m_MinPenetrationForPenalty(0.01f), m_BaumgarteScale(0.2f),
      m_BaumgarteTimeOfImpactScale(0.75f), m_TimeToSleep(0.5f), m_LinearSleepTolerance(0.01f), m_AngularSleepTolerance(2.0f),
      m_QueriesHitTriggers(true), m_QueriesStartInColliders(true), m_ChangeStopsCallbacks(false), m_AlwaysShowColliders(false),
      m_ShowColliderSleep(true), m_ShowColliderContacts(false), m_ContactArrowScale(0.2f),
      m_ColliderAwakeColor(0.5686275f, 0.95686275f, 0.54509807f, 0.7529412f),
      m_ColliderAsleepColor(0.5686275f, 0.95686275f, 0.54509807f, 92.0f / 255.0f), m_ColliderContactColor(1.0f, 0.0f, 1.0f, 0.6862745f)
{
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
}

Physics2DSettings::~Physics2DSettings() {}

void Physics2DSettings::InitializeClass()
{
    RegisterAllowNameConversion("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    GlobalCallbacks::Get().scenesUnloadedCallbacks.Register(ResetWorldAfterUnload);
    CreatePhysicsWorld2D();
}

void Physics2DSettings::CleanupClass()
{
    GlobalCallbacks::Get().scenesUnloadedCallbacks.Unregister(ResetWorldAfterUnload);
    DestroyPhysicsWorld2D();
}

void Physics2DSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplyGravity();
    ApplySolverSettings();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_VelocityIterations = std::max(1, m_VelocityIterations);
    m_PositionIterations = std::max(1, m_PositionIterations);
    for (float* value : {&m_VelocityThreshold, &m_MaxLinearCorrection, &m_MaxAngularCorrection, &m_MaxTranslationSpeed, &m_MaxRotationSpeed,
                         &m_BaumgarteScale, &m_BaumgarteTimeOfImpactScale, &m_TimeToSleep, &m_LinearSleepTolerance, &m_AngularSleepTolerance})
        *value = ClampTunable(*value);
    m_MinPenetrationForPenalty = ClampSetting(m_MinPenetrationForPenalty, kMinTunable, 1.0f);
    m_ContactArrowScale = ClampSetting(m_ContactArrowScale, 0.1f, 1.0f);
    FitLayerMatrix();
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_MinPenetrationForPenalty = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_AlwaysShowColliders = false;
    m_ShowColliderSleep = true;
    m_ShowColliderContacts = false;
    m_ContactArrowScale = 0.2f;
    m_ColliderAwakeColor = ColorRGBAf(0.5686275f, 0.95686275f, 0.54509807f, 0.7529412f);
    // The asleep colour: the awake colour through 8 bits per channel, with alpha 92.
    auto byte = [](float c) { return (float)(int)(std::min(std::max(c, 0.0f), 1.0f) * 255.0f + 0.5f); };
    m_ColliderAsleepColor = ColorRGBAf(byte(m_ColliderAwakeColor.r) / 255.0f, byte(m_ColliderAwakeColor.g) / 255.0f,
                                       byte(m_ColliderAwakeColor.b) / 255.0f, 92.0f / 255.0f);
    m_ColliderContactColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 0.6862745f);
    ApplySolverSettings();
    m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0u);
    std::fill(m_LayerCollisionMatrix.begin(), m_LayerCollisionMatrix.end(), 0xFFFFFFFFu);
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
}

// A stored matrix of another length is made 32 rows long; rows it lacked collide with everything.
void Physics2DSettings::FitLayerMatrix()
{
    if (m_LayerCollisionMatrix.size() != (size_t)kLayerCount)
        m_LayerCollisionMatrix.resize_initialized(kLayerCount, 0xFFFFFFFFu);
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    ApplyGravity();
}

void Physics2DSettings::SetVelocityThreshold(float value) { m_VelocityThreshold = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetMaxLinearCorrection(float value) { m_MaxLinearCorrection = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetMaxAngularCorrection(float value) { m_MaxAngularCorrection = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetMaxTranslationSpeed(float value) { m_MaxTranslationSpeed = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetMaxRotationSpeed(float value) { m_MaxRotationSpeed = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetMinPenetrationForPenalty(float value)
{
    m_MinPenetrationForPenalty = ClampSetting(value, kMinTunable, 1.0f);
    ApplySolverSettings();
}
void Physics2DSettings::SetBaumgarteScale(float value) { m_BaumgarteScale = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetBaumgarteTimeOfImpactScale(float value) { m_BaumgarteTimeOfImpactScale = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetTimeToSleep(float value) { m_TimeToSleep = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetLinearSleepTolerance(float value) { m_LinearSleepTolerance = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetAngularSleepTolerance(float value) { m_AngularSleepTolerance = ClampTunable(value); ApplySolverSettings(); }
void Physics2DSettings::SetContactArrowScale(float value) { m_ContactArrowScale = ClampSetting(value, 0.1f, 1.0f); }

void Physics2DSettings::IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if ((unsigned)layer1 >= kLayerCount || (unsigned)layer2 >= kLayerCount)
    {
        DebugStringToFile(Format("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1).c_str(), 0, "",
                          __LINE__, kLogModeError);
        return;
    }
    if (ignore)
    {
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if ((unsigned)layer1 >= kLayerCount || (unsigned)layer2 >= kLayerCount)
    {
        DebugStringToFile(Format("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", kLayerCount - 1).c_str(), 0, "",
                          __LINE__, kLogModeError);
        return false;
    }
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int layer, uint32_t mask)
{
    if ((unsigned)layer >= kLayerCount)
    {
        DebugStringToFile(Format("Failed SetLayerCollisionMask : layer numbers must be between 0 and %d", kLayerCount - 1).c_str(), 0, "",
                          __LINE__, kLogModeError);
        return;
    }
    m_LayerCollisionMatrix[layer] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int layer) const
{
    if ((unsigned)layer >= kLayerCount)
    {
        DebugStringToFile(Format("Failed GetLayerCollisionMask : layer numbers must be between 0 and %d", kLayerCount - 1).c_str(), 0, "",
                          __LINE__, kLogModeError);
        return 0xFFFFFFFFu;
    }
    return m_LayerCollisionMatrix[layer];
}

void Physics2DSettings::ApplyGravity()
{
    b2World* world = GetPhysics2DWorld();
    if (world == nullptr)
        return;
    world->SetGravity(b2Vec2(m_Gravity.x, m_Gravity.y));
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == b2_dynamicBody && body->GetGravityScale() != 0.0f && !body->IsAwake())
            body->SetAwake(true);
}

void Physics2DSettings::ApplySolverSettings()
{
    Physics2DSolverValues& v = gPhysics2DSolver;
    v.velocityThreshold = m_VelocityThreshold;
    v.maxLinearCorrection = m_MaxLinearCorrection;
    v.maxAngularCorrection = m_MaxAngularCorrection * kSettingsDegreesToRadians;
    v.maxTranslation = m_MaxTranslationSpeed;
    v.maxRotation = m_MaxRotationSpeed * kSettingsDegreesToRadians;
    v.polygonRadius = m_MinPenetrationForPenalty;
    v.baumgarte = m_BaumgarteScale;
    v.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    v.timeToSleep = m_TimeToSleep;
    v.linearSleepTolerance = m_LinearSleepTolerance;
    v.angularSleepTolerance = m_AngularSleepTolerance * kSettingsDegreesToRadians;
    v.maxTranslationSquared = v.maxTranslation * v.maxTranslation;
    v.maxRotationSquared = v.maxRotation * v.maxRotation;
    WriteLibrarySolverTunables(v);
    if (b2World* world = GetPhysics2DWorld())
        ApplySolverValuesToWorld(*world);
}
