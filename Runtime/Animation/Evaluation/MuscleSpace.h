#pragma once
// Muscle space: a human bone's local rotation and its three muscle values (dof 0, 1, 2 in lanes
// x, y, z; w 0) are two views of one thing, converted through the bone's axes record (frame
// rotations, per-axis sign, angle range in radians, decomposition type). A muscle value of 0 is
// the rest orientation, -1 and +1 the ends of the range.
//
// The sine and cosine are fast polynomial forms; the inverse conversions use the library
// arctangent, so a value converted there and back comes out within about 2.5e-4 rad.

#include "Animation/AvatarConstant.h"
#include "Math/Simd4f.h"

// Fast sine and cosine of each lane (angles in radians).
simd4f FastSin(simd4f angle);
simd4f FastCos(simd4f angle);
void FastSinCos(simd4f angle, simd4f& sine, simd4f& cosine);
// π/2 − the fast arcsine (|error| below 1e-4 rad).
float FastAcos(float x);
// 2^x: a quadratic of the fraction on the integer part's exponent (0 below -126).
float FastExp2(float x);
// log2 x: the exponent (floored at -127, so 0 gives -127) plus a cubic of the mantissa.
float FastLog2(float x);

// Values in -1..1 to angles through the range, per lane (see the source for the rules at 0).
simd4f LimitProject(const AxesLimit& limit, simd4f values);
simd4f LimitUnproject(const AxesLimit& limit, simd4f angles);
// Per lane tan of half the angle wrapped into [-π, π], the half angle clamped to ±1.5707954.
simd4f HalfTan(simd4f angles);

// normalise(preQ ⊗ q ⊗ conj(postQ)) and its inverse normalise(conj(preQ) ⊗ q ⊗ postQ).
simd4f FromAxesFrame(const Axes& axes, simd4f q);
simd4f ToAxesFrame(const Axes& axes, simd4f q);

simd4f AxesToQuaternion(const Axes& axes, simd4f muscles);
simd4f QuaternionToAxes(const Axes& axes, simd4f q);
// Euler angles of qz ⊗ qy ⊗ qx in lanes x, y, z (w repeats z, or 0 in the gimbal case), with the
// fast arctangent and arcsine.
simd4f QuaternionToEuler(simd4f q);

// A global bone rotation to the rotation of the bone's axes frame and back (the node must have
// axes).
simd4f BoneToAxesRotation(const Skeleton& skeleton, int node, simd4f q);
simd4f AxesToBoneRotation(const Skeleton& skeleton, int node, simd4f q);
