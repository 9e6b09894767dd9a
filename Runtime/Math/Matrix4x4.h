#pragma once
#include "Math/Vector3.h"
#include "Math/Vector4.h"
#include "Math/Quaternion.h"
#include "Math/Matrix3x3.h"
#include <cstddef>

// 4x4 float matrix, column-major: element (row, col) at index row + 4·col. Vectors are columns
// multiplied on the right; column 3 holds the translation; affine matrices have the bottom row
// (0, 0, 0, 1). Projections look along −z and map depth to −1..+1.
class Matrix4x4f
{
public:
    float m_Data[16];

    enum InitIdentity { kIdentity };

    Matrix4x4f() = default;
    explicit Matrix4x4f(InitIdentity) { SetIdentity(); }
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m);
    Matrix4x4f& operator=(const Matrix3x3f& m);

    float& Get(int row, int col) { return m_Data[row + col * 4]; }
    const float& Get(int row, int col) const { return m_Data[row + col * 4]; }
    float& operator[](int i) { return m_Data[i]; }
    float operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetAxis(int i) const { return Vector3f(m_Data[i * 4], m_Data[i * 4 + 1], m_Data[i * 4 + 2]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    Vector4f GetRow(int row) const { return Vector4f(Get(row, 0), Get(row, 1), Get(row, 2), Get(row, 3)); }
    Vector4f GetColumn(int col) const { return Vector4f(Get(0, col), Get(1, col), Get(2, col), Get(3, col)); }

    void SetAxisX(const Vector3f& v) { SetAxis(0, v); }
    void SetAxisY(const Vector3f& v) { SetAxis(1, v); }
    void SetAxisZ(const Vector3f& v) { SetAxis(2, v); }
    void SetAxis(int i, const Vector3f& v) { m_Data[i * 4] = v.x; m_Data[i * 4 + 1] = v.y; m_Data[i * 4 + 2] = v.z; }
    void SetPosition(const Vector3f& v) { m_Data[12] = v.x; m_Data[13] = v.y; m_Data[14] = v.z; }
    void SetRow(int row, const Vector4f& v) { Get(row, 0) = v.x; Get(row, 1) = v.y; Get(row, 2) = v.z; Get(row, 3) = v.w; }
    void SetColumn(int col, const Vector4f& v) { Get(0, col) = v.x; Get(1, col) = v.y; Get(2, col) = v.z; Get(3, col) = v.w; }

    // False only when the bottom row is exactly (0, 0, 0, 1).
    bool IsPerspective() const { return m_Data[3] != 0.0f || m_Data[7] != 0.0f || m_Data[11] != 0.0f || m_Data[15] != 1.0f; }

    // R·p + t
    void MultiplyPoint3(const Vector3f& p, Vector3f& out) const
    {
        out.x = m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12];
        out.y = m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13];
        out.z = m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14];
    }
    Vector3f MultiplyPoint3(const Vector3f& p) const { Vector3f out; MultiplyPoint3(p, out); return out; }
    // R·v
    void MultiplyVector3(const Vector3f& v, Vector3f& out) const
    {
        out.x = m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z;
        out.y = m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z;
        out.z = m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z;
    }
    Vector3f MultiplyVector3(const Vector3f& v) const { Vector3f out; MultiplyVector3(v, out); return out; }
    void MultiplyVector4(const Vector4f& v, Vector4f& out) const
    {
        Vector4f r;
        for (int i = 0; i < 4; ++i)
            r[i] = Get(i, 0) * v.x + Get(i, 1) * v.y + Get(i, 2) * v.z + Get(i, 3) * v.w;
        out = r;
    }
    Vector4f MultiplyVector4(const Vector4f& v) const { Vector4f out; MultiplyVector4(v, out); return out; }
    // Rᵀ·(p − t): the inverse only when R is a pure rotation.
    Vector3f InverseMultiplyPoint3Affine(const Vector3f& p) const { return InverseMultiplyVector3Affine(p - GetPosition()); }
    Vector3f InverseMultiplyVector3Affine(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[4] * v.x + m_Data[5] * v.y + m_Data[6] * v.z,
                        m_Data[8] * v.x + m_Data[9] * v.y + m_Data[10] * v.z);
    }
    // (R·p + t)/w; false and (0, 0, 0) when |w| ≤ 1e-7.
    bool PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const;
    bool PerspectiveMultiplyVector3(const Vector3f& v, Vector3f& out) const;

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetPositionAndOrthoNormalBasis(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetScale(const Vector3f& s);
    Matrix4x4f& Scale(const Vector3f& s);
    Matrix4x4f& SetTranslate(const Vector3f& p);
    Matrix4x4f& Translate(const Vector3f& p);
    Matrix4x4f& operator*=(const Matrix4x4f& rhs);
    Matrix4x4f& Transpose();

    // Rotations (see Rotations.cpp).
    Matrix4x4f& SetTR(const Vector3f& p, const Quaternionf& q);
    Matrix4x4f& SetTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s);
    Matrix4x4f& SetTRInverse(const Vector3f& p, const Quaternionf& q);
    Matrix4x4f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    // General inverse; singular input gives an all-zero matrix and false.
    static bool Invert_Full(const Matrix4x4f& in, Matrix4x4f& out);
    Matrix4x4f& Invert_Full() { Invert_Full(*this, *this); return *this; }
    // Inverse of an affine matrix (bottom row not read); det² < 1e-25 gives zeros and false.
    static bool Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out);

    float GetDeterminant() const;
    bool IsIdentity(float threshold = 0.00001f) const;

    Matrix4x4f& SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    // Rewrites a projection for new clip planes.
    void AdjustDepthRange(float oldNear, float newNear, float newFar);

    static const char* GetTypeString() { return "Matrix4x4f"; }
    static const Matrix4x4f identity;
};

// out = lhs·rhs, full 4x4 product. out may alias either input.
void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
// out = lhs·rhs for affine matrices: rows 0..2 of the product, bottom row (0, 0, 0, 1).
void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out);
bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float threshold = 0.00001f);

enum TransformType
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2
};
// 0 no scale, 1 uniform scale, 2 non-uniform (or degenerate) scale.
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon = 0.00001f);
float MatrixAxisXLength(const Matrix4x4f& m);

// out[i] = R·in[i] + t. The output may be the input.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
// out[i] = R·in[i]. The output may be the input.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count);
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
