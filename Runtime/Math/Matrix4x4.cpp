/*
 * Builds, multiplies, inverts and applies 4x4 transforms stored column by column, so element (r,
 * c) sits at r + 4·c and the translation at 12 to 14. Vectors are columns on the right, so in a
 * product the right factor acts first. The projection setters map a view down −z to −1..1 in
 * depth. One inversion handles a full matrix and the other assumes a bottom row of 0, 0, 0, 1;
 * both zero the output and return false when they fail.
 */
#include "Math/Matrix4x4.h"
#include <cmath>
#include <cstring>
#include <algorithm>
#include <xmmintrin.h>

const Matrix4x4f Matrix4x4f::identity(Matrix4x4f::kIdentity);

Matrix4x4f::Matrix4x4f(const float data[16])
{
    // The source must already be in column order; the values are copied as they lie.
    std::memcpy(m_Data, data, sizeof(m_Data));
}

Matrix4x4f::Matrix4x4f(const Matrix3x3f& m)
{
    *this = m;
}

Matrix4x4f& Matrix4x4f::operator=(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        // The same loop clears the bottom row and the translation column, so with the final 1 the
        // result is a purely linear transform.
        Get(3, c) = 0.0f;
        Get(c, 3) = 0.0f;
    }
    Get(3, 3) = 1.0f;
    return *this;
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& p, Vector3f& out) const
{
    // w is the bottom row applied to (p, 1). For an affine matrix it is 1 and the division changes
    // nothing. Near zero the point has no finite image, so out is zeroed and the caller must check
    // the result.
    float w = Get(3, 0) * p.x + Get(3, 1) * p.y + Get(3, 2) * p.z + Get(3, 3);
    if (std::fabs(w) > 1.0e-7f)
    {
        float inv = 1.0f / w;
        out = MultiplyPoint3(p) * inv;
        return true;
    }
    out = Vector3f::zero;
    return false;
}

bool Matrix4x4f::PerspectiveMultiplyVector3(const Vector3f& v, Vector3f& out) const
{
    // A vector has a fourth component of 0, so element (3, 3) takes no part. For an affine matrix
    // w is therefore 0, and the call gives a zero vector and false.
    float w = Get(3, 0) * v.x + Get(3, 1) * v.y + Get(3, 2) * v.z;
    if (std::fabs(w) > 1.0e-7f)
    {
        float inv = 1.0f / w;
        out = MultiplyVector3(v) * inv;
        return true;
    }
    out = Vector3f::zero;
    return false;
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    // In column order the diagonal lies at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    SetAxis(0, x);
    SetAxis(1, y);
    SetAxis(2, z);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    SetIdentity();
    for (int c = 0; c < 3; ++c)
    {
        // The vectors become rows. For an orthonormal basis this is the inverse of what SetBasis
        // builds.
        Get(0, c) = x[c];
        Get(1, c) = y[c];
        Get(2, c) = z[c];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndOrthoNormalBasis(const Vector3f& p, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // The basis must come first, because SetBasis resets the matrix to identity and would wipe the
    // position.
    SetBasis(x, y, z);
    SetPosition(p);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& s)
{
    SetIdentity();
    Get(0, 0) = s.x; Get(1, 1) = s.y; Get(2, 2) = s.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::Scale(const Vector3f& s)
{
    // Multiplies on the right by a scale, so it acts before the existing transform. All four rows
    // are covered, which keeps projective matrices correct, and the translation column stays as it
    // is.
    for (int r = 0; r < 4; ++r)
    {
        Get(r, 0) *= s.x;
        Get(r, 1) *= s.y;
        Get(r, 2) *= s.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& p)
{
    SetIdentity();
    SetPosition(p);
    return *this;
}

Matrix4x4f& Matrix4x4f::Translate(const Vector3f& p)
{
    // Multiplies on the right by a translation: the last column becomes this · (p, 1). The offset
    // is thus in local space; with a uniform scale of 2, Translate(1, 0, 0) moves the position by
    // 2.
    for (int r = 0; r < 4; ++r)
        Get(r, 3) += Get(r, 0) * p.x + Get(r, 1) * p.y + Get(r, 2) * p.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& rhs)
{
    MultiplyMatrices4x4(*this, rhs, *this);
    return *this;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    // Starting at r + 1 visits each off-diagonal pair once; a full loop would swap each pair twice
    // and undo itself.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(Get(r, c), Get(c, r));
    return *this;
}

// Gauss-Jordan elimination with partial pivoting on four augmented rows of eight floats, each row
// held as two SSE halves in registers (rows are swapped by value, never through memory). Every lane
// does exactly the scalar operation the elimination calls for (a division for each multiplier and
// reciprocal, a multiply, then a subtract; no fused forms), so results are bit-identical to the
// step-by-step scalar form. Each multiplier is divided out already broadcast, so the rows of one
// step do not wait on each other. The augmented half keeps an entry wherever the pivot row's entry
// is exactly zero.
namespace
{
// One row of the augmented matrix [A | I]. Both halves must undergo the same swaps and
// subtractions, so they travel together.
struct InvertRow
{
    __m128 lo;   // columns 0..3 of the matrix
    __m128 hi;   // columns 4..7, the growing inverse
};

// The lane is a template parameter because the shuffle instruction needs a compile-time constant.
template<int kLane>
inline __m128 Broadcast(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}

template<int kLane>
inline float LaneOf(__m128 v)
{
    return _mm_cvtss_f32(Broadcast<kLane>(v));
}

// Swaps the rows when the lower one's entry is larger in magnitude (the pivot search).
inline void OrderPair(InvertRow& upper, float& upperEntry, InvertRow& lower, float& lowerEntry)
{
    // A tie keeps the upper row. The cached entries are swapped with their rows so that later
    // comparisons still describe the right row.
    if (std::fabs(lowerEntry) > std::fabs(upperEntry))
    {
        std::swap(upper, lower);
        std::swap(upperEntry, lowerEntry);
    }
}

// row -= multiplier · pivot; `keep` marks the augmented columns where the pivot row holds 0.
inline void EliminateRow(InvertRow& row, const InvertRow& pivot, __m128 multiplier, __m128 keep)
{
    row.lo = _mm_sub_ps(row.lo, _mm_mul_ps(multiplier, pivot.lo));
    const __m128 updated = _mm_sub_ps(row.hi, _mm_mul_ps(multiplier, pivot.hi));
    // Takes the old value where the mask is set and the updated one elsewhere. This matters when
    // the multiplier is infinite or NaN, since its product with 0 would be NaN and spoil an entry
    // that the pivot row should not touch.
    row.hi = _mm_or_ps(_mm_and_ps(keep, row.hi), _mm_andnot_ps(keep, updated));
}

inline __m128 ZeroLanes(__m128 v)
{
    // Gives all one bits in each lane equal to zero, −0 included, and all zero bits elsewhere.
    return _mm_cmpeq_ps(v, _mm_setzero_ps());
}
}

bool Matrix4x4f::Invert_Full(const Matrix4x4f& in, Matrix4x4f& out)
{
    // The matrix is column-major: transposing its four columns gives the four rows.
    __m128 c0 = _mm_loadu_ps(in.m_Data + 0);
    __m128 c1 = _mm_loadu_ps(in.m_Data + 4);
    __m128 c2 = _mm_loadu_ps(in.m_Data + 8);
    __m128 c3 = _mm_loadu_ps(in.m_Data + 12);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    // The right halves start as the identity; the row operations that reduce the left half turn
    // them into the inverse.
    InvertRow r0 = { c0, _mm_setr_ps(1.0f, 0.0f, 0.0f, 0.0f) };
    InvertRow r1 = { c1, _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f) };
    InvertRow r2 = { c2, _mm_setr_ps(0.0f, 0.0f, 1.0f, 0.0f) };
    InvertRow r3 = { c3, _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f) };

    // The input is already in registers here, so clearing out is fine even when it is the same
    // matrix.
    auto fail = [&out]() {
        for (float& v : out.m_Data)
            v = 0.0f;
        return false;
    };

    // Column 0.
    float e0 = LaneOf<0>(r0.lo), e1 = LaneOf<0>(r1.lo), e2 = LaneOf<0>(r2.lo), e3 = LaneOf<0>(r3.lo);
    // Comparing pairs from the bottom up carries the largest magnitude to r0. Entries 1, 4, 2, 3
    // become 1, 4, 3, 2 after the first pair and finish as 4, 1, 3, 2.
    OrderPair(r2, e2, r3, e3);
    OrderPair(r1, e1, r2, e2);
    OrderPair(r0, e0, r1, e1);
    // The largest entry being zero means the whole column is zero, so the matrix is singular. The
    // test is exact: a nearly singular matrix goes on and gives large values.
    if (e0 == 0.0f)
        return fail();
    __m128 pivot = _mm_set1_ps(e0);
    __m128 keep = ZeroLanes(r0.hi);
    // After the pivot search the multiplier's magnitude is at most 1, which limits the growth of
    // rounding errors. The eliminated column is not read again, so any residue left there is
    // harmless.
    EliminateRow(r1, r0, _mm_div_ps(Broadcast<0>(r1.lo), pivot), keep);
    EliminateRow(r2, r0, _mm_div_ps(Broadcast<0>(r2.lo), pivot), keep);
    EliminateRow(r3, r0, _mm_div_ps(Broadcast<0>(r3.lo), pivot), keep);

    // Column 1.
    e1 = LaneOf<1>(r1.lo); e2 = LaneOf<1>(r2.lo); e3 = LaneOf<1>(r3.lo);
    // The entries were read afresh because elimination changed them. r0 is finished and stays out
    // of this search.
    OrderPair(r2, e2, r3, e3);
    OrderPair(r1, e1, r2, e2);
    if (e1 == 0.0f)
        return fail();
    pivot = _mm_set1_ps(e1);
    keep = ZeroLanes(r1.hi);
    EliminateRow(r2, r1, _mm_div_ps(Broadcast<1>(r2.lo), pivot), keep);
    EliminateRow(r3, r1, _mm_div_ps(Broadcast<1>(r3.lo), pivot), keep);

    // Column 2.
    e2 = LaneOf<2>(r2.lo); e3 = LaneOf<2>(r3.lo);
    OrderPair(r2, e2, r3, e3);
    if (e2 == 0.0f)
        return fail();
    // One row is left below the pivot, so the pivot and mask are used just once and need no
    // variables.
    EliminateRow(r3, r2, _mm_div_ps(Broadcast<2>(r3.lo), _mm_set1_ps(e2)), ZeroLanes(r2.hi));

    // Back-substitution.
    if (LaneOf<3>(r3.lo) == 0.0f)
        return fail();
    // The left half is now upper triangular, with pivots not scaled to 1. The inverse rows are
    // solved from the bottom up, since each needs the ones below it: h3 alone, then h2 from h3,
    // and so on.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 h3 = _mm_mul_ps(r3.hi, _mm_div_ps(one, Broadcast<3>(r3.lo)));
    const __m128 h2 = _mm_mul_ps(_mm_div_ps(one, Broadcast<2>(r2.lo)),
                                 _mm_sub_ps(r2.hi, _mm_mul_ps(h3, Broadcast<3>(r2.lo))));
    // Subtracts the h3 term before the h2 term, while h0 below goes h1, h2, h3. Reordering them
    // would change the rounding and break the bit-exact match with the scalar form.
    const __m128 h1 = _mm_mul_ps(_mm_div_ps(one, Broadcast<1>(r1.lo)),
                                 _mm_sub_ps(_mm_sub_ps(r1.hi, _mm_mul_ps(h3, Broadcast<3>(r1.lo))),
                                            _mm_mul_ps(h2, Broadcast<2>(r1.lo))));
    const __m128 h0 = _mm_mul_ps(_mm_div_ps(one, Broadcast<0>(r0.lo)),
                                 _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(r0.hi, _mm_mul_ps(h1, Broadcast<1>(r0.lo))),
                                                       _mm_mul_ps(h2, Broadcast<2>(r0.lo))),
                                            _mm_mul_ps(h3, Broadcast<3>(r0.lo))));

    // Rows of the inverse back to columns.
    __m128 o0 = h0, o1 = h1, o2 = h2, o3 = h3;
    // The output is first written after this, when nothing more is read from the input, so in and
    // out may be the same matrix. Matrix3x3f::Invert relies on that.
    _MM_TRANSPOSE4_PS(o0, o1, o2, o3);
    _mm_storeu_ps(out.m_Data + 0, o0);
    _mm_storeu_ps(out.m_Data + 4, o1);
    _mm_storeu_ps(out.m_Data + 8, o2);
    _mm_storeu_ps(out.m_Data + 12, o3);
    return true;
}

// Inverts an affine matrix by cofactors: the 3x3 block first, then the translation. The bottom row
// of the input is not read and is taken to be 0, 0, 0, 1.
bool Matrix4x4f::Invert_General3D(const Matrix4x4f& in, Matrix4x4f& out)
{
    const Matrix4x4f m = in;   // input and output may alias
    // The six determinant products are summed by sign, so that opposite signs cancel in one final
    // addition rather than at several steps.
    float pos = 0.0f, neg = 0.0f, t;
    t = m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2); if (t >= 0.0f) pos += t; else neg += t;
    t = m.Get(1, 0) * m.Get(2, 1) * m.Get(0, 2); if (t >= 0.0f) pos += t; else neg += t;
    t = m.Get(2, 0) * m.Get(0, 1) * m.Get(1, 2); if (t >= 0.0f) pos += t; else neg += t;
    t = -m.Get(2, 0) * m.Get(1, 1) * m.Get(0, 2); if (t >= 0.0f) pos += t; else neg += t;
    t = -m.Get(1, 0) * m.Get(0, 1) * m.Get(2, 2); if (t >= 0.0f) pos += t; else neg += t;
    t = -m.Get(0, 0) * m.Get(2, 1) * m.Get(1, 2); if (t >= 0.0f) pos += t; else neg += t;
    float det = pos + neg;

    // Rejects a determinant below about 3.2e-13 in magnitude. A uniform scale s has determinant
    // s³, so 1e-4 passes (1e-12) while 5e-5 fails (1.25e-13) although it is invertible in
    // principle.
    if (det * det < 1e-25f)
    {
        for (float& v : out.m_Data)
            v = 0.0f;
        return false;
    }

    float inv = 1.0f / det;
    // The inverse is the transposed cofactor matrix over the determinant, which is why element (0,
    // 1) is built from the minor of (1, 0).
    out.Get(0, 0) = (m.Get(1, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(1, 2)) * inv;
    out.Get(0, 1) = -(m.Get(0, 1) * m.Get(2, 2) - m.Get(2, 1) * m.Get(0, 2)) * inv;
    out.Get(0, 2) = (m.Get(0, 1) * m.Get(1, 2) - m.Get(1, 1) * m.Get(0, 2)) * inv;
    out.Get(1, 0) = -(m.Get(1, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(1, 2)) * inv;
    out.Get(1, 1) = (m.Get(0, 0) * m.Get(2, 2) - m.Get(2, 0) * m.Get(0, 2)) * inv;
    out.Get(1, 2) = -(m.Get(0, 0) * m.Get(1, 2) - m.Get(1, 0) * m.Get(0, 2)) * inv;
    out.Get(2, 0) = (m.Get(1, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(1, 1)) * inv;
    out.Get(2, 1) = -(m.Get(0, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(0, 1)) * inv;
    out.Get(2, 2) = (m.Get(0, 0) * m.Get(1, 1) - m.Get(1, 0) * m.Get(0, 1)) * inv;

    Vector3f t3 = m.GetPosition();
    // The inverse translation is −(inverse block) · t, so it must follow the nine elements above.
    // t comes from the copy, as out may be the input.
    for (int r = 0; r < 3; ++r)
        out.Get(r, 3) = -(out.Get(r, 0) * t3.x + out.Get(r, 1) * t3.y + out.Get(r, 2) * t3.z);
    out.Get(3, 0) = out.Get(3, 1) = out.Get(3, 2) = 0.0f;
    out.Get(3, 3) = 1.0f;
    return true;
}

float Matrix4x4f::GetDeterminant() const
{
    // Works in double because the products can nearly cancel, and rounds to float once at the end.
    double m[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = Get(r, c);
    // Expansion by 2x2 minors of the first two and last two rows.
    double s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    double s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    double s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    double s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    double s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    double s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    double c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    double c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    double c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    double c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    double c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    double c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    // Each minor of the upper rows is paired with the one of the lower rows on the remaining
    // columns: s0 uses columns 0 and 1, c5 columns 2 and 3.
    return float(s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
}

bool Matrix4x4f::IsIdentity(float threshold) const
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m_Data[i] - ((i % 5 == 0) ? 1.0f : 0.0f)) > threshold)
            return false;
    return true;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    // Half the vertical angle in radians: 60 degrees gives 0.5236, whose cotangent is 1.732.
    float halfAngle = fovYDegrees * 0.5f / 360.0f * 2.0f * 3.14159265358979f;
    float cotangent = std::cos(halfAngle) / std::sin(halfAngle);
    SetPerspectiveCotan(cotangent, zNear, zFar);
    // Must follow SetPerspectiveCotan, which clears the matrix and puts the same cotangent on both
    // axes. Dividing by aspect narrows x for a wide view.
    Get(0, 0) = cotangent / aspect;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPerspective(float left, float right, float top, float bottom, float zNear, float zFar)
{
    // This overload takes top before bottom, and SetFrustum takes bottom before top, so the two
    // are exchanged here.
    return SetFrustum(left, right, bottom, top, zNear, zFar);
}

Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    for (float& v : m_Data)
        v = 0.0f;
    // near − far is negative, which supplies the signs of the depth terms. With near 1 and far 3
    // they are −2 and −3: z = −1 gives (2 − 3) / 1 = −1 and z = −3 gives (6 − 3) / 3 = 1.
    float deltaZ = zNear - zFar;
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zNear + zFar) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    // Makes w equal to −z, the distance in front of the viewer, for the later perspective
    // division.
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetFrustum(float left, float right, float bottom, float top, float zNear, float zFar)
{
    for (float& v : m_Data)
        v = 0.0f;
    float width = right - left;
    float height = top - bottom;
    float depth = zFar - zNear;
    // The side planes are given at the near plane. The (0, 2) and (1, 2) terms shift an off-centre
    // view and are 0 for a symmetric one. Opposite planes must differ, or the divisions have a
    // zero divisor.
    Get(0, 0) = 2.0f * zNear / width;
    Get(0, 2) = (left + right) / width;
    Get(1, 1) = 2.0f * zNear / height;
    Get(1, 2) = (bottom + top) / height;
    Get(2, 2) = -(zNear + zFar) / depth;
    Get(2, 3) = -2.0f * zFar * zNear / depth;
    Get(3, 2) = -1.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    for (float& v : m_Data)
        v = 0.0f;
    float width = right - left;
    float height = top - bottom;
    float depth = zFar - zNear;
    // Scales and shifts each axis to −1..1: left 0 and right 800 give 0.0025 · x − 1. The bottom
    // row stays 0, 0, 0, 1, so w is 1 and size does not depend on depth.
    Get(0, 0) = 2.0f / width;
    Get(0, 3) = -(left + right) / width;
    Get(1, 1) = 2.0f / height;
    Get(1, 3) = -(bottom + top) / height;
    Get(2, 2) = -2.0f / depth;
    Get(2, 3) = -(zNear + zFar) / depth;
    Get(3, 3) = 1.0f;
    return *this;
}

void Matrix4x4f::AdjustDepthRange(float oldNear, float newNear, float newFar)
{
    // A bottom row of 0, 0, 0, 1 marks an orthographic matrix. Its side planes do not depend on
    // depth, so rewriting the two z terms is enough and oldNear is ignored.
    if (Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f)
    {
        float depth = newFar - newNear;
        Get(2, 2) = -2.0f / depth;
        Get(2, 3) = -(newFar + newNear) / depth;
        return;
    }

    // The side planes are recovered at the old near plane and scaled by this ratio, which keeps
    // the viewing angles: moving near from 1 to 2 turns right = 0.5 into 1. oldNear must be the
    // value the matrix was built with.
    float k = newNear / oldNear;
    float width = 2.0f * oldNear / Get(0, 0);
    // Since (0, 2) holds (left + right) / width, adding 1 and halving gives right / width;
    // subtracting 1 from that gives left / width.
    float right = (Get(0, 2) + 1.0f) * 0.5f * width * k;
    float left = float(((double(Get(0, 2)) + 1.0) * 0.5 - 1.0) * double(width)) * k;
    float height = 2.0f * oldNear / Get(1, 1);
    float top = (Get(1, 2) + 1.0f) * 0.5f * height * k;
    float bottom = float(((double(Get(1, 2)) + 1.0) * 0.5 - 1.0) * double(height)) * k;
    SetFrustum(left, right, bottom, top, newNear, newFar);
}

void MultiplyMatrices4x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    // The product is formed in a local, so out may be either operand; operator*= depends on this.
    Matrix4x4f result;
    const float* a = lhs.m_Data;
    const float* b = rhs.m_Data;
    for (int c = 0; c < 4; ++c)
    {
        float b0 = b[c * 4 + 0], b1 = b[c * 4 + 1], b2 = b[c * 4 + 2], b3 = b[c * 4 + 3];
        // Column c of the product is the sum of the lhs columns weighted by column c of rhs.
        for (int r = 0; r < 4; ++r)
            result.m_Data[c * 4 + r] = a[r] * b0 + a[4 + r] * b1 + a[8 + r] * b2 + a[12 + r] * b3;
    }
    out = result;
}

// Product for affine matrices: the bottom rows of both inputs are ignored and the result gets 0,
// 0, 0, 1. A projection passed here would lose its perspective part.
void MultiplyMatrices3x4(const Matrix4x4f& lhs, const Matrix4x4f& rhs, Matrix4x4f& out)
{
    Matrix4x4f result;
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 3; ++r)
        {
            float v = lhs.Get(r, 0) * rhs.Get(0, c) + lhs.Get(r, 1) * rhs.Get(1, c) + lhs.Get(r, 2) * rhs.Get(2, c);
            // The implied fourth component of a rhs column is 1 just for the translation column,
            // so lhs's own translation is added there alone.
            if (c == 3)
                v += lhs.Get(r, 3);
            result.Get(r, c) = v;
        }
        result.Get(3, c) = (c == 3) ? 1.0f : 0.0f;
    }
    out = result;
}

bool MatricesApproximatelyEqual(const Matrix4x4f& a, const Matrix4x4f& b, float threshold)
{
    // The threshold is absolute and applies to each element, so large translations are held to the
    // same tolerance as rotation terms.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m_Data[i] - b.m_Data[i]) > threshold)
            return false;
    return true;
}

int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float s0 = SqrMagnitude(m.GetAxisX());
    float s1 = SqrMagnitude(m.GetAxisY());
    float s2 = SqrMagnitude(m.GetAxisZ());
    float lo = std::min(s0, std::min(s1, s2));
    float hi = std::max(s0, std::max(s1, s2));
    // Compares squared lengths, so epsilon 0.01 accepts axis lengths of about 0.995 to 1.005.
    // Lengths alone are examined: a mirrored or sheared matrix with unit axes also counts as
    // unscaled.
    if (lo >= 1.0f - epsilon && hi <= 1.0f + epsilon)
        return kNoScaleTransform;
    // Catches a collapsed axis before the division below.
    if (lo == 0.0f)
        return kNonUniformScaleTransform;
    // The ratio of longest to shortest axis decides: lengths 2, 2, 2 give 1 and are uniform, while
    // 2, 2, 3 give 1.5 and are not.
    if (std::sqrt(hi) / std::sqrt(lo) < 1.0f + epsilon)
        return kUniformScaleTransform;
    return kNonUniformScaleTransform;
}

float MatrixAxisXLength(const Matrix4x4f& m)
{
    // The length of the first column, which is the scale along x; it stands for the whole matrix
    // just when the scale is uniform.
    return std::sqrt(m.Get(0, 0) * m.Get(0, 0) + m.Get(1, 0) * m.Get(1, 0) + m.Get(2, 0) * m.Get(2, 0));
}

namespace
{
// Shared loop for points, with translation, and directions, without it. Strides are in bytes, so
// the vectors may sit inside larger vertex records. The bottom row is not used and no perspective
// division takes place.
template<bool kTranslate>
void TransformPointsImpl(const Matrix4x4f& m, const unsigned char* in, size_t inStride, unsigned char* out, size_t outStride, int count)
{
    // The elements are copied to locals first, so writing the output cannot alter them partway
    // through.
    const float m00 = m.m_Data[0], m10 = m.m_Data[1], m20 = m.m_Data[2];
    const float m01 = m.m_Data[4], m11 = m.m_Data[5], m21 = m.m_Data[6];
    const float m02 = m.m_Data[8], m12 = m.m_Data[9], m22 = m.m_Data[10];
    const float tx = kTranslate ? m.m_Data[12] : 0.0f;
    const float ty = kTranslate ? m.m_Data[13] : 0.0f;
    const float tz = kTranslate ? m.m_Data[14] : 0.0f;
    auto transform = [&](const Vector3f& p) {
        return Vector3f(m00 * p.x + m01 * p.y + m02 * p.z + tx,
                        m10 * p.x + m11 * p.y + m12 * p.z + ty,
                        m20 * p.x + m21 * p.y + m22 * p.z + tz);
    };
    int i = 0;
    // Four points per pass, each read completely before any is written, so in may equal out.
    for (; i + 4 <= count; i += 4)
    {
        Vector3f p[4];
        for (int k = 0; k < 4; ++k)
            std::memcpy(&p[k], in + (i + k) * inStride, sizeof(Vector3f));
        for (int k = 0; k < 4; ++k)
        {
            Vector3f r = transform(p[k]);
            std::memcpy(out + (i + k) * outStride, &r, sizeof(Vector3f));
        }
    }
    // Handles the remaining points one at a time: a count of 10 leaves 2 after two passes of four.
    // A count of 0 or less does nothing.
    for (; i < count; ++i)
    {
        Vector3f p;
        // memcpy avoids any alignment demand that a caller's stride might not meet.
        std::memcpy(&p, in + i * inStride, sizeof(Vector3f));
        Vector3f r = transform(p);
        std::memcpy(out + i * outStride, &r, sizeof(Vector3f));
    }
}
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPoints3x4(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    // The casts to bytes make the pointer steps follow the stride instead of the size of Vector3f.
    TransformPointsImpl<true>(m, reinterpret_cast<const unsigned char*>(in), inStride, reinterpret_cast<unsigned char*>(out), outStride, count);
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, Vector3f* out, int count)
{
    TransformPoints3x3(m, in, sizeof(Vector3f), out, sizeof(Vector3f), count);
}

void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    // Leaves the translation out, as suits directions, and does not renormalise the results, so a
    // scaled matrix changes their length.
    TransformPointsImpl<false>(m, reinterpret_cast<const unsigned char*>(in), inStride, reinterpret_cast<unsigned char*>(out), outStride, count);
}
