// The stretch pass compiled for processors with AVX2 (thirty-two bytes a step);
// runStretchPass calls it only on one of them.
#if defined(__x86_64__) || defined(__i386__)
#if defined(__clang__)
#define ZORVAN_WALK_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,bmi,bmi2,popcnt\"))), apply_to = function)")
#define ZORVAN_WALK_END _Pragma("clang attribute pop")
#else
#define ZORVAN_WALK_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,bmi,bmi2,popcnt\")")
#define ZORVAN_WALK_END _Pragma("GCC pop_options")
#endif

#include "zorvan/stretch_walk.h"

ZORVAN_WALK_BEGIN
namespace zorvan {

StretchResult walkStretchWide(InputStream& input, std::size_t from, std::size_t to, char* buffer,
                              std::size_t capacity, StretchParts& parts) {
  return walkStretch<ScanWidth::wide>(input, from, to, buffer, capacity, parts);
}

}  // namespace zorvan
ZORVAN_WALK_END
#endif
