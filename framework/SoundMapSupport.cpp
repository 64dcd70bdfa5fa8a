/*
 * Packs a preset's place into one integer and back, pauses the first taker of the process lock,
 * and answers the sound map from two tables. The ranges given to addParameterRange drive both the
 * parameter walk and the automatable lookup, and the feature vector follows that walk, so
 * registration order sets the order of its values. The category table is filled at construction
 * and only read afterwards.
 */
#include "SoundMapSupport.h"

#include "CriticalSection.h"

namespace morvox {

int encodePresetId(int bank, int subBank, int preset)
{
    // Index 999 would fill its three digits and carry: (0, 0, 999) would become 1002000, which
    // decodes as sub-bank 1, preset -1.
    auto valid = [](int index) { return index >= 0 && index < kPresetIdIndexLimit; };
    if (!valid(bank) || !valid(subBank) || !valid(preset))
        return -1;
    return (bank + 1) * 1000000 + (subBank + 1) * 1000 + (preset + 1);
}

PresetPlace decodePresetId(int id)
{
    // For 4013118 the middle field is 4013 % 1000 = 13, so sub-bank 12. The id is not checked: 0
    // gives -1 for all three indices.
    return { id / 1000000 - 1, (id / 1000) % 1000 - 1, id % 1000 - 1 };
}

ProcessLockGuard::ProcessLockGuard(ProcessLockImpl& lock) : lock_(lock)
{
    // The count goes up before the sleep, so a block that starts during the pause already sees the
    // lock.
    if (lock_.enter())
        sleepMilliseconds(kFirstTakerPauseMs);
}

std::map<std::string, InstrumentType> buildCategoryTable()
{
    const std::pair<InstrumentType, std::vector<const char*>> groups[] = {
        { InstrumentSequence, { "Arpeggio", "Sequenced", "Sequences", "Arpeggios", "Sequence" } },
        { InstrumentBass, { "Bass", "Basses", "Basses2", "SynthBass" } },
        { InstrumentBrass, { "Brass", "Brasses", "WoodWind", "WoodWinds", "Horns", "Winds" } },
        { InstrumentEffects, { "Effects", "EFX", "SFX" } },
        { InstrumentGuitar, { "Guitar", "Guitars" } },
        { InstrumentKeyboard, { "Keyboards", "Organ", "Keys" } },
        { InstrumentLead, { "Leads", "Lead" } },
        { InstrumentPad, { "Pads" } },
        { InstrumentPercussion, { "Percussion", "Percussions", "Percussive", "Percussives" } },
        { InstrumentFM, { "FM", "Synth" } },
        { InstrumentStrings, { "Strings" } },
    };
    std::map<std::string, InstrumentType> table;
    for (const auto& [type, names] : groups)
        for (const char* name : names)
            table.emplace(name, type);
    return table;
}

SoundMapSupportImpl::SoundMapSupportImpl() : categories_(buildCategoryTable()) {}

void SoundMapSupportImpl::addParameterRange(std::int16_t first, std::int16_t last, std::int32_t flags)
{
    ranges_.push_back({ first, last, flags });
}

int SoundMapSupportImpl::nextParameter(int id)
{
    if (id < 0)
        return ranges_.empty() ? -1 : ranges_.front().first;
    // The first range holding the id decides. With 0..2 and 5..6, 2 leads to 5 and 6 ends the
    // walk; an id in no range ends it too.
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
        const auto& range = ranges_[i];
        if (range.first <= id && id <= range.last) {
            if (id + 1 <= range.last)
                return id + 1;
            return i + 1 < ranges_.size() ? ranges_[i + 1].first : -1;
        }
    }
    return -1;
}

bool SoundMapSupportImpl::isAutomatableParameter(int id)
{
    for (const auto& range : ranges_)
        if (range.first <= id && id <= range.last)
            return (range.flags & 1) != 0;
    return false;
}

void SoundMapSupportImpl::getParameterFeatureVector(std::vector<float>& features, const ProgramRecord* program)
{
    // Through the virtual slots, so that the instrument's answers apply. The walk is bounded by
    // the id range, whatever an overriding nextParameter answers.
    int steps = 0;
    for (int id = nextParameter(-1); id >= 0 && steps <= 0xFFFF; id = nextParameter(id), ++steps)
        features.push_back(getProgramParameter(id, program) * parameterWeight(id));
}

InstrumentType SoundMapSupportImpl::instrumentTypeOfSubBank(const std::string& subBankName) const
{
    const auto found = categories_.find(subBankName);
    return found == categories_.end() ? InstrumentOther : found->second;
}

} // namespace morvox
