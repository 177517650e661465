// The standard libraries moved to linux/libraries/; this name stays until
// the benchmark includes the new one.
#include "linux/libraries/standard_libraries.h"
