/*
 * Gives a test a concrete instrument interface whose learn calls do nothing and whose learn
 * queries give fixed answers.
 */
#pragma once
// For tests: an InstrumentInterface whose MIDI-learn slots do nothing.
#include "InstrumentInterface.h"

namespace morvox {

class PlainInstrumentInterface : public InstrumentInterface
{
public:
    using InstrumentInterface::InstrumentInterface;
    void assignController(int, int, int32_t) override {}
    void unassignParameter(int32_t) override {}
    // Type 0 is neither ControlChange (1) nor Nrpn (2), and with controller -1 it reads as no
    // assignment.
    int controllerTypeOf(int32_t) override { return 0; }
    int controllerOf(int32_t) override { return -1; }
    void setLearnMin(float) override {}
    void setLearnMax(float) override {}
    // Together with learnMax this reports the full range, 0 to 1.
    float learnMin(int, int, int32_t) override { return 0.0f; }
    float learnMax(int, int, int32_t) override { return 1.0f; }
    bool isLearning() override { return false; }
    void startLearn(int32_t) override {}
    void stopLearn() override {}
    void openMidiLearnWindowAt(APanel*, int, int, int32_t) override {}
    void openMidiLearnWindowNear(AComponent*, int32_t) override {}
    void closeMidiLearnWindow() override {}
};

} // namespace morvox
