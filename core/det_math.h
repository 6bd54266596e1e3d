// Deterministic transcendental functions.
//
// The C library's sin, pow and friends may round differently between library
// versions and machines; a replay or a peer that re-runs the physics must get
// the very same bits. Everything that feeds the physics, race logic, replays or
// network checks calls these instead: fixed range reduction and fixed
// polynomials, evaluated in plain IEEE arithmetic with no fused operations, so
// the results are identical on every machine, compiler and optimisation level.
// Accuracy is documented in docs/det_math.md.
#pragma once

namespace qv::dmath {

float Sin(float x);
float Cos(float x);
float Tan(float x);
// Sin(x) and Cos(x), the same bits, from one range reduction.
void SinCos(float x, float& sine, float& cosine);
float Asin(float x);
float Acos(float x);
float Atan(float x);
float Atan2(float y, float x);
float Exp(float x);
float Log(float x);
float Pow(float x, float y);

double Sin(double x);
double Cos(double x);
double Tan(double x);
double Asin(double x);
double Acos(double x);
double Atan(double x);
double Atan2(double y, double x);
double Exp(double x);
double Log(double x);
double Pow(double x, double y);

// Sets the floating-point control word to the project's: round to nearest,
// no flush of denormals to zero, every exception masked. The physics steps
// call it first, since a library may have changed it.
void SetFloatControl();

} // namespace qv::dmath
