/*
 * Stands in for a real instrument so that tests can drive the framework and then look at what it
 * asked for. Tests read and set the public fields directly: bank imports feed the answers to later
 * bank queries, and program calls work on one stored record. The selection calls funnel into a
 * single method that logs the place and then stores it in the base. The remaining overrides do
 * nothing or return fixed values.
 */
#pragma once
// For tests: the smallest instrument on the framework base, recording what the framework asks.
#include "FrameworkBase.h"
#include "ProgramRecord.h"

#include <set>
#include <string>
#include <vector>

namespace morvox {

class TestInstrument : public VstInstInterfaceWithSoundMap
{
public:
    TestInstrument() : VstInstInterfaceWithSoundMap("Morvox") {}

    // A test may fill this beforehand to make a bank count as loaded; importBank adds to it as
    // well.
    std::set<std::string> loadedBanks;
    std::vector<std::string> imported; // first word of each imported file
    // Starts value-initialised; the program parameter calls fall back to it when given a null
    // program.
    ProgramRecord current{};
    // Scales parameterWeight, which grows with the id: at 0.5, id 0 weighs 0.5 and id 3 weighs 2.
    float weight = 1.0f;

    // The framework's questions.
    bool isBankLoaded(const char* name) override { return loadedBanks.count(name) != 0; }
    bool importBank(CCPFileIO& file) override
    {
        // Zeroed so that the buffer is a valid, empty string even if the read stores nothing; the
        // read's result isn't checked.
        char word[64] = {};
        file.readWord(word, sizeof word);
        imported.push_back(word);
        loadedBanks.insert(word);
        return true;
    }
    void nrpnReceived(int, int) override {}
    void pitchBendRangeReceived(int) override {}

    // Selection records what was asked and moves the place as the instrument would.
    std::vector<PresetPlace> selections;
    int32_t selectPreset(int32_t bank, int32_t subBank, int32_t preset) override
    {
        selections.push_back({ bank, subBank, preset });
        storePlace({ bank, subBank, preset });
        return 0;
    }
    int32_t selectPresetInSubBank(int32_t preset) override
    {
        auto place = currentPlace();
        return selectPreset(place.bank, place.subBank, preset);
    }
    // The preset number is carried over unchanged: from bank 1, sub-bank 2, preset 3, asking for
    // sub-bank 4 logs { 1, 4, 3 }.
    int32_t selectSubBank(int32_t subBank) override
    {
        auto place = currentPlace();
        return selectPreset(place.bank, subBank, place.preset);
    }
    int32_t saveCurrentPreset() override { return 0; }

    // The plug-in's slots, unused here.
    void setParameter(std::int32_t, float) override {}
    void setParameterAutomated(std::int32_t, float) override {}
    float getParameter(std::int32_t) override { return 0.0f; }
    void parameterHook11() override {}
    int queryHook12() override { return 0; }
    void playNote(int, int, int) override {}
    std::string getParameterValueText(std::int32_t) override { return {}; }
    std::string getParameterLongName(std::int32_t) override { return {}; }
    void setMidiLearnParameter(std::int32_t) override {}
    void noteHook17() override {}
    bool isParameterAssignable(std::int32_t) override { return false; }
    bool beginEdit(std::int32_t) override { return false; }
    bool endEdit(std::int32_t) override { return false; }
    bool sizeWindow(std::int32_t, std::int32_t) override { return false; }
    bool getVendorString(char*) override { return false; }
    bool getHostVendorString(char*) override { return false; }

    // The instrument's sound-map slots.
    float parameterWeight(int id) override { return weight * float(id + 1); }
    bool isDiscreteParameter(int) override { return false; }
    ProgramRecord getDefaultProgram() override { return {}; }
    ProgramRecord getCurrentProgram() override { return current; }
    void setCurrentProgram(const ProgramRecord& program) override { current = program; }
    void programHook7(ProgramRecord*) override {}
    void getMatrixFeatureVector(std::vector<float>&, const ProgramRecord*) override {}
    void refreshEditor() override {}
    void closeMapWindow() override {}
    // Ids wrap onto eight slots, so id 9 reads slot 1, the same one setProgramParameter writes for
    // it. Ids 1 and 9 therefore share a value.
    float getProgramParameter(int id, const ProgramRecord* program) override
    {
        return (program ? *program : current).slots[id % 8];
    }
    void setProgramParameter(int id, ProgramRecord* program, float value) override
    {
        (program ? *program : current).slots[id % 8] = value;
    }
    int nextPresetId(int) override { return -1; }
    int selectPresetById(int) override { return 0; }
    std::string presetNameById(int) override { return {}; }
    std::string bankNameById(int) override { return {}; }
    InstrumentType instrumentTypeById(int) override { return InstrumentOther; }
};

} // namespace morvox
