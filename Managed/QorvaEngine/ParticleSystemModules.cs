using System;
using System.Runtime.InteropServices;

namespace QorvaEngine
{
    public enum ParticleSystemCurveMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 }
    public enum ParticleSystemGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3 }

    // The module structs of a particle system and the values they carry.
    public partial class ParticleSystem
    {
        // A number setting: a constant, a curve times a scalar, or a random blend of two curves or
        // two constants per particle (the engine's layout, passed by address).
        [StructLayout(LayoutKind.Explicit, Size = 32)]
        public struct MinMaxCurve
        {
            [FieldOffset(0)] private ParticleSystemCurveMode m_Mode;
            [FieldOffset(4)] private float m_CurveScalar;
            [FieldOffset(8)] private AnimationCurve m_CurveMin;
            [FieldOffset(16)] private AnimationCurve m_CurveMax;
            [FieldOffset(24)] private float m_ConstantMin;
            [FieldOffset(28)] private float m_ConstantMax;

            public MinMaxCurve(float constant)
            {
                m_Mode = ParticleSystemCurveMode.Constant;
                m_CurveScalar = 0f;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = 0f;
                m_ConstantMax = constant;
            }

            public MinMaxCurve(float multiplier, AnimationCurve curve)
            {
                m_Mode = ParticleSystemCurveMode.Curve;
                m_CurveScalar = multiplier;
                m_CurveMin = null;
                m_CurveMax = curve;
                m_ConstantMin = 0f;
                m_ConstantMax = 0f;
            }

            public MinMaxCurve(float multiplier, AnimationCurve min, AnimationCurve max)
            {
                m_Mode = ParticleSystemCurveMode.TwoCurves;
                m_CurveScalar = multiplier;
                m_CurveMin = min;
                m_CurveMax = max;
                m_ConstantMin = 0f;
                m_ConstantMax = 0f;
            }

            public MinMaxCurve(float min, float max)
            {
                m_Mode = ParticleSystemCurveMode.TwoConstants;
                m_CurveScalar = 0f;
                m_CurveMin = null;
                m_CurveMax = null;
                m_ConstantMin = min;
                m_ConstantMax = max;
            }

            public ParticleSystemCurveMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public float curveScalar { get { return m_CurveScalar; } set { m_CurveScalar = value; } }
            public AnimationCurve curveMin { get { return m_CurveMin; } set { m_CurveMin = value; } }
            public AnimationCurve curveMax { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public AnimationCurve curve { get { return m_CurveMax; } set { m_CurveMax = value; } }
            public float constantMin { get { return m_ConstantMin; } set { m_ConstantMin = value; } }
            public float constantMax { get { return m_ConstantMax; } set { m_ConstantMax = value; } }
            public float constant { get { return m_ConstantMax; } set { m_ConstantMax = value; } }

            public static implicit operator MinMaxCurve(float constant) { return new MinMaxCurve(constant); }
        }

        // A colour setting: a colour, a gradient, or a random blend of two colours or two gradients.
        [StructLayout(LayoutKind.Explicit, Size = 56)]
        public struct MinMaxGradient
        {
            [FieldOffset(0)] private ParticleSystemGradientMode m_Mode;
            [FieldOffset(8)] private Gradient m_GradientMin;
            [FieldOffset(16)] private Gradient m_GradientMax;
            [FieldOffset(24)] private Color m_ColorMin;
            [FieldOffset(40)] private Color m_ColorMax;

            public MinMaxGradient(Color color)
            {
                m_Mode = ParticleSystemGradientMode.Color;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = color;
            }

            public MinMaxGradient(Gradient gradient)
            {
                m_Mode = ParticleSystemGradientMode.Gradient;
                m_GradientMin = null;
                m_GradientMax = gradient;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = new Color(0, 0, 0, 0);
            }

            public MinMaxGradient(Color min, Color max)
            {
                m_Mode = ParticleSystemGradientMode.TwoColors;
                m_GradientMin = null;
                m_GradientMax = null;
                m_ColorMin = min;
                m_ColorMax = max;
            }

            public MinMaxGradient(Gradient min, Gradient max)
            {
                m_Mode = ParticleSystemGradientMode.TwoGradients;
                m_GradientMin = min;
                m_GradientMax = max;
                m_ColorMin = new Color(0, 0, 0, 0);
                m_ColorMax = new Color(0, 0, 0, 0);
            }

            public ParticleSystemGradientMode mode { get { return m_Mode; } set { m_Mode = value; } }
            public Gradient gradientMin { get { return m_GradientMin; } set { m_GradientMin = value; } }
            public Gradient gradientMax { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Gradient gradient { get { return m_GradientMax; } set { m_GradientMax = value; } }
            public Color colorMin { get { return m_ColorMin; } set { m_ColorMin = value; } }
            public Color colorMax { get { return m_ColorMax; } set { m_ColorMax = value; } }
            public Color color { get { return m_ColorMax; } set { m_ColorMax = value; } }

            public static implicit operator MinMaxGradient(Color color) { return new MinMaxGradient(color); }
            public static implicit operator MinMaxGradient(Gradient gradient) { return new MinMaxGradient(gradient); }
        }

        // One emission burst: when, and how many particles (a count between the two).
        [StructLayout(LayoutKind.Sequential)]
        public struct Burst
        {
            private float m_Time;
            private ushort m_MinCount;
            private ushort m_MaxCount;

            public Burst(float time, ushort count) { m_Time = time; m_MinCount = count; m_MaxCount = count; }
            public Burst(float time, ushort minCount, ushort maxCount) { m_Time = time; m_MinCount = minCount; m_MaxCount = maxCount; }

            public float time { get { return m_Time; } set { m_Time = value; } }
            public ushort minCount { get { return m_MinCount; } set { m_MinCount = value; } }
            public ushort maxCount { get { return m_MaxCount; } set { m_MaxCount = value; } }
        }

        // The emission module's settings, reached through the system it was taken from.
        public partial struct EmissionModule
        {
            private ParticleSystem m_ParticleSystem;
            internal EmissionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int type { get { return GetType(m_ParticleSystem); } set { SetType(m_ParticleSystem, value); } }
            public MinMaxCurve rate { get { MinMaxCurve c = new MinMaxCurve(); GetRate(m_ParticleSystem, ref c); return c; } set { SetRate(m_ParticleSystem, ref value); } }
            public void SetBursts(Burst[] bursts) { SetBursts(m_ParticleSystem, bursts, bursts == null ? 0 : bursts.Length); }
            public void SetBursts(Burst[] bursts, int size) { SetBursts(m_ParticleSystem, bursts, size); }
            public int GetBursts(Burst[] bursts) { return GetBursts(m_ParticleSystem, bursts); }
            public int burstCount { get { return GetBurstCount(m_ParticleSystem); } }
        }

        // The shape module's settings, reached through the system it was taken from.
        public partial struct ShapeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ShapeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int shapeType { get { return GetShapeType(m_ParticleSystem); } set { SetShapeType(m_ParticleSystem, value); } }
            public bool randomDirection { get { return GetRandomDirection(m_ParticleSystem); } set { SetRandomDirection(m_ParticleSystem, value); } }
            public float radius { get { return GetRadius(m_ParticleSystem); } set { SetRadius(m_ParticleSystem, value); } }
            public float angle { get { return GetAngle(m_ParticleSystem); } set { SetAngle(m_ParticleSystem, value); } }
            public float length { get { return GetLength(m_ParticleSystem); } set { SetLength(m_ParticleSystem, value); } }
            public Vector3 box { get { Vector3 v; INTERNAL_CALL_GetBox(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetBox(m_ParticleSystem, ref value); } }
            public int meshShapeType { get { return GetMeshShapeType(m_ParticleSystem); } set { SetMeshShapeType(m_ParticleSystem, value); } }
            public Mesh mesh { get { return GetMesh(m_ParticleSystem); } set { SetMesh(m_ParticleSystem, value); } }
            public MeshRenderer meshRenderer { get { return GetMeshRenderer(m_ParticleSystem); } set { SetMeshRenderer(m_ParticleSystem, value); } }
            public SkinnedMeshRenderer skinnedMeshRenderer { get { return GetSkinnedMeshRenderer(m_ParticleSystem); } set { SetSkinnedMeshRenderer(m_ParticleSystem, value); } }
            public bool useMeshMaterialIndex { get { return GetUseMeshMaterialIndex(m_ParticleSystem); } set { SetUseMeshMaterialIndex(m_ParticleSystem, value); } }
            public int meshMaterialIndex { get { return GetMeshMaterialIndex(m_ParticleSystem); } set { SetMeshMaterialIndex(m_ParticleSystem, value); } }
            public bool useMeshColors { get { return GetUseMeshColors(m_ParticleSystem); } set { SetUseMeshColors(m_ParticleSystem, value); } }
            public float normalOffset { get { return GetNormalOffset(m_ParticleSystem); } set { SetNormalOffset(m_ParticleSystem, value); } }
            public float arc { get { return GetArc(m_ParticleSystem); } set { SetArc(m_ParticleSystem, value); } }
        }

        // The velocityOverLifetime module's settings, reached through the system it was taken from.
        public partial struct VelocityOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal VelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            public bool worldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
        }

        // The limitVelocityOverLifetime module's settings, reached through the system it was taken from.
        public partial struct LimitVelocityOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal LimitVelocityOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            public MinMaxCurve magnitude { get { MinMaxCurve c = new MinMaxCurve(); GetMagnitude(m_ParticleSystem, ref c); return c; } set { SetMagnitude(m_ParticleSystem, ref value); } }
            public float dampen { get { return GetDampen(m_ParticleSystem); } set { SetDampen(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public bool worldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
        }

        // The inheritVelocity module's settings, reached through the system it was taken from.
        public partial struct InheritVelocityModule
        {
            private ParticleSystem m_ParticleSystem;
            internal InheritVelocityModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int mode { get { return GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, value); } }
            public MinMaxCurve curve { get { MinMaxCurve c = new MinMaxCurve(); GetCurve(m_ParticleSystem, ref c); return c; } set { SetCurve(m_ParticleSystem, ref value); } }
        }

        // The forceOverLifetime module's settings, reached through the system it was taken from.
        public partial struct ForceOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ForceOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            public bool worldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            public bool randomized { get { return GetRandomized(m_ParticleSystem); } set { SetRandomized(m_ParticleSystem, value); } }
        }

        // The colorOverLifetime module's settings, reached through the system it was taken from.
        public partial struct ColorOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ColorOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient g = new MinMaxGradient(); GetColor(m_ParticleSystem, ref g); return g; } set { SetColor(m_ParticleSystem, ref value); } }
        }

        // The colorBySpeed module's settings, reached through the system it was taken from.
        public partial struct ColorBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ColorBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxGradient color { get { MinMaxGradient g = new MinMaxGradient(); GetColor(m_ParticleSystem, ref g); return g; } set { SetColor(m_ParticleSystem, ref value); } }
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
        }

        // The sizeOverLifetime module's settings, reached through the system it was taken from.
        public partial struct SizeOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SizeOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
        }

        // The sizeBySpeed module's settings, reached through the system it was taken from.
        public partial struct SizeBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SizeBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
        }

        // The rotationOverLifetime module's settings, reached through the system it was taken from.
        public partial struct RotationOverLifetimeModule
        {
            private ParticleSystem m_ParticleSystem;
            internal RotationOverLifetimeModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
        }

        // The rotationBySpeed module's settings, reached through the system it was taken from.
        public partial struct RotationBySpeedModule
        {
            private ParticleSystem m_ParticleSystem;
            internal RotationBySpeedModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve x { get { MinMaxCurve c = new MinMaxCurve(); GetX(m_ParticleSystem, ref c); return c; } set { SetX(m_ParticleSystem, ref value); } }
            public MinMaxCurve y { get { MinMaxCurve c = new MinMaxCurve(); GetY(m_ParticleSystem, ref c); return c; } set { SetY(m_ParticleSystem, ref value); } }
            public MinMaxCurve z { get { MinMaxCurve c = new MinMaxCurve(); GetZ(m_ParticleSystem, ref c); return c; } set { SetZ(m_ParticleSystem, ref value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public Vector2 range { get { Vector2 v; INTERNAL_CALL_GetRange(m_ParticleSystem, out v); return v; } set { INTERNAL_CALL_SetRange(m_ParticleSystem, ref value); } }
        }

        // The externalForces module's settings, reached through the system it was taken from.
        public partial struct ExternalForcesModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ExternalForcesModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float multiplier { get { return GetMultiplier(m_ParticleSystem); } set { SetMultiplier(m_ParticleSystem, value); } }
        }

        // The collision module's settings, reached through the system it was taken from.
        public partial struct CollisionModule
        {
            private ParticleSystem m_ParticleSystem;
            internal CollisionModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int type { get { return GetType(m_ParticleSystem); } set { SetType(m_ParticleSystem, value); } }
            public int mode { get { return GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, value); } }
            public MinMaxCurve dampen { get { MinMaxCurve c = new MinMaxCurve(); GetDampen(m_ParticleSystem, ref c); return c; } set { SetDampen(m_ParticleSystem, ref value); } }
            public MinMaxCurve bounce { get { MinMaxCurve c = new MinMaxCurve(); GetBounce(m_ParticleSystem, ref c); return c; } set { SetBounce(m_ParticleSystem, ref value); } }
            public MinMaxCurve energyLoss { get { MinMaxCurve c = new MinMaxCurve(); GetEnergyLoss(m_ParticleSystem, ref c); return c; } set { SetEnergyLoss(m_ParticleSystem, ref value); } }
            public float minKillSpeed { get { return GetMinKillSpeed(m_ParticleSystem); } set { SetMinKillSpeed(m_ParticleSystem, value); } }
            public float maxKillSpeed { get { return GetMaxKillSpeed(m_ParticleSystem); } set { SetMaxKillSpeed(m_ParticleSystem, value); } }
            public int collidesWith { get { return GetCollidesWith(m_ParticleSystem); } set { SetCollidesWith(m_ParticleSystem, value); } }
            public bool enableDynamicColliders { get { return GetEnableDynamicColliders(m_ParticleSystem); } set { SetEnableDynamicColliders(m_ParticleSystem, value); } }
            public bool enableInteriorCollisions { get { return GetEnableInteriorCollisions(m_ParticleSystem); } set { SetEnableInteriorCollisions(m_ParticleSystem, value); } }
            public int maxCollisionShapes { get { return GetMaxCollisionShapes(m_ParticleSystem); } set { SetMaxCollisionShapes(m_ParticleSystem, value); } }
            public int quality { get { return GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, value); } }
            public float voxelSize { get { return GetVoxelSize(m_ParticleSystem); } set { SetVoxelSize(m_ParticleSystem, value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            public bool usesCollisionMessages { get { return GetUsesCollisionMessages(m_ParticleSystem); } set { SetUsesCollisionMessages(m_ParticleSystem, value); } }
            public void SetPlane(int index, Transform value) { SetPlane(m_ParticleSystem, index, value); }
            public Transform GetPlane(int index) { return GetPlane(m_ParticleSystem, index); }
            public int maxPlaneCount { get { return GetMaxPlaneCount(m_ParticleSystem); } }
        }

        // The trigger module's settings, reached through the system it was taken from.
        public partial struct TriggerModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TriggerModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int inside { get { return GetInside(m_ParticleSystem); } set { SetInside(m_ParticleSystem, value); } }
            public int outside { get { return GetOutside(m_ParticleSystem); } set { SetOutside(m_ParticleSystem, value); } }
            public int enter { get { return GetEnter(m_ParticleSystem); } set { SetEnter(m_ParticleSystem, value); } }
            public int exit { get { return GetExit(m_ParticleSystem); } set { SetExit(m_ParticleSystem, value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            public void SetCollider(int index, Component value) { SetCollider(m_ParticleSystem, index, value); }
            public Component GetCollider(int index) { return GetCollider(m_ParticleSystem, index); }
            public int maxColliderCount { get { return GetMaxColliderCount(m_ParticleSystem); } }
        }

        // The subEmitters module's settings, reached through the system it was taken from.
        public partial struct SubEmittersModule
        {
            private ParticleSystem m_ParticleSystem;
            internal SubEmittersModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystem birth0 { get { return GetBirth(m_ParticleSystem, 0); } set { SetBirth(m_ParticleSystem, 0, value); } }
            public ParticleSystem birth1 { get { return GetBirth(m_ParticleSystem, 1); } set { SetBirth(m_ParticleSystem, 1, value); } }
            public void SetBirth(int index, ParticleSystem value) { SetBirth(m_ParticleSystem, index, value); }
            public ParticleSystem GetBirth(int index) { return GetBirth(m_ParticleSystem, index); }
            public ParticleSystem collision0 { get { return GetCollision(m_ParticleSystem, 0); } set { SetCollision(m_ParticleSystem, 0, value); } }
            public ParticleSystem collision1 { get { return GetCollision(m_ParticleSystem, 1); } set { SetCollision(m_ParticleSystem, 1, value); } }
            public void SetCollision(int index, ParticleSystem value) { SetCollision(m_ParticleSystem, index, value); }
            public ParticleSystem GetCollision(int index) { return GetCollision(m_ParticleSystem, index); }
            public ParticleSystem death0 { get { return GetDeath(m_ParticleSystem, 0); } set { SetDeath(m_ParticleSystem, 0, value); } }
            public ParticleSystem death1 { get { return GetDeath(m_ParticleSystem, 1); } set { SetDeath(m_ParticleSystem, 1, value); } }
            public void SetDeath(int index, ParticleSystem value) { SetDeath(m_ParticleSystem, index, value); }
            public ParticleSystem GetDeath(int index) { return GetDeath(m_ParticleSystem, index); }
        }

        // The textureSheetAnimation module's settings, reached through the system it was taken from.
        public partial struct TextureSheetAnimationModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TextureSheetAnimationModule(ParticleSystem particleSystem) { m_ParticleSystem = particleSystem; }
            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public int numTilesX { get { return GetNumTilesX(m_ParticleSystem); } set { SetNumTilesX(m_ParticleSystem, value); } }
            public int numTilesY { get { return GetNumTilesY(m_ParticleSystem); } set { SetNumTilesY(m_ParticleSystem, value); } }
            public int animationType { get { return GetAnimationType(m_ParticleSystem); } set { SetAnimationType(m_ParticleSystem, value); } }
            public bool useRandomRow { get { return GetUseRandomRow(m_ParticleSystem); } set { SetUseRandomRow(m_ParticleSystem, value); } }
            public MinMaxCurve frameOverTime { get { MinMaxCurve c = new MinMaxCurve(); GetFrameOverTime(m_ParticleSystem, ref c); return c; } set { SetFrameOverTime(m_ParticleSystem, ref value); } }
            public MinMaxCurve startFrame { get { MinMaxCurve c = new MinMaxCurve(); GetStartFrame(m_ParticleSystem, ref c); return c; } set { SetStartFrame(m_ParticleSystem, ref value); } }
            public int cycleCount { get { return GetCycleCount(m_ParticleSystem); } set { SetCycleCount(m_ParticleSystem, value); } }
            public int rowIndex { get { return GetRowIndex(m_ParticleSystem); } set { SetRowIndex(m_ParticleSystem, value); } }
            public int uvChannelMask { get { return GetUVChannelMask(m_ParticleSystem); } set { SetUVChannelMask(m_ParticleSystem, value); } }
        }

        // The modules of this system.
        public EmissionModule emission { get { return new EmissionModule(this); } }
        public ShapeModule shape { get { return new ShapeModule(this); } }
        public VelocityOverLifetimeModule velocityOverLifetime { get { return new VelocityOverLifetimeModule(this); } }
        public LimitVelocityOverLifetimeModule limitVelocityOverLifetime { get { return new LimitVelocityOverLifetimeModule(this); } }
        public InheritVelocityModule inheritVelocity { get { return new InheritVelocityModule(this); } }
        public ForceOverLifetimeModule forceOverLifetime { get { return new ForceOverLifetimeModule(this); } }
        public ColorOverLifetimeModule colorOverLifetime { get { return new ColorOverLifetimeModule(this); } }
        public ColorBySpeedModule colorBySpeed { get { return new ColorBySpeedModule(this); } }
        public SizeOverLifetimeModule sizeOverLifetime { get { return new SizeOverLifetimeModule(this); } }
        public SizeBySpeedModule sizeBySpeed { get { return new SizeBySpeedModule(this); } }
        public RotationOverLifetimeModule rotationOverLifetime { get { return new RotationOverLifetimeModule(this); } }
        public RotationBySpeedModule rotationBySpeed { get { return new RotationBySpeedModule(this); } }
        public ExternalForcesModule externalForces { get { return new ExternalForcesModule(this); } }
        public CollisionModule collision { get { return new CollisionModule(this); } }
        public TriggerModule trigger { get { return new TriggerModule(this); } }
        public SubEmittersModule subEmitters { get { return new SubEmittersModule(this); } }
        public TextureSheetAnimationModule textureSheetAnimation { get { return new TextureSheetAnimationModule(this); } }
    }
}
