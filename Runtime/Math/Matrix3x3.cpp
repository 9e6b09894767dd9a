/*
 * Implements the 3x3 matrix operations that work in place and mostly return the matrix for
 * chaining. Conversion from a 4x4 matrix keeps the upper-left block, and inversion goes the other
 * way, borrowing the 4x4 elimination and copying the block back.
 */
#include "Math/Matrix3x3.h"
#include "Math/Matrix4x4.h"
#include <cmath>
#include <cstring>

Matrix3x3f::Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
{
    Get(0, 0) = m00; Get(0, 1) = m01; Get(0, 2) = m02;
    Get(1, 0) = m10; Get(1, 1) = m11; Get(1, 2) = m12;
    Get(2, 0) = m20; Get(2, 1) = m21; Get(2, 2) = m22;
}

Matrix3x3f::Matrix3x3f(const Matrix4x4f& m)
{
    *this = m;
}

Matrix3x3f& Matrix3x3f::operator=(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& rhs)
{
    // Row r is overwritten one column at a time while its old entries are still needed, so the
    // left operand is read from a copy.
    Matrix3x3f lhs = *this;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Get(r, c) = lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix4x4f& rhs)
{
    // The conversion drops the translation and the bottom row of rhs.
    return *this *= Matrix3x3f(rhs);
}

Matrix3x3f& Matrix3x3f::operator*=(float f)
{
    for (float& v : m_Data)
        v *= f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    SetZero();
    Get(0, 0) = Get(1, 1) = Get(2, 2) = 1.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (float& v : m_Data)
        v = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetColumn(0, x);
    SetColumn(1, y);
    SetColumn(2, z);
    return *this;
}

Matrix3x3f& Matrix3x3f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // The vectors go in as columns and the transpose turns them into rows.
    SetBasis(x, y, z);
    return Transpose();
}

Matrix3x3f& Matrix3x3f::SetScale(const Vector3f& s)
{
    SetZero();
    Get(0, 0) = s.x; Get(1, 1) = s.y; Get(2, 2) = s.z;
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& s)
{
    // Multiplies column c by component c, which is this · diag(s): the scale acts on a vector
    // before the existing matrix does.
    for (int r = 0; r < 3; ++r)
    {
        Get(r, 0) *= s.x;
        Get(r, 1) *= s.y;
        Get(r, 2) *= s.z;
    }
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    std::swap(Get(0, 1), Get(1, 0));
    std::swap(Get(0, 2), Get(2, 0));
    std::swap(Get(1, 2), Get(2, 1));
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    return Get(0, 0) * (Get(1, 1) * Get(2, 2) - Get(1, 2) * Get(2, 1))
         - Get(0, 1) * (Get(1, 0) * Get(2, 2) - Get(1, 2) * Get(2, 0))
         + Get(0, 2) * (Get(1, 0) * Get(2, 1) - Get(1, 1) * Get(2, 0));
}

bool Matrix3x3f::Invert()
{
    // The 3x3 is embedded with a last row and column of the identity, which leaves its inverse in
    // the same block. Passing m as both input and output works because Invert_Full loads its input
    // before it writes.
    Matrix4x4f m(*this);
    bool ok = Matrix4x4f::Invert_Full(m, m);
    *this = m;
    return ok;
}

void Matrix3x3f::InvertTranspose()
{
    // The inverse transpose carries surface normals where the matrix itself carries points. A
    // singular matrix ends as all zeros, without a result to report it.
    Invert();
    Transpose();
}

bool Matrix3x3f::IsIdentity(float threshold) const
{
    Matrix3x3f id = Identity();
    for (int i = 0; i < 9; ++i)
        if (std::fabs(m_Data[i] - id.m_Data[i]) > threshold)
            return false;
    return true;
}
