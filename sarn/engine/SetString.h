#pragma once

#include <cstddef>

class SarnEngine;

// Writes the value text of parameter index for the stored value v, as hosts and the editor show
// it, into text (at most capacity bytes with the terminator). A few texts read engine state:
// the LFOs' sync switches, the unison count and the distortion type. Indices outside 0..110 and
// the plain parameters get "%.0f %%" of 100 v; "Arp Rate" and "Arp Length" leave text as it is.
void SetString(int index, char* text, float v, const SarnEngine* engine, size_t capacity = 32);
