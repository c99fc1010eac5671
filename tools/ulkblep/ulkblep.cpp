// ulkblep OUT.cpp: writes the band-limited step as a C++ array (exact hexadecimal floats).
#include <cstdio>

#include "tools/ulkblep/BlepStep.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ulkblep OUT.cpp\n");
    return 2;
  }
  const std::array<float, ulk::kBlepTableSize> step = ulk::makeBlepStep();
  std::FILE* f = std::fopen(argv[1], "w");
  if (!f) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f, "// Made by tools/ulkblep.\n#include \"ulk/engine/BlepTable.h\"\n\n");
  // A const array at namespace scope has internal linkage in C++, so this extern declaration ahead
  // of the definition is what lets other files link to the table.
  std::fprintf(f, "namespace ulk {\n\nextern const float kBlepStep[kBlepTableSize];\n");
  std::fprintf(f, "const float kBlepStep[kBlepTableSize] = {\n");
  for (float v : step) std::fprintf(f, "    %af,\n", static_cast<double>(v));
  std::fprintf(f, "};\n\n}  // namespace ulk\n");
  // fclose writes out what is still buffered, so a failure in that last write also gives exit
  // status 1.
  return std::fclose(f) == 0 ? 0 : 1;
}
