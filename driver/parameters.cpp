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
