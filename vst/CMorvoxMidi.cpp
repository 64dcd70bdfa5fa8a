// MIDI input: the host's events recorded for the next render step, the notes played (from the host
// and the editor's keyboard), controllers, NRPN and program changes, and the one-time import of the
// old MIDI template into a control map.
#include "CMorvox.h"

#include <algorithm>
#include <cmath>

#include "ControlMap.h"
#include "Preferences.h"

namespace morvox {
namespace {

static_assert(ParamCount == kMappableParameterCount, "control maps assign the stored parameters");

// What MsgNote's flag carries for a release (any value but kNoteOnFlag releases).
constexpr int32_t kNoteOffFlag = 4;

// Status bytes (their upper nibble for channel messages) and the controllers answered here.
constexpr int kStatusNoteOff = 0x80;
constexpr int kStatusNoteOn = 0x90;
constexpr int kStatusPolyPressure = 0xA0;
constexpr int kStatusControlChange = 0xB0;
constexpr int kStatusProgramChange = 0xC0;
constexpr int kStatusChannelPressure = 0xD0;
constexpr int kStatusPitchBend = 0xE0;
constexpr int kStatusTimingClock = 0xF8;
constexpr int kCcBankSelect = 0; // selects the bank (value - 1)
constexpr int kCcModWheel = 1;
constexpr int kCcBankSelectLsb = 32; // selects the sub-bank (value - 1)
constexpr int kCcSustain = 64;
constexpr int kCcFirstChannelMode = 123; // all notes off and the channel modes after it: every note released

constexpr float kOneOver127 = 1.0f / 127.0f;
constexpr float kOneOver16384 = 1.0f / 16384.0f;
constexpr float kOneOver48 = 1.0f / 48.0f;

} // namespace

// [audio thread]
void CMorvox::playNoteOnAudioThread(int note, int velocity)
{
    audioMessage_.note = note;
    audioMessage_.velocity = velocity;
    audioMessage_.flag = velocity != 0 ? kNoteOnFlag : kNoteOffFlag;
    engine_.sendMessage(audioMessage_, MsgNote);
    showNote(note, velocity);
}

// [main thread]
void CMorvox::playNote(int note, int velocity, int /*unused*/)
{
    // From the editor's keyboard on the GUI thread: straight into the engine's queue.
    ModelScope model(*this, ModelScope::Mode::Wait);
    EngineMessage m;
    m.note = note;
    m.velocity = velocity;
    m.flag = velocity != 0 ? kNoteOnFlag : kNoteOffFlag;
    target_.sendMessage(m, MsgNote);
    showNote(note, velocity);
}

// The editor's keyboard shows every note played, whoever played it.
// [any thread]
void CMorvox::showNote(int note, int velocity)
{
    if (MorvoxEditor* e = morvoxEditor()) {
        if (velocity != 0)
            e->showNoteOn(note);
        else
            e->showNoteOff(note);
    }
}

// [audio thread]
vst2::VstInt32 CMorvox::processEvents(vst2::VstEvents* events)
{
    if (!events)
        return 1;
    const threads::AudioScope audioThread;
    const int32_t channelFilter = receiveChannel_.load(std::memory_order_relaxed);
    for (int i = 0; i < events->numEvents; ++i) {
        const vst2::VstEvent* event = events->events[i];
        if (!event || event->type != vst2::kVstMidiType)
            continue;
        const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
        const auto status = static_cast<uint8_t>(midi->midiData[0]);
        const int data1 = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
        const int data2 = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
        if (channelFilter >= 1 && (status & 0x0F) + 1 != channelFilter)
            continue;
        if (status == kStatusTimingClock)
            continue;
        const int delta = std::max(midi->deltaFrames, 0);
        bool handled = true;
        switch (status & 0xF0) {
        case kStatusNoteOff:
            notes_.append(data1, 0, delta);
            break;
        case kStatusNoteOn:
            notes_.append(data1, data2, delta);
            break;
        case kStatusControlChange:
            if (controlManager().handleControlChange(data1, data2))
                break;
            if (data1 >= kCcFirstChannelMode) {
                notes_.append(-1, 0, delta);
                break;
            }
            if (data1 == kCcSustain) {
                // The pedal needs no model lock: it goes to the engine with the pressures.
                queueAudioWrite({AudioWrite::Hold, data2 >= 64 ? 1 : 0, 0.0f});
                break;
            }
            if (data1 == kCcModWheel)
                queueAudioWrite({AudioWrite::Parameter, ParamModulationWheel, static_cast<float>(data2) * kOneOver127});
            queueAudioWrite({AudioWrite::Controller, data1, static_cast<float>(data2)});
            break;
        case kStatusPolyPressure:
            queueAudioWrite({AudioWrite::Aftertouch, data1, static_cast<float>(data2) * kOneOver127});
            break;
        case kStatusChannelPressure:
            queueAudioWrite({AudioWrite::Aftertouch, -1, static_cast<float>(data1) * kOneOver127});
            break;
        case kStatusPitchBend:
            queueAudioWrite(
                {AudioWrite::Parameter, ParamPitchBendWheel, static_cast<float>(data2 * 128 + data1) * kOneOver16384});
            break;
        case kStatusProgramChange:
            queueAudioWrite({AudioWrite::ProgramChange, data1, 0.0f});
            break;
        default:
            handled = false;
            break;
        }
        if (handled)
            midiActivity_.store(1, std::memory_order_relaxed);
    }
    return 1;
}

// [audio thread]
void CMorvox::selectByMidi(int32_t selectorId, int32_t index, int32_t count, bool load)
{
    // No list to choose from: nothing is selected (and nothing divides by zero).
    if (count <= 0)
        return;
    const int32_t i = std::clamp(index, 0, count - 1);
    const float step = 1.0f / static_cast<float>(count);
    // Compared by index, not by float: the stored fraction may differ from i * step in its last bit.
    // The index the model makes of the stored fraction.
    const float x = model_.readParameter(selectorId) * static_cast<float>(count) + 0.5f;
    const int32_t current = !std::isfinite(x) || x < 0.0f    ? 0
                            : x >= static_cast<float>(count) ? count - 1
                                                             : static_cast<int32_t>(x);
    // Already there: nothing is loaded, and nothing is left asking for a load. After a bank or
    // sub-bank selection the same index names another preset, which is loaded.
    if (current == i && (!load || currentPlace() == loadedPlace()))
        return;
    // Only a program change loads; a bank selection moves the place for the next one.
    if (load)
        model_.writeProgramChange(selectorId, static_cast<float>(i) * step);
    else
        model_.writeParameter(selectorId, static_cast<float>(i) * step);
    if (MorvoxEditor* e = morvoxEditor())
        e->notifyPresetLoaded();
}

// [audio thread]
bool CMorvox::movesPresetPlace(const AudioWrite& write)
{
    return write.kind == AudioWrite::ProgramChange ||
           (write.kind == AudioWrite::Controller && (write.id == kCcBankSelect || write.id == kCcBankSelectLsb));
}

// [audio thread]
void CMorvox::handleController(int controller, int value)
{
    switch (controller) {
    case kCcBankSelectLsb:
        selectByMidi(ParamBanqueMenu, value - 1, subBankCount(currentPlace().bank), false);
        return;
    case kCcBankSelect:
        selectByMidi(ParamFichierMenu, value - 1, bankCount(), false);
        return;
    case kCcSustain:
        audioMessage_.flag = value >= 64 ? 1 : 0;
        engine_.sendMessage(audioMessage_, MsgHold);
        return;
    default: {
        const float v = static_cast<float>(value) * kOneOver127;
        const int type = controller < kNrpnControllerBase ? ControllerCC : ControllerNRPN;
        try {
            if (controlManager().isLearning())
                controlManager().onLearnControl(type, controller, v);
            controlManager().processControl(type, controller, v);
        } catch (...) {
        }
    }
    }
}

// [audio thread]
void CMorvox::nrpnReceived(int number, int value)
{
    queueAudioWrite({AudioWrite::Controller, number + kNrpnControllerBase, static_cast<float>(value)});
}

// [audio thread]
void CMorvox::pitchBendRangeReceived(int value)
{
    queueAudioWrite(
        {AudioWrite::Parameter, ParamCoarseBenderOsc, static_cast<float>(std::min(value, 48)) * kOneOver48});
}

// [main thread]
void CMorvox::importOldMidiTemplate()
{
    static const juce::String kImportedKey = "configimported";
    jucePreferencesManagerImplementation& preferences = sharedPreferences();
    if (preferences.getBoolValue(kImportedKey, false))
        return;
    // Marked before the file is looked at: a missing or broken file is not tried again.
    preferences.setValue(kImportedKey, true);
    const std::unique_ptr<CCPFileIO> file = openMidiControlFileForRead();
    if (!file)
        return;
    ControlManager& manager = controlManager();
    try {
        manager.selectMapOrCreate("Imported old-style MIDI template");
        // Lines "KEY C": C a control change 0..127, or an NRPN numbered as the MIDI input numbers
        // it (NRPN n is n + 128); negative or larger numbers assign nothing.
        char word[256];
        for (;;) {
            const int status = file->readWord(word, sizeof word);
            if (status == kFileEndOfData)
                break;
            int32_t id = -1;
            const int32_t keyClass = status == kFileOk ? keyToParam(word, id) : -1;
            if (keyClass >= 0) {
                file->readLine(int(sizeof word), word); // a cable has no controller; its number goes with it
                continue;
            }
            int controller = 0;
            if (file->readIntLine(&controller) != kFileOk)
                break;
            if (id < 0 || static_cast<uint32_t>(controller) > static_cast<uint32_t>(kLastNrpnController))
                continue;
            manager.assign(controller < kNrpnControllerBase ? ControllerCC : ControllerNRPN, controller, id);
        }
        manager.saveCurrentMap();
    } catch (const std::exception&) {
        // The repository refused the map: nothing is imported.
    }
    file->close();
}

} // namespace morvox
