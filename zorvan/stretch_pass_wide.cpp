// The stretch pass compiled for processors with AVX2, thirty-two bytes a step;
// runStretchPass calls it only on one of them.
#if defined(__x86_64__) || defined(__i386__)
#define ZORVAN_WALK_TARGET "avx2,bmi,bmi2,popcnt"
#define ZORVAN_WALK_WIDTH ScanWidth::wide
#define ZORVAN_WALK_ENTRY walkStretchWide
#include "zorvan/stretch_walk.h"
#endif
