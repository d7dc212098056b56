#pragma once
// The world generator's name, as it is installed and as its messages begin.
inline constexpr char ToolName[] = "orvalle-worldgen";
