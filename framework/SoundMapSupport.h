#pragma once
// What the sound map may ask of an instrument, and the framework's answers to the parts that are
// the same for every instrument.
#include "PresetFolderConfig.h"
#include "PresetPlace.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace morvox {

struct ProgramRecord; // the plug-in's stored program

// Instrument category of a preset, from its sub-bank's name.
enum InstrumentType : int {
    InstrumentOther = 0,
    InstrumentPad = 1,
    InstrumentBass = 2,
    InstrumentLead = 3,
    InstrumentEffects = 4,
    InstrumentFM = 5,
    InstrumentBrass = 6,
    InstrumentPercussion = 7,
    InstrumentSequence = 8,
    InstrumentStrings = 9,
    InstrumentGuitar = 10,
    InstrumentKeyboard = 11,
};

// A preset id: (bank + 1) x 1,000,000 + (sub-bank + 1) x 1,000 + (preset + 1).

inline constexpr int kPresetIdIndexLimit = 999;

// -1 (no preset) when an index is outside 0..998, where ids would no longer be unambiguous.
int encodePresetId(int bank, int subBank, int preset);
PresetPlace decodePresetId(int id);

// Ids first..last of the instrument's parameters; bit 0 of flags: automatable.
struct ParameterRange
{
    std::int16_t first = 0;
    std::int16_t last = 0;
    std::int32_t flags = 0;
};

// Count of threads replacing the program. The audio thread outputs silence for every block
// during which it is not 0, and leaves queued events for later.
class ProcessLockImpl
{
public:
    int lockCount() const { return counter_.load(std::memory_order_acquire); }
    bool isLocked() const { return lockCount() != 0; }

    // Raises the count; true when it was 0, so the caller is the first taker.
    bool enter() { return counter_.fetch_add(1, std::memory_order_acq_rel) == 0; }
    void leave() { counter_.fetch_sub(1, std::memory_order_acq_rel); }

private:
    std::atomic<std::int32_t> counter_ { 0 };
};

// Holds the process lock for its scope. The first taker sleeps 10 ms so that an audio block
// already running finishes before the program is touched.
class ProcessLockGuard
{
public:
    static constexpr int kFirstTakerPauseMs = 10;
    explicit ProcessLockGuard(ProcessLockImpl& lock);
    ~ProcessLockGuard() { lock_.leave(); }
    ProcessLockGuard(const ProcessLockGuard&) = delete;
    ProcessLockGuard& operator=(const ProcessLockGuard&) = delete;

private:
    ProcessLockImpl& lock_;
};

class ISoundMapSupport
{
public:
    virtual int nextParameter(int id) = 0; // after id (-1 starts); -1 at the end
    virtual float parameterWeight(int id) = 0;
    virtual bool isAutomatableParameter(int id) = 0;
    virtual bool isDiscreteParameter(int id) = 0;
    virtual ProgramRecord getDefaultProgram() = 0;
    virtual ProgramRecord getCurrentProgram() = 0;
    virtual void setCurrentProgram(const ProgramRecord& program) = 0;
    virtual void programHook7(ProgramRecord* program) = 0;
    // Appends one value x weight per parameter of the range list.
    virtual void getParameterFeatureVector(std::vector<float>& features, const ProgramRecord* program) = 0;
    virtual void getMatrixFeatureVector(std::vector<float>& features, const ProgramRecord* program) = 0;
    virtual void refreshEditor() = 0;
    virtual void closeMapWindow() = 0;
    // program null: the current program.
    virtual float getProgramParameter(int id, const ProgramRecord* program) = 0;
    virtual void setProgramParameter(int id, ProgramRecord* program, float value) = 0;
    virtual int nextPresetId(int presetId) = 0; // -1 starts; -1 at the end
    virtual int selectPresetById(int presetId) = 0;
    virtual std::string presetNameById(int presetId) = 0;
    virtual std::string bankNameById(int presetId) = 0;
    virtual InstrumentType instrumentTypeById(int presetId) = 0;
    virtual bool queryFlag19() { return false; }
    virtual bool queryFlag20() { return false; }
    // Relative to the data folder, "\"-separated as stored.
    virtual std::string getPresetCachePath() = 0;
    // absolute: the full native path.
    virtual std::string getMapBackgroundPath(bool absolute) = 0;
    virtual ProcessLockImpl* processLock() = 0;
    virtual const PresetFolderConfig* folderConfig() const = 0;
    // The current preset's id, -1 when it has none (a program not loaded from the library). The
    // map builder walks every preset and uses it to come back to where the user was.
    virtual int currentPresetId() { return -1; }

protected:
    ~ISoundMapSupport() = default; // never deleted through the interface
};

class SoundMapSupportImpl : public ISoundMapSupport, public ProcessLockImpl
{
public:
    SoundMapSupportImpl();
    virtual ~SoundMapSupportImpl() = default;

    int nextParameter(int id) override;
    bool isAutomatableParameter(int id) override;
    void getParameterFeatureVector(std::vector<float>& features, const ProgramRecord* program) override;
    ProcessLockImpl* processLock() override { return this; }

    // Ranges are registered once, by the instrument's constructor, and kept in that order.
    void addParameterRange(std::int16_t first, std::int16_t last, std::int32_t flags);
    const std::vector<ParameterRange>& parameterRanges() const { return ranges_; }

    // The category of a sub-bank name (letter case counts); InstrumentOther for names not listed.
    InstrumentType instrumentTypeOfSubBank(const std::string& subBankName) const;

private:
    std::vector<ParameterRange> ranges_;
    std::map<std::string, InstrumentType> categories_;
};

std::map<std::string, InstrumentType> buildCategoryTable();

} // namespace morvox
