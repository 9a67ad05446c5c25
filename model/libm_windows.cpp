// Windows: the model's cos and sin from the C runtime DLL.
//
// mingw-w64's static math library replaces both with its own, built on the
// x87 instructions fcos and fsin, whose argument reduction carries only 66
// bits of pi: for 90 x 0.017453292519943295 its cos gives 0x1.1a6p-54,
// where the correctly rounded value is 0x1.1a62633145c07p-54. At a
// shielding angle of exactly 90 degrees the last grid point is that angle,
// 1 / cos there is the air mass of the horizontal ray, and the printed
// results differed from those of every other system. The C runtime DLL's
// cos and sin reduce their arguments exactly. The linker sends each call
// of cos and sin here (--wrap, set where the model is linked), and from
// here through the DLL's own entry points, which the static library does
// not replace. Its exp and pow stay: the x87 versions work in extended
// precision with no reduction of this kind, and agree with other systems'
// more often than the DLL's do.
extern "C" {

extern double (*__imp_cos)(double);
extern double (*__imp_sin)(double);

double __wrap_cos(double x)
{
    return __imp_cos(x);
}

double __wrap_sin(double x)
{
    return __imp_sin(x);
}

} // extern "C"
