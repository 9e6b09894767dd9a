#pragma once
// Wind zones: directional zones blow along their transform's forward axis everywhere, spherical
// ones outward from their position within a radius. Every enabled zone on an active game object
// is in the engine-wide wind list, in the order the zones were enabled.

#include "Math/Geometry/AABB.h"
#include "Math/Vector4.h"
#include "Objects/GameObjects/Behaviour.h"

class WindZone;

// A link of the wind list; the list's head is a link without a zone.
struct WindZoneLink
{
    WindZoneLink* previous = nullptr;
    WindZoneLink* next = nullptr;
    WindZone* zone = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

class WindManager
{
public:
    WindManager();
    ~WindManager();
    WindManager(const WindManager&) = delete;
    WindManager& operator=(const WindManager&) = delete;

    void Append(WindZoneLink& link);
    static void Unlink(WindZoneLink& link);
    // The zones in list order.
    template<class F>
    void ForEach(F&& f) const
    {
        for (const WindZoneLink* l = m_Head.next; l != &m_Head; l = l->next)
            f(*l->zone);
    }
    // The summed force (x, y, z) and turbulence (w) of every zone on a box, at the time since the
    // level was loaded.
    Vector4f ComputeWindForce(const AABB& bounds) const;
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;

private:
    WindZoneLink m_Head;
};

// The list of the running engine (made by the start-up table).
WindManager& GetWindManager();

class WindZone : public Behaviour
{
    DECLARE_OBJECT_CLASS(WindZone, Behaviour)
public:
    enum Mode
    {
        kDirectional = 0,
        kSpherical = 1,
    };

    WindZone(MemLabelIdentifier label, ObjectCreationMode mode);
    ~WindZone() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Force (x, y, z) and turbulence (w) on a box at a time in seconds.
    Vector4f ComputeWindForce(const AABB& bounds, float time) const;
    // False when the zone does not reach the box; else true and (direction, main strength).
    bool ComputeSpeedTreeWind(const AABB& bounds, Vector4f& out) const;

    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value) { m_Radius = value; }
    float GetWindMain() const { return m_WindMain; }
    void SetWindMain(float value) { m_WindMain = value; }
    float GetWindTurbulence() const { return m_WindTurbulence; }
    void SetWindTurbulence(float value) { m_WindTurbulence = value; }
    float GetWindPulseMagnitude() const { return m_WindPulseMagnitude; }
    void SetWindPulseMagnitude(float value) { m_WindPulseMagnitude = value; }
    float GetWindPulseFrequency() const { return m_WindPulseFrequency; }
    void SetWindPulseFrequency(float value) { m_WindPulseFrequency = value; }
    bool IsInWindList() const { return m_Link.IsLinked(); }

private:
    Vector3f GetForward() const;
    Vector3f GetPosition() const;

    int m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindTurbulence;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;
    WindZoneLink m_Link;
};

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

void RegisterWindZoneClass();
