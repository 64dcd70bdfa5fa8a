// The sound map's answers: weights and flags from the parameter table, whole programs, single values
// of any program, and the walk over the library's presets by id.
#include "CMorvox.h"

#include <algorithm>
#include <cstring>

namespace morvox {

// [any thread]
float CMorvox::parameterWeight(int id) { return paramWeight(id); }

// [any thread]
bool CMorvox::isDiscreteParameter(int id) { return paramFlags(id).discrete; }

// [any thread]
ProgramRecord CMorvox::getDefaultProgram()
{
    ProgramRecord record{};
    initDefaultProgram(record);
    record.controlMapId = 0;
    return record;
}

// [main thread]
ProgramRecord CMorvox::getCurrentProgram()
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    return model_.currentProgram();
}

// [main thread]
void CMorvox::setCurrentProgram(const ProgramRecord& program)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    foldPostedWrites();
    model_.currentProgram() = program;
    model_.setProgramLoading(true);
    applyProgramLocked();
    model_.setProgramLoading(false);
}

// [any thread]
void CMorvox::getMatrixFeatureVector(std::vector<float>& /*features*/, const ProgramRecord* /*program*/) {}

// [main thread]
void CMorvox::refreshEditor()
{
    if (MorvoxEditor* e = morvoxEditor())
        e->notifyPresetLoaded();
}

// [main thread]
void CMorvox::closeMapWindow()
{
    if (MorvoxEditor* e = morvoxEditor())
        e->closeSoundMapWindow();
}

// [main thread]
float CMorvox::getProgramParameter(int id, const ProgramRecord* program)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    return model_.readParameter(id, program);
}

// [main thread]
void CMorvox::setProgramParameter(int id, ProgramRecord* program, float value)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    model_.writeParameter(id, value, program);
}

// [main thread]
int CMorvox::nextPresetId(int presetId)
{
    // Real banks only: the aggregate bank, the last index, lists every preset again. Sub-banks
    // without presets are passed over, since an id there names no preset to load.
    const int banks = VstInstPresetInterface::bankCount() - 1;
    PresetPlace place{0, 0, -1};
    if (presetId >= 0) {
        place = decodePresetId(presetId);
        if (place.bank < 0 || place.bank >= banks)
            return -1;
    }
    for (int bank = place.bank; bank < banks; ++bank) {
        const int subBanks = VstInstPresetInterface::subBankCount(bank);
        for (int subBank = bank == place.bank ? place.subBank : 0; subBank < subBanks; ++subBank) {
            const int next = bank == place.bank && subBank == place.subBank ? place.preset + 1 : 0;
            if (next < VstInstPresetInterface::presetCount(bank, subBank))
                return encodePresetId(bank, subBank, next);
        }
    }
    return -1;
}

// [main thread]
int CMorvox::selectPresetById(int presetId)
{
    const PresetPlace place = decodePresetId(presetId);
    if (presetId < 0 || place.bank < 0)
        return -1;
    return selectPreset(place.bank, place.subBank, place.preset);
}

// [main thread]
std::string CMorvox::presetNameById(int presetId)
{
    const PresetPlace place = decodePresetId(presetId);
    return VstInstPresetInterface::presetName(place.bank, place.subBank, place.preset);
}

// [main thread]
std::string CMorvox::bankNameById(int presetId)
{
    return VstInstPresetInterface::bankName(decodePresetId(presetId).bank);
}

// [main thread]
InstrumentType CMorvox::instrumentTypeById(int presetId)
{
    const PresetPlace place = decodePresetId(presetId);
    return instrumentTypeOfSubBank(VstInstPresetInterface::subBankName(place.bank, place.subBank));
}

// [main thread]
int CMorvox::currentPresetId()
{
    const PresetPlace place = currentPlace();
    if (place.preset >= VstInstPresetInterface::presetCount(place.bank, place.subBank))
        return -1;
    return encodePresetId(place.bank, place.subBank, place.preset);
}

// [main thread]
void CMorvox::presetNameById(char* text, int32_t presetId)
{
    if (!text)
        return;
    const std::string name = presetNameById(static_cast<int>(presetId));
    std::memset(text, 0, kTestApiNameBytes);
    std::memcpy(text, name.data(), std::min<size_t>(name.size(), kTestApiNameBytes));
}

} // namespace morvox
