#pragma once
// The viewpoint kept in "save.dat" from one run to the next: Position as three
// float32, then Yaw and Pitch as float64, 28 bytes, little-endian.

constexpr const char* SaveFileName = "save.dat";

// Overwrites Position, Yaw and Pitch from "save.dat" where it is a plain
// file; raises EFOpenError where it cannot be opened. True where a record
// was taken.
bool RestoreViewpoint();
// Replaces "save.dat" with the viewpoint; raises EFCreateError ("Cannot
// create file save.dat") where it cannot, leaving the old file as it was.
void SaveViewpoint();
