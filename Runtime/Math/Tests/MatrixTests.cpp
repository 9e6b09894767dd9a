/*
 * Checks the matrix, rectangle, colour and vector types against three kinds of reference: values
 * worked out by hand, double-precision results from the helpers, and a scalar elimination that the
 * full inverse must reproduce bit for bit. Tests are independent of one another; those with random
 * input seed their own generator, so a failure repeats. Tolerances state the contract: zero or
 * EXPECT_EQ where two paths must give equal floats, a small bound where rounding may differ.
 */
#include "Math/Matrix4x4.h"
#include "Math/Rect.h"
#include "Math/Color.h"
#include "Math/Vector2.h"
#include "MathTestHelpers.h"
#include <cstring>
#include <limits>
#include <vector>

// Sizes equal to the sum of the float or byte members rule out padding, which code that treats
// these types as plain arrays relies on, as does the memcpy of a ColorRGBA32 below.
static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Vector4f) == 16);
static_assert(sizeof(Quaternionf) == 16 && sizeof(Matrix3x3f) == 36 && sizeof(Matrix4x4f) == 64);
static_assert(sizeof(ColorRGBAf) == 16 && sizeof(ColorRGBA32) == 4);

TEST(Matrix4x4, StorageIsColumnMajor)
{
    // Each element holds its own storage index, so an expected value is simply row + 4 * column;
    // row 3 reads 3, 7, 11, 15.
    float data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = float(i);
    Matrix4x4f m(data);
    EXPECT_EQ(m.Get(1, 2), 9.0f);   // row 1, column 2 at 1 + 4·2
    EXPECT_EQ(m.GetRow(3), Vector4f(3, 7, 11, 15));
    EXPECT_EQ(m.GetColumn(3), Vector4f(12, 13, 14, 15));
    EXPECT_EQ(m.GetPosition(), Vector3f(12, 13, 14));
    EXPECT_EQ(m.GetAxis(1), Vector3f(4, 5, 6));
    Matrix3x3f m3(m);
    EXPECT_EQ(m3.Get(2, 1), m.Get(2, 1));
    Matrix4x4f back(m3);
    EXPECT_EQ(back.GetRow(3), Vector4f(0, 0, 0, 1));
    EXPECT_EQ(back.GetColumn(3), Vector4f(0, 0, 0, 1));
    EXPECT_EQ(back.Get(0, 2), m.Get(0, 2));
}

TEST(Matrix4x4, ProductMatchesDoubleReference)
{
    std::mt19937 rng(1);
    for (int iter = 0; iter < 50; ++iter)
    {
        Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
        Matrix4x4f p = a;
        p *= b;
        ExpectMatrixNear<4>(p, Mul(ToDouble(a), ToDouble(b)), 1e-5);

        // The affine product equals the full product for affine inputs.
        a.SetRow(3, Vector4f(0, 0, 0, 1));
        b.SetRow(3, Vector4f(0, 0, 0, 1));
        Matrix4x4f full, affine;
        MultiplyMatrices4x4(a, b, full);
        MultiplyMatrices3x4(a, b, affine);
        EXPECT_TRUE(MatricesApproximatelyEqual(full, affine, 1e-5f));
    }
}

TEST(Matrix4x4, MultiplyVectorsMatchDefinition)
{
    std::mt19937 rng(2);
    Matrix4x4f m = RandomMatrix(rng);
    Vector3f p(0.5f, -1.25f, 2.0f);
    Mat4d d = ToDouble(m);
    // Row 3 of m is random here, so matching these sums also shows that the point and vector forms
    // neither use that row nor divide by w. They differ by column 3, which just the point form
    // adds.
    Vector3f point = m.MultiplyPoint3(p), vec = m.MultiplyVector3(p);
    Vector4f v4 = m.MultiplyVector4(Vector4f(p, 0.75f));
    for (int r = 0; r < 3; ++r)
    {
        double lin = d[r][0] * p.x + d[r][1] * p.y + d[r][2] * p.z;
        EXPECT_NEAR(point[r], lin + d[r][3], 1e-5);
        EXPECT_NEAR(vec[r], lin, 1e-5);
    }
    for (int r = 0; r < 4; ++r)
        EXPECT_NEAR(v4[r], d[r][0] * p.x + d[r][1] * p.y + d[r][2] * p.z + d[r][3] * 0.75, 1e-5);
}

TEST(Matrix4x4, InvertFullMatchesDoubleReference)
{
    std::mt19937 rng(3);
    for (int iter = 0; iter < 100; ++iter)
    {
        Matrix4x4f m = RandomMatrix(rng);
        Mat4d ref;
        ASSERT_TRUE(InverseDouble(ToDouble(m), ref));
        double det = DeterminantDouble(ToDouble(m));
        if (std::fabs(det) < 0.05)
            continue;   // ill-conditioned: float and double legitimately disagree
        Matrix4x4f inv;
        ASSERT_TRUE(Matrix4x4f::Invert_Full(m, inv));
        ExpectMatrixNear<4>(inv, ref, 2e-3);
        EXPECT_NEAR(m.GetDeterminant(), det, 1e-4 * std::max(1.0, std::fabs(det)));

        Matrix4x4f inPlace = m;
        // Inverting in place has to give the same floats as writing to a separate matrix, hence
        // the tolerance of 0.
        inPlace.Invert_Full();
        EXPECT_TRUE(MatricesApproximatelyEqual(inPlace, inv, 0.0f));
    }
}

// The elimination exactly as the inverse is defined, one scalar at a time: partial pivoting by
// pairwise swaps, multipliers row/pivot, augmented entries skipped where the pivot row holds 0.
bool InvertFullStepByStep(const Matrix4x4f& in, float result[16])
{
    float rows[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            rows[i][j] = in.Get(i, j);
            rows[i][j + 4] = (i == j) ? 1.0f : 0.0f;
        }
    // Pivoting exchanges these pointers and leaves the rows where they are, so later code must go
    // through r, not rows.
    float* r[4] = { rows[0], rows[1], rows[2], rows[3] };
    for (int col = 0; col < 3; ++col)
    {
        // Neighbour swaps from the bottom carry the largest entry up to row col and shift the
        // others down. Magnitudes 1, 3, 2, 4 become 4, 1, 3, 2, where a single exchange would give
        // 4, 3, 2, 1. The row order decides how later steps round, so it belongs to the
        // definition. Equal magnitudes stay in place.
        for (int i = 3; i > col; --i)
            if (std::fabs(r[i][col]) > std::fabs(r[i - 1][col]))
                std::swap(r[i], r[i - 1]);
        if (r[col][col] == 0.0f)
            return false;
        for (int i = col + 1; i < 4; ++i)
        {
            // Storing the quotient and products in volatile floats rounds each one to float before
            // it is used, so the compiler cannot fuse a multiply and subtract into one operation
            // with different last bits.
            volatile float m = r[i][col] / r[col][col];
            // Column col itself is left uncleared below the pivot, since nothing reads those
            // entries again.
            for (int j = col + 1; j < 4; ++j)
            {
                volatile float p = m * r[col][j];
                r[i][j] -= p;
            }
            // Subtracting a zero product is not neutral in every case: -0.0 minus -0.0 is +0.0,
            // and an infinite multiplier times 0 gives NaN. Skipping it keeps the entry's bits.
            for (int j = 4; j < 8; ++j)
                if (r[col][j] != 0.0f)
                {
                    volatile float p = m * r[col][j];
                    r[i][j] -= p;
                }
        }
    }
    if (r[3][3] == 0.0f)
        return false;
    // Rows solved bottom-up; the solved rows are subtracted in this order for each row.
    static const int kOrder[4][3] = { { 1, 2, 3 }, { 3, 2, -1 }, { 3, -1, -1 }, { -1, -1, -1 } };
    for (int k = 3; k >= 0; --k)
    {
        // Multiplying by a rounded reciprocal can differ in the last bit from dividing by the
        // pivot, so the two are not interchangeable here.
        float s = 1.0f / r[k][k];
        for (int j = 4; j < 8; ++j)
        {
            float v = r[k][j];
            // Float subtraction depends on order, so row 0 takes rows 1, 2, 3 while row 1 takes 3
            // before 2. Entries of -1 fill unused slots.
            for (int q : kOrder[k])
                if (q >= 0)
                {
                    volatile float p = r[q][j] * r[k][q];
                    v -= p;
                }
            r[k][j] = v * s;
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            result[i + j * 4] = r[i][j + 4];
    return true;
}

TEST(Matrix4x4, InvertFullIsBitIdenticalToTheStepByStepElimination)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, 15);
    int compared = 0;
    for (int iter = 0; iter < 2000; ++iter)
    {
        Matrix4x4f m = RandomMatrix(rng);
        // Exact zeros (and negative zeros) exercise the skipped augmented entries and the pivot order.
        const int zeros = iter % 7;
        for (int z = 0; z < zeros; ++z)
            m.m_Data[pick(rng)] = (z & 1) ? -0.0f : 0.0f;
        if (iter % 5 == 0)
            m.SetRow(3, Vector4f(0, 0, 0, 1));   // affine
        float expected[16];
        Matrix4x4f out;
        const bool expectedOk = InvertFullStepByStep(m, expected);
        ASSERT_EQ(Matrix4x4f::Invert_Full(m, out), expectedOk) << "matrix " << iter;
        if (!expectedOk)
            continue;
        ++compared;
        for (int i = 0; i < 16; ++i)
        {
            // Comparing bits tells 0.0 from -0.0, which == on floats would treat as equal.
            uint32_t a, b;
            std::memcpy(&a, &out.m_Data[i], 4);
            std::memcpy(&b, &expected[i], 4);
            ASSERT_EQ(a, b) << "matrix " << iter << " element " << i << ": " << out.m_Data[i] << " vs " << expected[i];
        }
    }
    // Guards against a test that passes because it skipped nearly everything: more than 1500 of
    // the 2000 matrices must reach the bit comparison.
    EXPECT_GT(compared, 1500);
}

TEST(Matrix4x4, InvertFullOfSingularMatrixIsZero)
{
    struct Case { const char* name; int zeroColumn; };
    for (Case c : { Case{ "column 0", 0 }, Case{ "column 1", 1 }, Case{ "column 2", 2 }, Case{ "column 3", 3 } })
    {
        // Seeding inside the loop gives the four cases the same matrix apart from the zeroed
        // column. Elimination keeps a zero column at zero, so each case runs out of a pivot at a
        // different column.
        std::mt19937 rng(4);
        Matrix4x4f m = RandomMatrix(rng);
        m.SetColumn(c.zeroColumn, Vector4f(0, 0, 0, 0));
        // Starts as the identity so that the zeros checked below must have been written by the
        // failing call.
        Matrix4x4f out = Matrix4x4f(Matrix4x4f::kIdentity);
        EXPECT_FALSE(Matrix4x4f::Invert_Full(m, out)) << c.name;
        for (float v : out.m_Data)
            EXPECT_EQ(v, 0.0f) << c.name;
    }
}

TEST(Matrix4x4, InvertGeneral3D)
{
    std::mt19937 rng(5);
    for (int iter = 0; iter < 50; ++iter)
    {
        Matrix4x4f m = RandomMatrix(rng);
        m.SetRow(3, Vector4f(0, 0, 0, 1));
        if (std::fabs(DeterminantDouble(ToDouble(m))) < 0.05)
            continue;
        Matrix4x4f inv, prod;
        ASSERT_TRUE(Matrix4x4f::Invert_General3D(m, inv));
        MultiplyMatrices4x4(m, inv, prod);
        EXPECT_TRUE(prod.IsIdentity(1e-3f));
    }

    struct Case { float sx; bool invertible; };
    // The determinant of this scale matrix is sx. A value of 1e-13 is refused although it is not
    // zero, and 1e-9 is accepted, so the cut-off lies between them.
    for (Case c : { Case{ 1e-13f, false }, Case{ 1e-9f, true }, Case{ 0.0f, false }, Case{ 3.0f, true } })
    {
        Matrix4x4f m, out;
        m.SetScale(Vector3f(c.sx, 1, 1));
        EXPECT_EQ(Matrix4x4f::Invert_General3D(m, out), c.invertible) << c.sx;
        if (c.invertible)
            EXPECT_NEAR(out.Get(0, 0), 1.0 / c.sx, 1e-6 / c.sx);
        else
            for (float v : out.m_Data)
                EXPECT_EQ(v, 0.0f);
    }
}

TEST(Matrix3x3, InvertAndDeterminant)
{
    Matrix3x3f m(2, 0, 1, 1, 3, 0, 0, 1, 4);
    // Expanding along row 0: 2 * (3 * 4 - 0 * 1) = 24, the middle term is 0, and 1 * (1 * 1 - 3 *
    // 0) = 1, in total 25.
    EXPECT_FLOAT_EQ(m.GetDeterminant(), 2 * 12 - 0 + 1 * 1);
    Matrix3x3f inv = m;
    ASSERT_TRUE(inv.Invert());
    Matrix3x3f prod = m;
    prod *= inv;
    EXPECT_TRUE(prod.IsIdentity(1e-5f));

    Matrix3x3f it = m;
    it.InvertTranspose();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_FLOAT_EQ(it.Get(r, c), inv.Get(c, r));

    // Row 1 is twice row 0, so the determinant is exactly 0: -2 - 4 + 6.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    for (float v : singular.m_Data)
        EXPECT_EQ(v, 0.0f);
}

TEST(Matrix3x3, TransposeMultiplyAndScale)
{
    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 10);
    Vector3f v(1, -1, 2);
    EXPECT_EQ(m.MultiplyVector3(v), Vector3f(1 - 2 + 6, 4 - 5 + 12, 7 - 8 + 20));
    // The transposed product takes dot products with columns instead of rows: (11, 13, 17) against
    // (5, 11, 19). Small whole numbers are exact in float, which allows EXPECT_EQ.
    EXPECT_EQ(m.MultiplyVector3Transpose(v), Vector3f(1 - 4 + 14, 2 - 5 + 16, 3 - 6 + 20));
    Matrix3x3f s = m;
    s.Scale(Vector3f(2, 3, 4));
    EXPECT_EQ(s.GetColumn(0), m.GetColumn(0) * 2.0f);
    EXPECT_EQ(s.GetColumn(2), m.GetColumn(2) * 4.0f);
    Matrix3x3f d = m;
    d /= 2.0f;
    EXPECT_EQ(d.Get(2, 2), 5.0f);
    Matrix3x3f b;
    b.SetBasisTransposed(Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9));
    EXPECT_EQ(b.Get(1, 0), 4.0f);
    EXPECT_EQ(b.Get(0, 1), 2.0f);
}

TEST(Matrix4x4, ScaleThenTranslate)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2, 3, 4));
    Vector3f p(1.5f, -2, 0.25f);
    // Translate multiplies on the right, so the offset is itself scaled: (1.5, -2, 0.25) lands in
    // column 3 as (3, -6, 1).
    m.Translate(p);
    EXPECT_EQ(m.GetRow(0).x, 2.0f);
    EXPECT_EQ(m.Get(1, 1), 3.0f);
    EXPECT_EQ(m.Get(2, 2), 4.0f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);
    EXPECT_EQ(m.GetColumn(3), Vector4f(2 * p.x, 3 * p.y, 4 * p.z, 1));
    EXPECT_EQ(m.MultiplyPoint3(Vector3f::zero), Vector3f(2 * p.x, 3 * p.y, 4 * p.z));

    Matrix4x4f t;
    t.SetTranslate(p);
    EXPECT_EQ(t.MultiplyPoint3(Vector3f(1, 1, 1)), p + Vector3f(1, 1, 1));
}

TEST(Matrix4x4, IsPerspective)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    EXPECT_EQ(m.GetRow(3), Vector4f(0, 0, 0, 1));
    EXPECT_FALSE(m.IsPerspective());
    m.SetPerspective(60, 1.5f, 0.3f, 1000);
    EXPECT_TRUE(m.IsPerspective());
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    m.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    EXPECT_FALSE(m.IsPerspective());
}

// Points on the near and far planes land on clip depth −1 and +1, frustum corners on ±1.
TEST(Matrix4x4, ProjectionsMapFrustumToClipCube)
{
    struct Case { float l, r, b, t, n, f; };
    for (Case c : { Case{ -1, 1, -1, 1, 1, 100 }, Case{ -0.5f, 2, -0.25f, 1.5f, 0.3f, 50 }, Case{ -3, -1, 1, 4, 2, 9 } })
    {
        Matrix4x4f frustum, ortho, six;
        frustum.SetFrustum(c.l, c.r, c.b, c.t, c.n, c.f);
        // This overload takes top before bottom, unlike SetFrustum.
        six.SetPerspective(c.l, c.r, c.t, c.b, c.n, c.f);
        EXPECT_TRUE(MatricesApproximatelyEqual(frustum, six, 0.0f));
        ortho.SetOrtho(c.l, c.r, c.b, c.t, c.n, c.f);

        Vector3f out;
        ASSERT_TRUE(frustum.PerspectiveMultiplyPoint3(Vector3f(c.l, c.b, -c.n), out));
        EXPECT_VEC3_NEAR(out, Vector3f(-1, -1, -1), 1e-4f);
        // Sides are given on the near plane and widen in proportion to depth. With n = 2 and f =
        // 9, k is 4.5, so the corner (-1, 4) moves to (-4.5, 18). The orthographic box below needs
        // no such factor.
        float k = c.f / c.n;
        ASSERT_TRUE(frustum.PerspectiveMultiplyPoint3(Vector3f(c.r * k, c.t * k, -c.f), out));
        EXPECT_VEC3_NEAR(out, Vector3f(1, 1, 1), 1e-3f);

        ASSERT_TRUE(ortho.PerspectiveMultiplyPoint3(Vector3f(c.l, c.t, -c.n), out));
        EXPECT_VEC3_NEAR(out, Vector3f(-1, 1, -1), 1e-5f);
        ASSERT_TRUE(ortho.PerspectiveMultiplyPoint3(Vector3f(c.r, c.b, -c.f), out));
        EXPECT_VEC3_NEAR(out, Vector3f(1, -1, 1), 1e-5f);
    }

    Matrix4x4f p;
    p.SetPerspective(90, 2, 1, 10);
    Vector3f out;
    ASSERT_TRUE(p.PerspectiveMultiplyPoint3(Vector3f(2, 1, -1), out));   // tan(45°) = 1, aspect 2
    EXPECT_VEC3_NEAR(out, Vector3f(1, 1, -1), 1e-5f);
    Matrix4x4f cot;
    cot.SetPerspectiveCotan(1.0f, 1, 10);
    EXPECT_NEAR(cot.Get(1, 1), p.Get(1, 1), 1e-6f);
    EXPECT_NEAR(cot.Get(2, 3), p.Get(2, 3), 1e-6f);

    // A point on the camera plane has w = 0.
    out = Vector3f(5, 5, 5);
    EXPECT_FALSE(p.PerspectiveMultiplyPoint3(Vector3f(1, 1, 0), out));
    EXPECT_EQ(out, Vector3f::zero);
    out = Vector3f(5, 5, 5);
    EXPECT_FALSE(p.PerspectiveMultiplyVector3(Vector3f(1, 1, 0), out));
    EXPECT_EQ(out, Vector3f::zero);
    ASSERT_TRUE(p.PerspectiveMultiplyVector3(Vector3f(0, 0, -2), out));
    // The direction ignores the translation column: with p.Get(2, 2) = -11/9 and w = 2, z comes to
    // 11/9.
    EXPECT_NEAR(out.z, p.Get(2, 2) * -2 / 2.0f, 1e-6f);
}

TEST(Matrix4x4, AdjustDepthRange)
{
    struct Case { float l, r, b, t, n, f; };
    for (Case c : { Case{ -1, 1, -1, 1, 1, 100 }, Case{ -0.5f, 2, -0.25f, 1.5f, 0.3f, 50 } })
    {
        Matrix4x4f m, adjusted;
        m.SetFrustum(c.l, c.r, c.b, c.t, c.n, c.f);
        adjusted = m;
        adjusted.AdjustDepthRange(c.n, c.n, c.f);
        EXPECT_TRUE(MatricesApproximatelyEqual(m, adjusted, 1e-5f));

        // Moving the near plane keeps the same view angles.
        adjusted = m;
        adjusted.AdjustDepthRange(c.n, c.n * 2, c.f * 3);
        Matrix4x4f expected;
        // The sides double along with the near distance, because the angles depend on ratios such
        // as l / n; tripling the far plane affects depth alone.
        expected.SetFrustum(c.l * 2, c.r * 2, c.b * 2, c.t * 2, c.n * 2, c.f * 3);
        EXPECT_TRUE(MatricesApproximatelyEqual(expected, adjusted, 1e-5f));
    }

    Matrix4x4f ortho, adjusted;
    ortho.SetOrtho(-2, 3, -1, 4, 0.5f, 20);
    adjusted = ortho;
    adjusted.AdjustDepthRange(0.5f, 1, 10);
    Matrix4x4f expected;
    expected.SetOrtho(-2, 3, -1, 4, 1, 10);
    EXPECT_TRUE(MatricesApproximatelyEqual(expected, adjusted, 1e-6f));
    for (int i = 0; i < 16; ++i)
    {
        // Elements 10 and 14 are (2, 2) and (2, 3), the two that depend on the depth range; the
        // rest must not move.
        if (i != 10 && i != 14)
        {
            EXPECT_EQ(adjusted.m_Data[i], ortho.m_Data[i]) << i;
        }
    }
}

TEST(Matrix4x4, ClassifyMatrixScale)
{
    struct Case { Vector3f scale; int expected; };
    Matrix4x4f rotation;
    rotation.SetBasis(Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    EXPECT_EQ(ClassifyMatrixScale(rotation, 0.00001f), 0);
    // Results are 0 for unit scale, 1 for uniform and 2 for non-uniform. A zero scale counts as 2
    // although its axes are equal.
    for (Case c : { Case{ Vector3f(2, 2, 2), 1 }, Case{ Vector3f(1, 2, 1), 2 }, Case{ Vector3f(0, 0, 0), 2 },
                    Case{ Vector3f(1, 1, 1), 0 }, Case{ Vector3f(0.5f, 0.5f, 0.5f), 1 } })
    {
        Matrix4x4f m;
        m.SetScale(c.scale);
        EXPECT_EQ(ClassifyMatrixScale(m, 0.00001f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
    Matrix4x4f m;
    m.SetScale(Vector3f(3, 1, 1));
    EXPECT_FLOAT_EQ(MatrixAxisXLength(m), 3.0f);
}

TEST(Matrix4x4, BulkTransformsMatchSinglePoints)
{
    std::mt19937 rng(6);
    Matrix4x4f m = RandomMatrix(rng);
    // The counts include an empty run and both multiples of four and leftovers, so code that works
    // in blocks would have its tail covered.
    for (int count : { 0, 1, 3, 4, 7, 13 })
    {
        std::vector<Vector3f> in(count), out(count);
        for (int i = 0; i < count; ++i)
            in[i] = Vector3f(float(i), float(i * 2 - 3), 0.5f * i);
        TransformPoints3x4(m, in.data(), out.data(), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(out[i], m.MultiplyPoint3(in[i]));

        std::vector<Vector3f> inPlace = in;
        TransformPoints3x3(m, inPlace.data(), inPlace.data(), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(inPlace[i], m.MultiplyVector3(in[i]));

        // Interleaved: 20-byte input records, 16-byte output records.
        struct In { Vector3f p; float pad[2]; };
        struct Out { Vector3f p; float pad; };
        std::vector<In> sin(count);
        std::vector<Out> sout(count);
        for (int i = 0; i < count; ++i)
            sin[i].p = in[i];
        // An empty run passes no records at all (an empty vector has no first element to name).
        TransformPoints3x4(m, count ? &sin[0].p : nullptr, sizeof(In), count ? &sout[0].p : nullptr,
                           sizeof(Out), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(sout[i].p, m.MultiplyPoint3(in[i]));
    }
}

TEST(Matrix4x4, InverseAffineMultiplyWithRotation)
{
    Matrix4x4f m;
    m.SetPositionAndOrthoNormalBasis(Vector3f(1, 2, 3), Vector3f(0, 1, 0), Vector3f(-1, 0, 0), Vector3f(0, 0, 1));
    Vector3f p(4, -5, 6);
    EXPECT_VEC3_NEAR(m.InverseMultiplyPoint3Affine(m.MultiplyPoint3(p)), p, 1e-6f);
    EXPECT_VEC3_NEAR(m.InverseMultiplyVector3Affine(m.MultiplyVector3(p)), p, 1e-6f);
}

TEST(Rect, IsEmptyAndTypeStrings)
{
    struct Case { float w, h; bool empty; };
    // One thin or negative side is enough to be empty. The limit for width lies between 0.00001
    // and 0.0001.
    for (Case c : { Case{ 0.00001f, 5, true }, Case{ 0.0001f, 5, false }, Case{ 5, 0, true }, Case{ -1, 5, true }, Case{ 1, 1, false } })
    {
        EXPECT_EQ(Rectf(0, 0, c.w, c.h).IsEmpty(), c.empty) << c.w << " x " << c.h;
    }
    EXPECT_EQ(Rectf(), Rectf(0, 0, 0, 0));
    EXPECT_STREQ(Rectf::GetTypeString(), "Rectf");
    EXPECT_STREQ(RectInt::GetTypeString(), "RectInt");
    EXPECT_STREQ(Matrix4x4f::GetTypeString(), "Matrix4x4f");
    EXPECT_STREQ(Matrix3x3f::GetTypeString(), "Matrix3x3f");
}

TEST(Color, PackedByteOrder)
{
    ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    uint32_t v;
    // Copying the bytes shows red stored first; it appears as the low byte, 0x11, on a
    // little-endian machine.
    std::memcpy(&v, &c, 4);
    EXPECT_EQ(v, 0x44332211u);
    EXPECT_EQ(c.GetUInt32(), 0x44332211u);
    EXPECT_EQ(ColorRGBA32(0x44332211u), c);
}

TEST(Vector, Constants)
{
    EXPECT_EQ(Vector3f::epsilon, 0.00001f);
    EXPECT_EQ(Vector3f::infinityVec.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(Vector3f::infinity, std::numeric_limits<float>::infinity());
    EXPECT_EQ(Cross(Vector3f::xAxis, Vector3f::yAxis), Vector3f::zAxis);
    EXPECT_EQ(Vector2f::one, Vector2f(1, 1));
}
