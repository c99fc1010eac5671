/*
 * Gives each engine node its module name through a table indexed by the node number, with an empty
 * string for numbers out of range.
 */
#include "pravex/shell/EngineNodes.h"

namespace {

// The order must follow the EngineNode enumeration entry by entry. Names such as Porta occur
// twice, so a name alone does not identify a node.
const char* const kNames[kNodeCount] = {
    "m_pFdbkDelay", "Knob", "Porta", "Arp", "Porta", "Pitch", "KeyTrackHandler", "ADSR1", "ADSR2",
    "ADSR3", "ADSR4", "LFOSync", "AddLFOPitch", "LFO", "AddLFO1Volume", "AddLFO2Volume",
    "MultLFO1Gain", "MultLFO2Gain", "ModMatrix", "AddOscA1Pitch", "AddOscA2Pitch", "AddOscB1Pitch",
    "AddOscB2Pitch", "AddOscA1Phase", "AddOscA2Phase", "AddOscB1Phase", "AddOscB2Phase",
    "AddOscA1Pan", "AddOscA2Pan", "AddOscB1Pan", "AddOscB2Pan", "AddOscA1Volume",
    "AddOscA2Volume", "AddOscB1Volume", "AddOscB2Volume", "OscA1", "OscA2", "OscB1", "OscB2",
    "AddOscAL", "AddOscAR", "AddOscBL", "AddOscBR", "AddMixA", "AddMixB", "AddFilterACutoff",
    "AddFilterBCutoff", "AddFilterAReso", "AddFilterBReso", "Filter", "AddPoly2Mono",
    "P2MLFO1Rate", "P2MLFO2Rate", "P2MPhaserFreq", "P2MDistAmount", "AddMulti", "Distortion",
    "Phaser", "Chorus", "EQ", "Reverb", "Echo", "Compressor", "VUMeter", "m_pFdbkDelay",
};

}  // namespace

const char* EngineNodeName(EngineNode node)
{
    // The check keeps a bad number from reading outside the table.
    return (node >= 0 && node < kNodeCount) ? kNames[node] : "";
}
