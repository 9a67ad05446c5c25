#include "integrate.h"

#include <cmath>

double AdaptiveIntegral(double a, double b, double (*fn)(double), int mode, double h0, double tol)
{
    if (mode != 0 && mode != 1)
        return NAN; // the grid would never advance
    // Seeding the current sum with 1e99 asks for a first pass whenever the
    // tolerance is below 1; the first real comparison is then between the
    // first and second passes.
    double I0 = 0;
    double I1 = 1e99;
    double h = h0;
    // A not-a-number sum makes the comparison false and so ends the loop.
    for (int pass = 0; pass < MAX_PASSES && std::fabs(I0 - I1) > std::fabs(I1) * tol; ++pass) {
        I0 = I1;
        I1 = 0;
        h = mode == 0 ? h / 2 : std::sqrt(h);
        double x = a;
        double x_prev = a;
        double y_prev = fn(a);
        while (b > x) {
            // Advance from the previous point rather than forming a + k h:
            // earlier results carry exactly this rounding along the grid.
            x = mode == 0 ? x + h : x * h;
            if (x > b)
                x = b;
            const double y = fn(x);
            I1 = I1 + (y_prev + y) * (x - x_prev) / 2;
            x_prev = x;
            y_prev = y;
        }
    }
    return I1;
}
