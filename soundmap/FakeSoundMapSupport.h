#pragma once
// For tests and benchmarks: the sound-map side of an instrument over a small synthetic library in
// memory. Presets live in banks of sub-banks named like the instrument's categories ("Basses",
// "Pads", "Leads"); their programs differ the way such sounds do (a bass is dark and short, a pad
// bright and slow, a lead in between), with a little variation per preset. It records what the
// map asks of it.
#include "FileIO.h"
#include "ProgramRecord.h"
#include "SoundMapSupport.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvox {

class FakeSoundMapSupport : public SoundMapSupportImpl
{
public:
    struct Preset
    {
        int id = -1;
        std::string name;
        std::string bank;
        InstrumentType type = InstrumentOther;
        ProgramRecord program {};
    };

    // The parameters that tell the sounds apart, as a real instrument weighs them.
    enum : int { kCutoff = 0, kResonance = 1, kAttack = 2, kDecay = 3, kRelease = 4, kOctave = 5, kDetune = 6,
                 kWeightedParameters = 7 };

    FakeSoundMapSupport()
    {
        // The instrument's ranges: the walk visits 0..255, 263 and 264.
        addParameterRange(0, 117, 1);
        addParameterRange(118, 177, 0);
        addParameterRange(178, 255, 0);
        addParameterRange(263, 264, 0);
        config_ = makePresetFolderConfig("Morvox", "Morvox");
    }

    // A library of `count` presets: sub-banks of basses, pads and leads in turn, 100 presets each
    // at most, 9 sub-banks per bank.
    void fillLibrary(int count)
    {
        static const char* subBanks[] = { "Basses", "Pads", "Leads" };
        presets_.clear();
        index_.clear();
        for (int i = 0; i < count; ++i) {
            const int subBankSerial = i / 100;
            const int bank = subBankSerial / 9;
            const int subBank = subBankSerial % 9;
            const int slot = i % 100;
            const std::string category = subBanks[subBankSerial % 3];
            Preset preset;
            preset.id = encodePresetId(bank, subBank, slot);
            preset.bank = "Bank" + std::to_string(bank);
            preset.name = category.substr(0, category.size() - (category == "Basses" ? 2 : 1)) + "_" + std::to_string(i);
            preset.type = instrumentTypeOfSubBank(category);
            preset.program = soundOf(preset.type, i);
            addPreset(preset);
        }
        current_ = {};
        currentId_ = -1;
    }

    // Presets are walked in the order they are added; ids must grow.
    void addPreset(const Preset& preset)
    {
        index_[preset.id] = presets_.size();
        presets_.push_back(preset);
    }
    // Programs may be edited; ids stay.
    std::vector<Preset>& presets() { return presets_; }

    static ProgramRecord soundOf(InstrumentType type, int serial)
    {
        ProgramRecord program {};
        // Small, repeatable variation per preset.
        auto vary = [serial](int k) { return 0.08f * std::sin(float(serial * 7 + k * 13) * 0.731f); };
        float cutoff = 0.5f, attack = 0.1f, decay = 0.4f, release = 0.3f, octave = 0.5f, resonance = 0.3f;
        if (type == InstrumentBass) {
            cutoff = 0.2f; attack = 0.0f; decay = 0.3f; release = 0.1f; octave = 0.1f; resonance = 0.5f;
        } else if (type == InstrumentPad) {
            cutoff = 0.8f; attack = 0.7f; decay = 0.8f; release = 0.9f; octave = 0.6f; resonance = 0.1f;
        } else if (type == InstrumentLead) {
            cutoff = 0.6f; attack = 0.05f; decay = 0.5f; release = 0.3f; octave = 0.8f; resonance = 0.7f;
        }
        const float values[kWeightedParameters] = { cutoff, resonance, attack, decay, release, octave, 0.5f };
        for (int k = 0; k < kWeightedParameters; ++k)
            program.slots[k] = values[k] + vary(k);
        return program;
    }

    // Recorded calls.
    int selections = 0;
    int selectionsWithoutLock = 0;
    int programReplacements = 0;
    int editorRefreshes = 0;
    int liveWrites = 0;                  // parameter writes to the current program
    std::set<int> liveWriteIds;
    int lockCountAtReplacement = -1;     // the process lock's count during the last replacement
    int mapWindowCloses = 0;
    std::function<void(int id)> onSelect; // after a selection, with the lock still held
    std::function<void()> onCloseMapWindow;
    // The instrument's choices: the fine tunings and the cables.
    std::set<int> discrete = [] {
        std::set<int> ids { 1, 9, 17 };
        for (int id = 178; id <= 252; ++id)
            ids.insert(id);
        return ids;
    }();

    // ISoundMapSupport.
    float parameterWeight(int id) override { return id >= 0 && id < kWeightedParameters ? 1.0f : 0.0f; }
    bool isDiscreteParameter(int id) override { return discrete.count(id) != 0; }
    ProgramRecord getDefaultProgram() override { return {}; }
    ProgramRecord getCurrentProgram() override { return current_; }
    void setCurrentProgram(const ProgramRecord& program) override
    {
        current_ = program;
        ++programReplacements;
        lockCountAtReplacement = lockCount();
    }
    void programHook7(ProgramRecord*) override {}
    void getMatrixFeatureVector(std::vector<float>&, const ProgramRecord*) override {}
    void refreshEditor() override { ++editorRefreshes; }
    void closeMapWindow() override
    {
        ++mapWindowCloses;
        if (onCloseMapWindow)
            onCloseMapWindow();
    }
    float getProgramParameter(int id, const ProgramRecord* program) override
    {
        const ProgramRecord& record = program ? *program : current_;
        return id >= 0 && id < kParamSlotCount ? record.slots[id] : 0.0f;
    }
    void setProgramParameter(int id, ProgramRecord* program, float value) override
    {
        ProgramRecord& record = program ? *program : current_;
        if (program == nullptr) {
            ++liveWrites;
            liveWriteIds.insert(id);
        }
        if (id >= 0 && id < kParamSlotCount)
            record.slots[id] = value;
    }
    int nextPresetId(int presetId) override
    {
        if (presetId < 0)
            return presets_.empty() ? -1 : presets_.front().id;
        const auto found = index_.find(presetId);
        return found != index_.end() && found->second + 1 < presets_.size() ? presets_[found->second + 1].id : -1;
    }
    int selectPresetById(int presetId) override
    {
        const ProcessLockGuard lock(*processLock());
        ++selections;
        if (processLock()->lockCount() < 2) // ours and the caller's
            ++selectionsWithoutLock;
        if (const Preset* preset = find(presetId)) {
            current_ = preset->program;
            currentId_ = presetId;
        }
        if (onSelect)
            onSelect(presetId);
        return 0;
    }
    std::string presetNameById(int presetId) override { return find(presetId) ? find(presetId)->name : ""; }
    std::string bankNameById(int presetId) override { return find(presetId) ? find(presetId)->bank : ""; }
    InstrumentType instrumentTypeById(int presetId) override
    {
        return find(presetId) ? find(presetId)->type : InstrumentOther;
    }
    std::string getPresetCachePath() override { return "save\\presetCache.dat"; }
    std::string getMapBackgroundPath(bool absolute) override
    {
        if (!absolute)
            return "save\\mapBackground.png";
        return std::string(createFileIO(config_)->getDataFolder()) + "/save/mapBackground.png";
    }
    const PresetFolderConfig* folderConfig() const override { return &config_; }
    int currentPresetId() override { return currentId_; }

    // The user's own state before a walk.
    void setCurrent(int id, const ProgramRecord& program)
    {
        currentId_ = id;
        current_ = program;
    }

private:
    const Preset* find(int id) const
    {
        const auto found = index_.find(id);
        return found == index_.end() ? nullptr : &presets_[found->second];
    }

    std::vector<Preset> presets_;
    std::unordered_map<int, std::size_t> index_;
    ProgramRecord current_ {};
    int currentId_ = -1;
    PresetFolderConfig config_;
};

} // namespace morvox
