#pragma once
// Size texts with their units and the bytes of 2 a create of them writes:
// ten tenths of the count, truncated.

#include <cstdint>
#include <string>
#include <vector>

#include "Units.h"

struct CountCase {
    engine::Unit unit;
    std::string text;
    std::uintmax_t size;
};

inline const std::vector<CountCase> CountCases = {
    {Byte, "25", 20},
    {Kb, "1", 1020},
    {Mb, "1", 1048570},
    // Chunks of more than one write block.
    {Mb, "15", 15728640},
    {Mb, "3,3", 3460300},
    // Counts of 0 to 9 and negative ones write nothing and still succeed.
    {Byte, "9", 0},
    {Byte, "0", 0},
    {Byte, "-5", 0},
    {Mb, "-3", 0},
    {NoUnit, "1023", 0},
};
