// The stretch pass compiled for processors with AVX-512, sixty-four bytes a
// step; runStretchPass calls it only on one of them.
#if defined(__x86_64__) || defined(__i386__)
#define ZORVAN_WALK_TARGET "avx512f,avx512bw,bmi,bmi2,popcnt"
#define ZORVAN_WALK_WIDTH ScanWidth::widest
#define ZORVAN_WALK_ENTRY walkStretchWidest
#include "zorvan/stretch_walk.h"
#endif
