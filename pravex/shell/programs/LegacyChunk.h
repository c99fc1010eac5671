// The oldest stored layout of Pravex1Demo's programs: a header-less tagged chunk with program
// names, switch values written as decimal text and one value track per old parameter
// identifier. The reader converts the old identifiers and ranges to today's parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pravex/shell/programs/CVstProgram.h"

namespace OSTDIG {

// Stores one track value (already scaled by 0.1) into the record's parameter for the old
// identifier; identifiers the map does not list store nothing.
void MapLegacyParameter(double value, int32_t identifier, float* record, int32_t subVersion);

// Reads a counted string at cursor: a length byte and 8-bit characters, or 255, two more
// bytes, the length and 2-byte characters (their low bytes kept). Keeps at most capacity
// characters and terminates them (buffer holds capacity + 1). False, cursor unchanged, when the
// data ends before the string does.
bool ReadCountedString(const uint8_t* data, size_t size, size_t& cursor, char* buffer,
                       int capacity);

// Reads a whole legacy chunk for the programs from target on. The programs keep what the chunk
// does not replace of bank[target + j]; the result goes to out (one record per loaded program).
// False when the chunk is malformed or does not fit the bank; out is then unspecified.
bool ReadLegacyChunk(const uint8_t* data, size_t size, int target, const CVstProgram* bank,
                     std::vector<CVstProgram>& out);

}  // namespace OSTDIG
