#pragma once

// Real roots of a·x² + b·x + c = 0. When |a| < 1e-5 the equation is taken as linear: one root
// −c/b, or none when |b| ≤ 1e-5 too. Otherwise none for a negative discriminant, else two roots,
// (√Δ − b)/2a into root1 and (−√Δ − b)/2a into root2. Slots not written keep their values.
int SolveQuadraticEquation(float a, float b, float c, float* root1, float* root2);

// One real root of x³ + a·x² + b·x + c = 0 by Cardano's formula (the trigonometric form when the
// three roots are real), in double precision.
double FindCubicRealRoot(double a, double b, double c);
