using System;

namespace QorvaEngine
{
    // How a force is applied: over time, at once, as a velocity change, or mass-independently.
    public enum ForceMode
    {
        Force = 0,
        Acceleration = 5,
        Impulse = 1,
        VelocityChange = 2
    }

    // The axes a body may not move along or turn about.
    [Flags]
    public enum RigidbodyConstraints
    {
        None = 0,
        FreezePositionX = 2,
        FreezePositionY = 4,
        FreezePositionZ = 8,
        FreezeRotationX = 16,
        FreezeRotationY = 32,
        FreezeRotationZ = 64,
        FreezePosition = 14,
        FreezeRotation = 112,
        FreezeAll = 126
    }

    public enum CollisionDetectionMode
    {
        Discrete = 0,
        Continuous = 1,
        ContinuousDynamic = 2
    }

    public enum RigidbodyInterpolation
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2
    }

    // A body the physics simulation moves; its members come from the physics module's table.
    public sealed partial class Rigidbody : Component
    {
        public Vector3 velocity
        {
            get { Vector3 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector3 angularVelocity
        {
            get { Vector3 value; INTERNAL_get_angularVelocity(out value); return value; }
            set { INTERNAL_set_angularVelocity(ref value); }
        }

        public Vector3 centerOfMass
        {
            get { Vector3 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }

        public Vector3 worldCenterOfMass
        {
            get { Vector3 value; INTERNAL_get_worldCenterOfMass(out value); return value; }
        }

        public Quaternion inertiaTensorRotation
        {
            get { Quaternion value; INTERNAL_get_inertiaTensorRotation(out value); return value; }
            set { INTERNAL_set_inertiaTensorRotation(ref value); }
        }

        public Vector3 inertiaTensor
        {
            get { Vector3 value; INTERNAL_get_inertiaTensor(out value); return value; }
            set { INTERNAL_set_inertiaTensor(ref value); }
        }

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }

        public void SetDensity(float density) { INTERNAL_CALL_SetDensity(this, density); }

        public void AddForce(Vector3 force, ForceMode mode) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        public void AddForce(Vector3 force) { AddForce(force, ForceMode.Force); }
        public void AddForce(float x, float y, float z, ForceMode mode) { AddForce(new Vector3(x, y, z), mode); }
        public void AddForce(float x, float y, float z) { AddForce(new Vector3(x, y, z), ForceMode.Force); }
        public void AddRelativeForce(Vector3 force, ForceMode mode) { INTERNAL_CALL_AddRelativeForce(this, ref force, mode); }
        public void AddRelativeForce(Vector3 force) { AddRelativeForce(force, ForceMode.Force); }
        public void AddTorque(Vector3 torque, ForceMode mode) { INTERNAL_CALL_AddTorque(this, ref torque, mode); }
        public void AddTorque(Vector3 torque) { AddTorque(torque, ForceMode.Force); }
        public void AddRelativeTorque(Vector3 torque, ForceMode mode) { INTERNAL_CALL_AddRelativeTorque(this, ref torque, mode); }
        public void AddRelativeTorque(Vector3 torque) { AddRelativeTorque(torque, ForceMode.Force); }
        public void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) { INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode); }
        public void AddForceAtPosition(Vector3 force, Vector3 position) { AddForceAtPosition(force, position, ForceMode.Force); }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius, float upwardsModifier, ForceMode mode)
        {
            INTERNAL_CALL_AddExplosionForce(this, explosionForce, ref explosionPosition, explosionRadius, upwardsModifier, mode);
        }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius, float upwardsModifier)
        {
            AddExplosionForce(explosionForce, explosionPosition, explosionRadius, upwardsModifier, ForceMode.Force);
        }
        public void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius)
        {
            AddExplosionForce(explosionForce, explosionPosition, explosionRadius, 0, ForceMode.Force);
        }

        public Vector3 ClosestPointOnBounds(Vector3 position) { Vector3 value; INTERNAL_CALL_ClosestPointOnBounds(this, ref position, out value); return value; }
        public Vector3 GetRelativePointVelocity(Vector3 relativePoint) { Vector3 value; INTERNAL_CALL_GetRelativePointVelocity(this, ref relativePoint, out value); return value; }
        public Vector3 GetPointVelocity(Vector3 worldPoint) { Vector3 value; INTERNAL_CALL_GetPointVelocity(this, ref worldPoint, out value); return value; }
        public void MovePosition(Vector3 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        public void MoveRotation(Quaternion rot) { INTERNAL_CALL_MoveRotation(this, ref rot); }
        public void Sleep() { INTERNAL_CALL_Sleep(this); }
        public bool IsSleeping() { return INTERNAL_CALL_IsSleeping(this); }
        public void WakeUp() { INTERNAL_CALL_WakeUp(this); }
        public void ResetCenterOfMass() { INTERNAL_CALL_ResetCenterOfMass(this); }
        public void ResetInertiaTensor() { INTERNAL_CALL_ResetInertiaTensor(this); }

        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo, float maxDistance, QueryTriggerInteraction queryTriggerInteraction)
        {
            return INTERNAL_CALL_SweepTest(this, ref direction, out hitInfo, maxDistance, queryTriggerInteraction);
        }
        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo, float maxDistance)
        {
            return SweepTest(direction, out hitInfo, maxDistance, QueryTriggerInteraction.UseGlobal);
        }
        public bool SweepTest(Vector3 direction, out RaycastHit hitInfo) { return SweepTest(direction, out hitInfo, Mathf.Infinity); }
        public RaycastHit[] SweepTestAll(Vector3 direction, float maxDistance, QueryTriggerInteraction queryTriggerInteraction)
        {
            return INTERNAL_CALL_SweepTestAll(this, ref direction, maxDistance, queryTriggerInteraction);
        }
        public RaycastHit[] SweepTestAll(Vector3 direction, float maxDistance) { return SweepTestAll(direction, maxDistance, QueryTriggerInteraction.UseGlobal); }
        public RaycastHit[] SweepTestAll(Vector3 direction) { return SweepTestAll(direction, Mathf.Infinity); }
    }
}
