#include "parameters.h"

// Built-in values, in force until the parameter file is read.
double z_deg = 60;
double D = 8000;
double z_max = PI;
double TAU_A0 = 0.4;
double LAMBDA_0 = 0.5;
double ALPHA = 1.0;
double ASY = 0.9;
double HA = 2000;
double HR = 8000;
double Q_0 = 100000;
double z_rad = 0;
double lambda_nm = 0;
double lambda_um = 0;

namespace {

double* const ROW_VALUES[PARAMETER_ROWS] = {&z_deg, &D, &z_max, &TAU_A0, &LAMBDA_0,
                                            &ALPHA, &ASY, &HA,    &HR,     &Q_0};

} // namespace

void setParameter(int row, double value)
{
    *ROW_VALUES[row - 1] = value;
    // The two angles are converted differently on purpose: earlier results
    // depend on both roundings.
    switch (row) {
    case 1: z_rad = (z_deg / 180) * PI; break;
    case 2: D = D * 1000; break;
    case 3: z_max = z_max * 0.017453292519943295; break;
    case 8: HA = HA * 1000; break;
    case 9: HR = HR * 1000; break;
    default: break;
    }
}
