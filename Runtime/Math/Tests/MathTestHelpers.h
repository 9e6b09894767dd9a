/*
 * Gives the matrix tests a double-precision yardstick: float matrices are widened to double
 * arrays, multiplied, inverted or reduced to a determinant there, and the float result is compared
 * element by element within a tolerance. Random inputs come from a generator that the caller
 * seeds, so a test draws a repeatable sequence. Arrays are indexed row first, which hides the
 * column-major storage behind Get.
 */
#pragma once
#include "Math/Matrix4x4.h"
#include <array>
#include <cmath>
#include <random>
#include <gtest/gtest.h>

// Double-precision reference matrices (row, col) for checking the float code.
using Mat4d = std::array<std::array<double, 4>, 4>;
using Mat3d = std::array<std::array<double, 3>, 3>;

inline Mat4d ToDouble(const Matrix4x4f& m)
{
    Mat4d r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i][j] = m.Get(i, j);
    return r;
}

inline Mat3d ToDouble(const Matrix3x3f& m)
{
    Mat3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = m.Get(i, j);
    return r;
}

template<size_t N>
inline std::array<std::array<double, N>, N> Mul(const std::array<std::array<double, N>, N>& a, const std::array<std::array<double, N>, N>& b)
{
    std::array<std::array<double, N>, N> r{};
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j)
            for (size_t k = 0; k < N; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// Gauss-Jordan inverse in double; false when singular.
inline bool InverseDouble(Mat4d a, Mat4d& inv)
{
    // Each row operation on a is repeated on inv, so once a has become the identity, inv holds the
    // inverse. The caller's matrix stays intact because a is passed by value.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            inv[i][j] = i == j ? 1.0 : 0.0;
    for (int c = 0; c < 4; ++c)
    {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        // The test is for an exact zero, so a nearly singular matrix still succeeds with large,
        // imprecise entries. On failure inv is left half reduced.
        if (a[p][c] == 0.0)
            return false;
        std::swap(a[p], a[c]);
        std::swap(inv[p], inv[c]);
        double s = 1.0 / a[c][c];
        for (int j = 0; j < 4; ++j) { a[c][j] *= s; inv[c][j] *= s; }
        for (int r = 0; r < 4; ++r)
        {
            if (r == c) continue;
            // The factor is saved first, because the loop overwrites a[r][c] when j reaches c.
            double f = a[r][c];
            for (int j = 0; j < 4; ++j) { a[r][j] -= f * a[c][j]; inv[r][j] -= f * inv[c][j]; }
        }
    }
    return true;
}

inline double DeterminantDouble(const Mat4d& m)
{
    Mat4d a = m;
    double det = 1.0;
    for (int c = 0; c < 4; ++c)
    {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        if (a[p][c] == 0.0)
            return 0.0;
        // Exchanging two rows flips the sign of a determinant; the row subtractions below leave it
        // unchanged.
        if (p != c) { std::swap(a[p], a[c]); det = -det; }
        det *= a[c][c];
        for (int r = c + 1; r < 4; ++r)
        {
            double f = a[r][c] / a[c][c];
            for (int j = c; j < 4; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    return det;
}

inline Matrix4x4f RandomMatrix(std::mt19937& rng, float lo = -2.0f, float hi = 2.0f)
{
    std::uniform_real_distribution<float> d(lo, hi);
    Matrix4x4f m;
    for (float& v : m.m_Data)
        v = d(rng);
    return m;
}

// Copies both arguments first, so an expression with side effects runs once for the three
// comparisons.
#define EXPECT_VEC3_NEAR(a, b, tol)           \
    do {                                      \
        Vector3f _a = (a), _b = (b);          \
        EXPECT_NEAR(_a.x, _b.x, tol);         \
        EXPECT_NEAR(_a.y, _b.y, tol);         \
        EXPECT_NEAR(_a.z, _b.z, tol);         \
    } while (0)

template<size_t N, class M>
inline void ExpectMatrixNear(const M& m, const std::array<std::array<double, N>, N>& ref, double tol)
{
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j < N; ++j)
            EXPECT_NEAR(m.Get(int(i), int(j)), ref[i][j], tol) << "element (" << i << ", " << j << ")";
}

constexpr double kPi = 3.14159265358979323846;
inline float Deg(double d) { return float(d * kPi / 180.0); }
