#pragma once
// The generated world's relief: rolling hills of mud valleys, rock slopes
// and stone peaks around a calm valley where the walk starts.
#include <cstdint>

#include "tools/heightmap/world_map.h"

// A size x size map; the same seed and size always give the same map.
WorldMap RollingHills(uint64_t seed, int size);
