#pragma once
// Where a walk begins: half the terrain's x extent along both x and z, the
// eye 1.8 above the ground, looking along +z with a level horizon.

// The eye stays this far above the ground, wherever it walks.
constexpr double EyeHeight = 1.8;

void PlaceCameraAtStart();
// The eye's elevation at (x, z): the ground's, plus EyeHeight in double,
// rounded to float32.
float EyeElevationAt(float x, float z);
