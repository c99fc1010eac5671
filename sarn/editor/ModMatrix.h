#pragma once

// The mod-matrix sort on the 24 slots' stored values (source, amount, destination, voice group):
// slots without a source or destination are emptied (amount 0.5, no modulation); slots whose own
// amount another slot modulates keep their place; the others are ordered by source, then by
// destination, with empty slots last.
void SortModSlots(float source[24], float amount[24], float destination[24], float voices[24]);
