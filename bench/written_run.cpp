// Links the program's driver to the model as written, for timing whole runs.
#include "written.h"

double calcResult()
{
    return written::calcResult();
}
