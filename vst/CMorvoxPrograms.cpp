// Programs and chunks: the host's one program, its name, and the chunk that stores it whole.
#include "CMorvox.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace morvox {

// [main thread] with the model held
void CMorvox::resetProgramToDefault()
{
    ProgramRecord& record = model_.currentProgram();
    initDefaultProgram(record);
    record.controlMapId = 0;
}

// [main thread] with the model held
void CMorvox::applyProgramLocked()
{
    // A whole program goes straight into the engine when no callback can need the engine meanwhile
    // (no audio, or the process lock silencing it): loads under the lock run at full speed.
    std::unique_lock engine(engineLock_, std::defer_lock);
    std::optional<DirectScope> direct;
    if (!target_.direct() && writerMayDrain() && engine.try_lock()) {
        target_.drain();
        direct.emplace(target_);
    }
    // Queued, the program is one whole state: it lands at one block boundary, and replaces what
    // the audio thread has not applied yet of an older one.
    const bool queued = !target_.direct();
    if (queued)
        target_.beginWholeState();
    model_.applyProgram();
    if (queued)
        target_.endWholeState();
    receiveChannel_.store(model_.midiChannel(), std::memory_order_relaxed);
}

// [main thread]
void CMorvox::setProgram(vst2::VstInt32 program)
{
    // Every stored value is applied again; the host hears of its parameters once the model is free.
    ModelScope model(*this, ModelScope::Mode::Wait);
    curProgram = program;
    applyProgramLocked();
    notices_.automateAll = true;
}

// [main thread]
void CMorvox::setProgramName(char* name)
{
    if (!name)
        return;
    ModelScope model(*this, ModelScope::Mode::Wait);
    ProgramRecord& record = model_.currentProgram();
    // Hosts hand in at most 24 bytes, not always terminated.
    const size_t n = strnlen(name, std::min<size_t>(sizeof record.name, vst2::kVstMaxProgNameLen) - 1);
    std::memcpy(record.name, name, n);
    std::memset(record.name + n, 0, sizeof record.name - n);
}

// [main thread]
void CMorvox::getProgramName(char* name)
{
    if (!name)
        return;
    // From the published copy: a host polling names for its menus never holds the model.
    const ProgramRecord record = publishedProgram_.read();
    // The name field may lack its NUL; hosts give 24 bytes.
    const size_t n = strnlen(record.name, std::min<size_t>(sizeof record.name - 1, vst2::kVstMaxProgNameLen - 1));
    std::memcpy(name, record.name, n);
    name[n] = 0;
}

// [main thread]
bool CMorvox::getProgramNameIndexed(vst2::VstInt32 /*category*/, vst2::VstInt32 index, char* text)
{
    if (index < 0 || index >= numPrograms || !text)
        return false;
    getProgramName(text);
    return true;
}

// [main thread]
vst2::VstInt32 CMorvox::getChunk(void** data, bool /*isPreset*/)
{
    if (!data)
        return 0;
    // Writes still posted (they met a full queue while the audio seemed to run) are taken first
    // where they can be, so that the host saves what it wrote; the model is only tried.
    if (mailbox_.anyPending()) {
        const ModelScope take(*this, ModelScope::Mode::Try);
    }
    // The published copy, whole as the last holder of the model left it; the model stays free for
    // the audio thread however often the host asks.
    ProgramRecord record = publishedProgram_.read();
    const int32_t mapId = controlManager().currentMapId();
    if (mapId >= 0)
        record.controlMapId = mapId;
    const std::lock_guard lock(chunkLock_);
    std::memcpy(chunk_.data(), &record, sizeof record);
    *data = chunk_.data();
    return static_cast<vst2::VstInt32>(sizeof record);
}

// [main thread]
vst2::VstInt32 CMorvox::setChunk(void* data, vst2::VstInt32 byteSize, bool /*isPreset*/)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    target_.requestAllNotesOff();
    if (!data || byteSize < 256)
        return 1;
    float marker = 0.0f;
    std::memcpy(&marker, data, sizeof marker);
    if (marker != 1.0f)
        return 1;

    foldPostedWrites();
    ProgramRecord& record = model_.currentProgram();
    resetProgramToDefault();
    const int32_t repositoryMap = controlManager().repositoryCurrentMapId();
    if (repositoryMap >= 0)
        record.controlMapId = repositoryMap;
    // Nothing past the record is written; a longer chunk's extra bytes are ignored.
    std::memcpy(&record, data, std::min<size_t>(static_cast<size_t>(byteSize), sizeof record));
    limitStoredValues(record);

    splitPresetPath();
    setCurrentNames(saveNames());
    setProgram(0);
    // The positions stored in the chunk may name other presets since the library changed: the
    // place follows the names where the library still has them.
    refindPlaceByNames();

    const int32_t channel = midiChannelFromValue(record.midiChannel);
    record.midiChannel = static_cast<float>(channel);
    receiveChannel_.store(channel, std::memory_order_relaxed);
    if (MorvoxEditor* e = morvoxEditor()) {
        e->midiChannelChanged(channel);
        // The restored program is the stored one: no modified mark for the values it re-sent.
        e->notifyPresetLoaded();
    }
    controlManager().selectMapAt(record.controlMapId);
    return 0;
}

// [main thread] with the model held
void CMorvox::splitPresetPath()
{
    const ProgramRecord& record = model_.currentProgram();
    const std::string_view path(record.path, strnlen(record.path, sizeof record.path));
    PresetNames names;
    const size_t first = path.find('/');
    names.bank = std::string(path.substr(0, first));
    if (first != std::string_view::npos) {
        const size_t second = path.find('/', first + 1);
        names.subBank =
            std::string(path.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
        if (second != std::string_view::npos)
            names.preset = std::string(path.substr(second + 1));
    }
    setSaveNames(std::move(names));
}

} // namespace morvox
