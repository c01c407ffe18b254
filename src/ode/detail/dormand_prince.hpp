#pragma once

// Coefficients of the embedded Runge-Kutta pair RK5(4)7M:
// J. R. Dormand and P. J. Prince, "A family of embedded Runge-Kutta formulae",
// J. Comput. Appl. Math. 6 (1980), pp. 19-26.
//
// Each constant is the double nearest the exact fraction in its comment. The
// error weights e_i = b_i - b*_i (fifth-order minus embedded fourth-order
// weight) are differences taken exactly on the fractions and rounded once;
// subtracting the rounded weights gives other doubles for e1, e3, e4, e6. The zero
// weights b2, b7 and e2 have no constant: their terms are left out of the sums
// rather than multiplied by zero.

namespace Tavlex::ode::detail::dopri {

/// A stage node c = num / den. The stage time is formed as (h × num) ÷ den + t,
/// which can differ in the last bit from h × c + t.
struct Node {
    double num;
    double den;
};

constexpr Node c2{1.0, 5.0};
constexpr Node c3{3.0, 10.0};
constexpr Node c4{4.0, 5.0};
constexpr Node c5{8.0, 9.0};
// c6 = c7 = 1: the last two stages are evaluated at t + h itself.

// Stage coefficients a_ij: stage i is fed y + sum over j < i of a_ij·k_j.
constexpr double a21 = 0.2;                  // 1/5
constexpr double a31 = 0.075;                // 3/40
constexpr double a32 = 0.225;                // 9/40
constexpr double a41 = 0.9777777777777777;   // 44/45
constexpr double a42 = -3.7333333333333334;  // -56/15
constexpr double a43 = 3.5555555555555554;   // 32/9
constexpr double a51 = 2.9525986892242035;   // 19372/6561
constexpr double a52 = -11.595793324188385;  // -25360/2187
constexpr double a53 = 9.822892851699436;    // 64448/6561
constexpr double a54 = -0.2908093278463649;  // -212/729
constexpr double a61 = 2.8462752525252526;   // 9017/3168
constexpr double a62 = -10.757575757575758;  // -355/33
constexpr double a63 = 8.906422717743473;    // 46732/5247
constexpr double a64 = 0.2784090909090909;   // 49/176
constexpr double a65 = -0.2735313036020583;  // -5103/18656

// Fifth-order weights b_i of the propagated solution (b2 = b7 = 0).
constexpr double b1 = 0.09114583333333333;  // 35/384
constexpr double b3 = 0.44923629829290207;  // 500/1113
constexpr double b4 = 0.6510416666666666;   // 125/192
constexpr double b5 = -0.322376179245283;   // -2187/6784
constexpr double b6 = 0.13095238095238096;  // 11/84

// Error weights e_i = b_i - b*_i against the fourth-order weights
// b* = (5179/57600, 0, 7571/16695, 393/640, -92097/339200, 187/2100, 1/40).
constexpr double e1 = 0.0012326388888888888;   // 71/57600
constexpr double e3 = -0.0042527702905061394;  // -71/16695
constexpr double e4 = 0.03697916666666667;     // 71/1920
constexpr double e5 = -0.05086379716981132;    // -17253/339200
constexpr double e6 = 0.0419047619047619;      // 22/525
constexpr double e7 = -0.025;                  // -1/40

}  // namespace Tavlex::ode::detail::dopri
