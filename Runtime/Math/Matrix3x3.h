/*
 * Declares a 3x3 matrix for rotation, scale and other linear maps, with the small accessors and
 * vector products inline. Mutating operations change the object and return it, so calls can be
 * chained, while the vector products leave it unchanged.
 */
#pragma once
#include "Math/Vector3.h"

// A declaration is enough here because Matrix4x4f appears just in reference parameters.
class Matrix4x4f;

// 3x3 float matrix, column-major: element (row, col) at index row + 3·col. Vectors are columns
// multiplied on the right.
class Matrix3x3f
{
public:
    float m_Data[9];

    // Leaves the elements uninitialised; set them before reading, for example with SetIdentity.
    Matrix3x3f() = default;
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    explicit Matrix3x3f(const Matrix4x4f& m);
    Matrix3x3f& operator=(const Matrix4x4f& m);

    // Get(1, 2) is m_Data[1 + 2 · 3] = m_Data[7]. The indices are not checked.
    float& Get(int row, int col) { return m_Data[row + col * 3]; }
    const float& Get(int row, int col) const { return m_Data[row + col * 3]; }
    // Indexes the raw storage, so m[1] is row 1 of column 0, not a row of the matrix.
    float& operator[](int i) { return m_Data[i]; }
    float operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int col) const { return Vector3f(Get(0, col), Get(1, col), Get(2, col)); }
    void SetColumn(int col, const Vector3f& v) { Get(0, col) = v.x; Get(1, col) = v.y; Get(2, col) = v.z; }

    Matrix3x3f& operator*=(const Matrix3x3f& rhs);
    Matrix3x3f& operator*=(const Matrix4x4f& rhs);
    Matrix3x3f& operator*=(float f);
    // Multiplies by a single reciprocal, so f must not be zero, and the last bit can differ from
    // dividing each element.
    Matrix3x3f& operator/=(float f) { return *this *= 1.0f / f; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix3x3f& SetScale(const Vector3f& s);
    Matrix3x3f& Scale(const Vector3f& s);
    Matrix3x3f& Transpose();

    // Rotations (see Rotations.cpp).
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    Matrix3x3f& SetFromToRotation(const Vector3f& from, const Vector3f& to);

    float GetDeterminant() const;
    // Singular matrices become all zeros and give false.
    bool Invert();
    void InvertTranspose();
    bool IsIdentity(float threshold = 0.00001f) const;

    // out must not be the same object as v: out.x is written before v.x is read for the other two
    // components.
    void MultiplyVector3(const Vector3f& v, Vector3f& out) const
    {
        out.x = m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z;
        out.y = m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z;
        out.z = m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z;
    }
    Vector3f MultiplyVector3(const Vector3f& v) const { Vector3f out; MultiplyVector3(v, out); return out; }
    // A 3x3 matrix has no translation, so points and vectors transform alike.
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    // Dots v with each column, which multiplies by the transpose without forming it. For a pure
    // rotation this is the inverse rotation.
    Vector3f MultiplyVector3Transpose(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                        m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3Transpose(const Vector3f& v) const { return MultiplyVector3Transpose(v); }

    static const char* GetTypeString() { return "Matrix3x3f"; }
    static Matrix3x3f Identity() { Matrix3x3f m; m.SetIdentity(); return m; }
};

// Orthonormalises the three columns in place (see VectorUtility.cpp).
void OrthoNormalize(Matrix3x3f& matrix);
