#pragma once
// Worlds made by the real world generator, and read back as the program
// reads them.
#include <string>
#include <vector>

// The world generator run to its end: its exit code (-1 where it did not
// end in time) and what it wrote.
struct WorldgenRun {
    int Code = -1;
    std::string Stdout;
    std::string Stderr;
};
WorldgenRun RunWorldgen(const std::vector<std::string>& arguments);
// A world of the generator's own terrain, side points a side, made in
// folder; false, after a test failure saying why, where it could not be.
bool MakeGeneratedWorld(const std::string& folder, int side);

// A world's heightmap as the program's grid holds it: row 0 is the near
// edge (z = 0), column 0 lies at x = 0, which is on the viewer's left when
// looking along +z.
struct GroundLevels {
    int Columns = 0;
    int Rows = 0;
    std::vector<int> Values;  // pixel values, Rows x Columns, row-major

    int At(int row, int column) const { return Values[static_cast<size_t>(row) * Columns + column]; }
};

// Read through the program's own LoadTerrain in the world's folder, which
// needs a current OpenGL context; the grid and the textures are released again.
GroundLevels LoadGroundLevels(const std::string& world);

// The same values as the input they were made from shows them: its top row
// (north, ahead of the walk) first, each row from its left (west, on the
// walker's left) on.
using Levels = std::vector<std::vector<int>>;
Levels AsInputShows(const GroundLevels& ground);
