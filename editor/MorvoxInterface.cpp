/*
 * Serves the editor's widgets from a plug-in instance when there is one, and otherwise from the
 * host or with a neutral answer such as 0, false or an empty string. MIDI learn goes through the
 * control manager of the host's learn port. Edits of the preset library share a pattern: drop an
 * old failure record with takeEditFailure(), do the edit, then let savedOrSaid() or
 * deletedOrSaid() clear the edited mark or report the reason. Places are indices that can shift
 * when the library changes, so the functions that work by names look an entry up again first.
 */
#include "MorvoxInterface.h"

#include "BankFile.h"
#include "ControlManager.h"
#include "EditFailures.h"
#include "EditorHost.h"
#include "FrameworkBase.h"
#include "MidiLearn.h"
#include "MorvoxGuiInterface.h"
#include "PresetBankStore.h"
#include "Views.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace morvox {

MorvoxInterface::MorvoxInterface(EditorHost& host, int32_t knobMode)
    : InstrumentInterface(host.instrument()), host_(host), knobMode_(knobMode)
{
}

// The learn window was given a pointer to this object, so it has to go first.
MorvoxInterface::~MorvoxInterface() { closeMidiLearnWindow(); }

void MorvoxInterface::setParameterAutomated(int32_t id, float value)
{
    // The two learn range ids are no parameters of the instrument: they are caught here and go to
    // the control manager, with or without a plug-in. The other ids fall back to the host when
    // there is no instance.
    if (id == kLearnMinId)
        setLearnMin(value);
    else if (id == kLearnMaxId)
        setLearnMax(value);
    else if (plugin())
        InstrumentInterface::setParameterAutomated(id, value);
    else
        host_.setParameterFromEditor(id, value);
}

float MorvoxInterface::getParameter(int32_t id)
{
    if (isLearnRange(id)) {
        ControlManager* manager = getControlManager();
        // Without a manager the parameter becomes -1, and the helpers below then answer with the
        // full range, 0 for the minimum and 1 for the maximum.
        const int32_t p = manager != nullptr ? manager->learnParameter() : -1;
        return id == kLearnMinId ? learnMin(controllerTypeOf(p), controllerOf(p), p)
                                 : learnMax(controllerTypeOf(p), controllerOf(p), p);
    }
    return plugin() ? InstrumentInterface::getParameter(id) : host_.parameterForEditor(id);
}

void MorvoxInterface::assignController(int type, int controller, int32_t param)
{
    if (ControlManager* manager = getControlManager())
        manager->assign(type, controller, param);
}

void MorvoxInterface::unassignParameter(int32_t param)
{
    if (ControlManager* manager = getControlManager())
        manager->unassign(param);
}

int MorvoxInterface::controllerTypeOf(int32_t param)
{
    ControlManager* manager = getControlManager();
    return manager != nullptr ? manager->controllerTypeOf(param) : 0;
}

int MorvoxInterface::controllerOf(int32_t param)
{
    ControlManager* manager = getControlManager();
    // The answer -1 stands for no controller when there is no manager; the type is 0 in that case.
    return manager != nullptr ? manager->controllerOf(param) : -1;
}

// A range the map refuses stays as it was: the learn window reads it back at its next idle.
void MorvoxInterface::setLearnMin(float value)
{
    if (ControlManager* manager = getControlManager())
        try {
            manager->setLearnMin(value);
        } catch (const std::exception&) {
        }
}

void MorvoxInterface::setLearnMax(float value)
{
    if (ControlManager* manager = getControlManager())
        try {
            manager->setLearnMax(value);
        } catch (const std::exception&) {
        }
}

float MorvoxInterface::learnMin(int type, int controller, int32_t param)
{
    ControlManager* manager = getControlManager();
    return manager != nullptr ? manager->learnMin(type, controller, param) : 0.0f;
}

float MorvoxInterface::learnMax(int type, int controller, int32_t param)
{
    ControlManager* manager = getControlManager();
    return manager != nullptr ? manager->learnMax(type, controller, param) : 1.0f;
}

bool MorvoxInterface::isLearning()
{
    ControlManager* manager = getControlManager();
    return manager != nullptr && manager->isLearning();
}

void MorvoxInterface::startLearn(int32_t param)
{
    if (ControlManager* manager = getControlManager()) {
        // The target is set before learning is switched on, so learning does not start with the
        // previous parameter still in place.
        manager->setLearnParameter(param);
        manager->setLearning(true);
    }
}

// Only the learning state is switched off; the learn parameter stays set, so getParameter() still
// reads the range of the last one.
void MorvoxInterface::stopLearn()
{
    if (ControlManager* manager = getControlManager())
        manager->setLearning(false);
}

void MorvoxInterface::openMidiLearnWindowAt(APanel* panel, int x, int y, int32_t param)
{
    // Only one learn window is held at a time, and the old one is closed before its successor is
    // created.
    closeMidiLearnWindow();
    learnWindow_ = morvox::openMidiLearnWindowAt(this, panel, x, y, param, kLearnMinId, kLearnMaxId);
}

void MorvoxInterface::openMidiLearnWindowNear(AComponent* control, int32_t param)
{
    closeMidiLearnWindow();
    // A control that is not assignable turns into a null pointer here and is passed on as such.
    learnWindow_ = morvox::openMidiLearnWindowNear(this, dynamic_cast<AAssignableComponent*>(control), param, kLearnMinId,
                                                   kLearnMaxId);
}

void MorvoxInterface::closeMidiLearnWindow()
{
    // The check makes repeated calls harmless, for instance when the destructor runs after the
    // window was closed by hand. close() comes before reset() because it needs the object alive.
    if (learnWindow_ != nullptr) {
        learnWindow_->close();
        learnWindow_.reset();
    }
}

// A host that wants linear knobs overrides the mode given to the constructor, and it is asked
// again on each call.
int MorvoxInterface::getKnobMode() { return host_.hostWantsLinearKnobs() ? 2 : knobMode_; }

int MorvoxInterface::getLightState(int kind) { return plugin() ? InstrumentInterface::getLightState(kind) : 0; }

void MorvoxInterface::playNote(int note, int velocity, int channel)
{
    if (plugin())
        InstrumentInterface::playNote(note, velocity, channel);
}

void MorvoxInterface::releaseNote(int note, int channel)
{
    if (plugin())
        InstrumentInterface::releaseNote(note, channel);
}

bool MorvoxInterface::sizeWindow(int32_t width, int32_t height) { return host_.sizeWindow(width, height); }
// The learn range's gestures are the editor's own, like its writes.
bool MorvoxInterface::beginEdit(int32_t index)
{
    // The order of the tests matters: a learn range id is answered with false before the base
    // class could see it as a plug-in parameter.
    return !isLearnRange(index) && plugin() && InstrumentInterface::beginEdit(index);
}

bool MorvoxInterface::endEdit(int32_t index)
{
    return !isLearnRange(index) && plugin() && InstrumentInterface::endEdit(index);
}

std::string MorvoxInterface::getParameterLongName(int32_t index)
{
    return plugin() ? InstrumentInterface::getParameterLongName(index) : std::string();
}

std::string MorvoxInterface::getParameterValueText(int32_t index)
{
    return plugin() ? InstrumentInterface::getParameterValueText(index) : std::string();
}

bool MorvoxInterface::isParameterAssignable(int32_t index)
{
    return plugin() && InstrumentInterface::isParameterAssignable(index);
}

void MorvoxInterface::setMidiLearnParameter(int32_t index)
{
    if (plugin())
        InstrumentInterface::setMidiLearnParameter(index);
}

int MorvoxInterface::hostType() { return plugin() ? InstrumentInterface::hostType() : 0; }

void MorvoxInterface::parameterHook()
{
    if (plugin())
        InstrumentInterface::parameterHook();
}

int MorvoxInterface::queryHook() { return plugin() ? InstrumentInterface::queryHook() : 0; }

void MorvoxInterface::noteHook()
{
    if (plugin())
        InstrumentInterface::noteHook();
}

float MorvoxInterface::getParameterInto(int32_t index, float& value, uint8_t& flag)
{
    if (plugin())
        return InstrumentInterface::getParameterInto(index, value, flag);
    // Going through getParameter() covers both the host fallback and the learn range ids. The
    // caller gets the same number twice, in value and as the result, and a flag that is defined
    // even without a plug-in.
    value = getParameter(index);
    flag = 0;
    return value;
}

ControlManager* MorvoxInterface::getControlManager()
{
    // Fetched on each call and not kept, so callers must expect null each time: either the port or
    // its manager can be absent.
    LearnPort* learn = host_.learn();
    return learn ? learn->controlManager() : nullptr;
}

void MorvoxInterface::postClickToFrame()
{
    // The click goes to a fixed point of the frame, so it does not follow a change of layout;
    // without a frame nothing is posted.
    if (frame_ != nullptr)
        frame_->postMouseClick(CPoint(254, 477), kMButton);
}

// --- The preset tree -------------------------------------------------------------------------

namespace {

// Copies at most kNameBufferSize - 1 bytes and then ends the string, so a longer name is cut and
// an empty one leaves just the terminator. The buffer must have room for kNameBufferSize bytes.
void copyName(char* buffer, const std::string& name)
{
    const std::size_t n = std::min(name.size(), VstInstPresetInterface::kNameBufferSize - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}

} // namespace

void MorvoxInterface::cleared()
{
    // A binding object of another type has no modified mark to clear, so the cast failing simply
    // ends the call.
    if (auto* gui = dynamic_cast<MorvoxGuiInterface*>(getGuiInterface()))
        gui->notifyModificationCleared();
}

int32_t MorvoxInterface::currentBankIndex() const { return plugin() ? plugin()->currentPlace().bank : 0; }
int32_t MorvoxInterface::currentSubBankIndex() const { return plugin() ? plugin()->currentPlace().subBank : 0; }
int32_t MorvoxInterface::currentPresetIndex() const { return plugin() ? plugin()->currentPlace().preset : 0; }
int32_t MorvoxInterface::bankCount() const { return plugin() ? plugin()->bankCount() : 0; }

int32_t MorvoxInterface::subBankCount(int32_t bank) const
{
    // A negative count from the plug-in is raised to 0, so the loops and range checks built on it
    // see an empty bank.
    return plugin() ? std::max(plugin()->subBankCount(bank), 0) : 0;
}

int32_t MorvoxInterface::presetCount(int32_t bank, int32_t subBank) const
{
    return plugin() ? std::max(plugin()->presetCount(bank, subBank), 0) : 0;
}

std::string MorvoxInterface::bankName(int32_t bank) const { return plugin() ? plugin()->bankName(bank) : std::string(); }

std::string MorvoxInterface::subBankName(int32_t bank, int32_t subBank) const
{
    return plugin() ? plugin()->subBankName(bank, subBank) : std::string();
}

std::string MorvoxInterface::presetName(int32_t bank, int32_t subBank, int32_t preset) const
{
    return plugin() ? plugin()->presetName(bank, subBank, preset) : std::string();
}

// All three buffers are written in full form in any case; without a plug-in each receives an empty
// string. Each must hold kNameBufferSize bytes.
void MorvoxInterface::getSaveNames(char* bank, char* subBank, char* preset) const
{
    const PresetNames names = plugin() ? plugin()->saveNames() : PresetNames{};
    copyName(bank, names.bank);
    copyName(subBank, names.subBank);
    copyName(preset, names.preset);
}

void MorvoxInterface::setSaveNames(const std::string& bank, const std::string& subBank, const std::string& preset)
{
    if (plugin())
        plugin()->setSaveNames({bank, subBank, preset});
}

bool MorvoxInterface::isUserBank(int32_t bank) const { return plugin() && plugin()->isUserBank(bank); }
std::optional<int32_t> MorvoxInterface::ownBankOf(int32_t bank, int32_t subBank, int32_t preset) const
{
    // The place asked for may be one listed in "All"; the bank returned is that of the preset
    // behind it, or nothing when there is none.
    const auto place = realPlace(bank, subBank, preset);
    return place ? std::optional<int32_t>(place->bank) : std::nullopt;
}

std::optional<PresetPlace> MorvoxInterface::realPlace(int32_t bank, int32_t subBank, int32_t preset) const
{
    if (!plugin())
        return std::nullopt;
    return plugin()->presetStore().realPlace(bank, subBank, preset);
}

bool MorvoxInterface::isBankLoaded(const std::string& name) const { return plugin() && plugin()->isBankLoaded(name.c_str()); }

bool MorvoxInterface::isSubBankNameUsed(const std::string& name, int32_t bank) const
{
    return plugin() && plugin()->isSubBankNameUsed(name.c_str(), bank);
}

bool MorvoxInterface::isPresetNameUsed(const std::string& name, int32_t bank, int32_t subBank) const
{
    return plugin() && plugin()->isPresetNameUsed(name.c_str(), bank, subBank);
}

void MorvoxInterface::selectPreset(int32_t bank, int32_t subBank, int32_t preset)
{
    if (!plugin())
        return;
    // The mark is cleared after the selection, since the edits it stood for belong to the program
    // that was just left.
    plugin()->selectPreset(bank, subBank, preset);
    cleared();
}

void MorvoxInterface::selectPreviousPreset()
{
    const int32_t p = currentPresetIndex();
    // Index 0 is the first preset and also the answer without a plug-in, so both end here. There
    // is no wrap to the end and no step into the previous sub-bank.
    if (!plugin() || p <= 0)
        return;
    plugin()->selectPresetInSubBank(p - 1);
    cleared();
}

void MorvoxInterface::selectNextPreset()
{
    const int32_t p = currentPresetIndex();
    // The last preset does not wrap: with 8 presets, index 6 moves on to 7, but at 7 the sum 7 + 1
    // reaches the count and the call ends.
    if (!plugin() || p + 1 >= presetCount(currentBankIndex(), currentSubBankIndex()))
        return;
    plugin()->selectPresetInSubBank(p + 1);
    cleared();
}

void MorvoxInterface::saveCurrentPreset()
{
    // The program stays marked as edited when it could not be saved.
    saveAndClear();
}

int32_t MorvoxInterface::saveAndClear()
{
    // Callers read 0 as saved, so a missing plug-in has to answer with something else.
    if (!plugin())
        return 1;
    // A failure left over from an earlier edit would otherwise be reported as the reason for this
    // one.
    takeEditFailure();
    // The name is taken before the save, so a failure report names the preset as it was when the
    // save was asked for.
    const std::string name = plugin()->currentNames().preset;
    const int32_t result = plugin()->saveCurrentPreset();
    savedOrSaid(result, LibraryEdit::Save, name);
    return result;
}

// A save that worked clears the edited mark; one that failed keeps it and says why.
void MorvoxInterface::savedOrSaid(int32_t result, LibraryEdit edit, const std::string& name)
{
    bool renamed = false;
    // Taken on success as well, so that no record stays behind for the next edit. A failed result
    // without a recorded status is reported as kFileOpenFailed.
    const int status = takeEditFailure(&renamed);
    if (result == 0)
        cleared();
    else
        reportEditFailure(edit, status != 0 ? status : kFileOpenFailed, name, true, renamed);
}

void MorvoxInterface::newBank()
{
    // The host's port is asked for only when there is a plug-in. If either is absent the call ends
    // silently, whereas saveAt() reports an absent port as a failed save.
    PresetPort* presets = plugin() ? host_.presets() : nullptr;
    if (!presets)
        return;
    takeEditFailure();
    savedOrSaid(presets->saveAsNewBank(), LibraryEdit::SaveAsNew, {});
}

void MorvoxInterface::newSubBank(int32_t bank)
{
    // The index is turned into a name at once, and the save works with the name alone.
    newSubBankIn(bankName(bank));
}

void MorvoxInterface::newSubBankIn(const std::string& bank)
{
    PresetPort* presets = plugin() ? host_.presets() : nullptr;
    if (!presets)
        return;
    takeEditFailure();
    savedOrSaid(presets->saveAsNewSubBank(bank), LibraryEdit::SaveAsNew, {});
}

void MorvoxInterface::newPreset(int32_t bank, int32_t subBank)
{
    newPresetIn(bankName(bank), subBankName(bank, subBank));
}

void MorvoxInterface::newPresetIn(const std::string& bank, const std::string& subBank)
{
    PresetPort* presets = plugin() ? host_.presets() : nullptr;
    if (!presets)
        return;
    takeEditFailure();
    savedOrSaid(presets->saveAsNewPreset(bank, subBank), LibraryEdit::SaveAsNew, {});
}

// An index at or past the end of its level asks for a new entry there. In a bank with 3 sub-banks,
// subBank 3 passes on the bank name alone and so creates a sub-bank. The levels are tested from
// the outside in, because the count of an inner level is meaningful only for an existing outer
// one.
void MorvoxInterface::saveAtPosition(int32_t bank, int32_t subBank, int32_t preset)
{
    if (bank >= bankCount())
        saveAt({});
    else if (subBank >= subBankCount(bank))
        saveAt({bankName(bank), {}, {}});
    else if (preset >= presetCount(bank, subBank))
        saveAt({bankName(bank), subBankName(bank, subBank), {}});
    else
        saveAt(namesAt({bank, subBank, preset}));
}

void MorvoxInterface::saveAt(const PresetNames& names)
{
    if (plugin() == nullptr)
        return;
    // A new entry is created by a save into it, with the program in it.
    PresetPort* presets = host_.presets();
    takeEditFailure();
    // The first empty name, read from bank to preset, decides what is created, and names after it
    // are ignored. With all three given, the existing preset is overwritten and the report carries
    // its name. A missing port counts as result 1, so the user hears of it.
    if (names.bank.empty())
        savedOrSaid(presets ? presets->saveAsNewBank() : 1, LibraryEdit::SaveAsNew, {});
    else if (names.subBank.empty())
        savedOrSaid(presets ? presets->saveAsNewSubBank(names.bank) : 1, LibraryEdit::SaveAsNew, {});
    else if (names.preset.empty())
        savedOrSaid(presets ? presets->saveAsNewPreset(names.bank, names.subBank) : 1, LibraryEdit::SaveAsNew, {});
    else
        savedOrSaid(presets ? presets->saveOverPreset(names) : 1, LibraryEdit::Save, names.preset);
}

// A deletion that went through clears the edited mark as every library edit does; one that did
// not keeps it and says why (a busy library was said in the library's own box).
void MorvoxInterface::deletedOrSaid(bool removed, const std::string& name)
{
    // The record is taken even when the removal worked, so it cannot be blamed on the next edit.
    const int status = takeEditFailure();
    if (removed)
        cleared();
    else if (status != 0)
        reportEditFailure(LibraryEdit::Delete, status, name);
}

bool MorvoxInterface::mayDeleteBank(int32_t bank) const
{
    // At least two user banks must exist, so that one remains after the deletion.
    return plugin() && isUserBank(bank) && plugin()->userBankCount() >= 2;
}

void MorvoxInterface::deleteBank(int32_t bank)
{
    if (!mayDeleteBank(bank))
        return;
    // The name has to be copied before the removal, since afterwards the index may belong to
    // another bank.
    const std::string name = bankName(bank);
    takeEditFailure();
    deletedOrSaid(plugin()->removeBank(bank), name);
}

void MorvoxInterface::deleteSubBank(int32_t bank, int32_t subBank)
{
    // Like the last user bank, the only sub-bank of a bank cannot be deleted; with two present,
    // one may go.
    if (!plugin() || !isUserBank(bank) || subBankCount(bank) < 2)
        return;
    const std::string name = subBankName(bank, subBank);
    takeEditFailure();
    deletedOrSaid(plugin()->removeSubBank(bank, subBank), name);
}

void MorvoxInterface::deleteBankByNames(const PresetNames& names)
{
    // Only the bank name is looked up, so a stale sub-bank or preset name does not hinder the
    // deletion. A missing plug-in also gives no place here and is reported as a vanished entry.
    const auto place = placeOfNames({names.bank, {}, {}});
    if (!place) {
        reportEditFailure(LibraryEdit::Delete, kEntryGone, names.bank);
        return;
    }
    if (!mayDeleteBank(place->bank))
        return;
    takeEditFailure();
    // The place found above serves only the checks; the removal gets the names, because indices
    // may have shifted by the time it runs.
    deletedOrSaid(plugin()->removeBankByNames(names), names.bank);
}

void MorvoxInterface::deleteSubBankByNames(const PresetNames& names)
{
    // The preset name is left out of the search, since only the bank and the sub-bank must still
    // exist.
    const auto place = placeOfNames({names.bank, names.subBank, {}});
    if (!place) {
        reportEditFailure(LibraryEdit::Delete, kEntryGone, names.subBank);
        return;
    }
    if (!isUserBank(place->bank) || subBankCount(place->bank) < 2)
        return;
    takeEditFailure();
    deletedOrSaid(plugin()->removeSubBankByNames(names), names.subBank);
}

void MorvoxInterface::deletePreset(int32_t bank, int32_t subBank, int32_t preset)
{
    // A sub-bank keeps at least one preset: with a count of 1 the call ends without a message.
    if (!plugin() || !isUserBank(bank) || presetCount(bank, subBank) < 2)
        return;
    const std::string name = presetName(bank, subBank, preset);
    takeEditFailure();
    deletedOrSaid(plugin()->removePreset(bank, subBank, preset), name);
}

// Resolves names level by level and stops at the first empty one, leaving the deeper indices at 0.
// If "A" is the third bank, {"A", "", ""} gives {2, 0, 0}. A name that is given but not found
// yields nothing, never a partial place.
std::optional<PresetPlace> MorvoxInterface::placeOfNames(const PresetNames& names) const
{
    if (!plugin() || names.bank.empty())
        return std::nullopt;
    // Compares names exactly and returns the first match, so of two entries with equal names the
    // later one cannot be reached by name. The result -1 means not found.
    auto first = [](int32_t count, const std::string& wanted, auto nameAt) {
        for (int32_t i = 0; i < count; ++i)
            if (nameAt(i) == wanted)
                return i;
        return int32_t(-1);
    };
    PresetPlace place{first(bankCount(), names.bank, [&](int32_t b) { return bankName(b); }), 0, 0};
    if (place.bank < 0)
        return std::nullopt;
    if (names.subBank.empty())
        return place;
    place.subBank = first(subBankCount(place.bank), names.subBank, [&](int32_t s) { return subBankName(place.bank, s); });
    if (place.subBank < 0)
        return std::nullopt;
    if (names.preset.empty())
        return place;
    place.preset = first(presetCount(place.bank, place.subBank), names.preset,
                         [&](int32_t p) { return presetName(place.bank, place.subBank, p); });
    return place.preset < 0 ? std::nullopt : std::optional<PresetPlace>(place);
}

PresetNames MorvoxInterface::namesAt(const PresetPlace& place) const
{
    return {bankName(place.bank), subBankName(place.bank, place.subBank), presetName(place.bank, place.subBank, place.preset)};
}

// Gives the names of the preset behind a listed one. For an entry of "All" they can differ from
// the names shown; with no real place they are all empty.
PresetNames MorvoxInterface::ownNamesAt(const PresetPlace& place) const
{
    if (!plugin())
        return {};
    const auto real = plugin()->presetStore().realPlace(place.bank, place.subBank, place.preset);
    return real ? namesAt(*real) : PresetNames{};
}

// Finds an entry again after the library may have changed. The remembered place is tried first,
// then a search by names; names are those shown at the entry and own those of the preset behind
// it.
std::optional<PresetPlace> MorvoxInterface::placeOfEntry(const PresetPlace& place, const PresetNames& names,
                                                         const PresetNames& own) const
{
    if (!plugin() || names.preset.empty())
        return std::nullopt;
    // Both sets of names must agree, because the shown names alone do not tell which real preset
    // an entry stands for.
    auto holds = [&](const PresetPlace& at) { return namesAt(at) == names && ownNamesAt(at) == own; };
    if (holds(place))
        return place;
    // Moved: a preset of a real bank is the one of its names there; one listed in "All" is the
    // entry of the aggregate's sub-bank that lists its own preset, found again by its names.
    if (own == names)
        return placeOfNames(names);
    // Both are needed for the search: the real place of the preset, and the sub-bank of the
    // aggregate in which to look for it.
    const auto real = placeOfNames(own);
    const auto subBank = placeOfNames({names.bank, names.subBank, {}});
    if (!real || !subBank)
        return std::nullopt;
    // Walks through the sub-bank until an entry has the wanted name and also leads to the same
    // real preset. If real is {1, 0, 4}, an entry of equal name that leads to {1, 0, 5} is passed
    // over.
    PresetPlace at = *subBank;
    for (at.preset = 0; at.preset < presetCount(at.bank, at.subBank); ++at.preset)
        if (presetName(at.bank, at.subBank, at.preset) == names.preset
            && plugin()->presetStore().realPlace(at.bank, at.subBank, at.preset) == real)
            return at;
    return std::nullopt;
}

void MorvoxInterface::deletePresetByNames(const PresetNames& names)
{
    if (!plugin())
        return;
    const auto place = placeOfNames(names);
    if (!place) {
        // Another host removed or renamed it since the menu was built.
        reportEditFailure(LibraryEdit::Delete, kEntryGone, names.preset);
        return;
    }
    // The checks use the place just found: a bank that is not the user's, or a sub-bank with a
    // single preset, is left alone without a message.
    if (!isUserBank(place->bank) || presetCount(place->bank, place->subBank) < 2)
        return;
    // Found again inside the removal's own edit, whatever moved it since; gone by then, it is
    // not deleted, and said.
    takeEditFailure();
    deletedOrSaid(plugin()->removePresetByNames(names), names.preset);
}

void MorvoxInterface::importBank()
{
    VstInstInterface* p = plugin();
    if (p == nullptr)
        return;
    const PresetFolderConfig& config = *p->folderConfig();
    std::unique_ptr<CCPFileIO> file = createFileIO(config);
    // A cancelled chooser is no failure; a chosen file that does not open is.
    if (const int opened = file->importFile(nullptr, config.bankExtension.c_str(), nullptr); opened != kFileOk) {
        if (opened != kFileFailed)
            reportEditFailure(LibraryEdit::Import, opened, {});
        return;
    }
    VstInstPresetInterface& presets = *p;
    const int status = presets.importBank(file.get());
    // Closed before the status is looked at, so that success and failure both leave the file
    // closed.
    file->close();
    if (status == 0) {
        cleared();
        return;
    }
    // A file that does not read as a bank has had the import's own answer (the box for a second
    // chunk that is no bank, none for the rest): the log line says which.
    reportEditFailure(LibraryEdit::Import, status, {}, !isBankFileReadFailure(status));
}

void MorvoxInterface::exportAt(EditorHost::ExportLevel level, const std::string& proposedName)
{
    VstInstInterface* p = plugin();
    if (p == nullptr)
        return;
    // "All" is no bank of the library: refused before a file is asked for.
    if (currentBankIndex() + 1 >= bankCount()) { // the count includes "All", the last bank
        // With a bank count of 4, indices 0 to 2 may be exported; at 3 the sum 3 + 1 reaches the
        // count and the request ends here.
        reportEditFailure(LibraryEdit::Export, kExportOfAllRefused, {});
        return;
    }
    const PresetFolderConfig& config = *p->folderConfig();
    std::unique_ptr<CCPFileIO> file = createFileIO(config);
    if (const int opened = file->exportFile(proposedName.c_str(), config.bankExtension.c_str()); opened != kFileOk) {
        // As with the import, kFileFailed stands for a cancelled chooser and stays unreported.
        if (opened != kFileFailed)
            reportEditFailure(LibraryEdit::Export, opened, {});
        return;
    }
    VstInstPresetInterface& presets = *p;
    // Cleared only now, after the chooser, so that what is read after a failed export stems from
    // the export itself.
    takeEditFailure();
    // Starts as a failure, so a level that no case handles discards the file instead of passing
    // for a finished export.
    int exported = 1;
    switch (level) {
    case EditorHost::ExportLevel::Bank: exported = presets.exportBank(file.get()); break;
    case EditorHost::ExportLevel::SubBank: exported = presets.exportSubBank(file.get()); break;
    case EditorHost::ExportLevel::Preset: exported = presets.exportPreset(file.get()); break;
    }
    // The chosen file is replaced only by a whole export; otherwise it stays as it was.
    if (exported != 0) {
        file->discard();
        // An export that fails without leaving a record is reported as a write error.
        const int status = takeEditFailure();
        reportEditFailure(LibraryEdit::Export, status != 0 ? status : kBankFileWriteError, {});
        return;
    }
    // Closing can still fail after the export itself succeeded, so its result decides whether the
    // user is told of a failure.
    if (const int closed = file->close(); closed != kFileOk)
        reportEditFailure(LibraryEdit::Export, closed, {});
}

void MorvoxInterface::exportBank() { exportAt(EditorHost::ExportLevel::Bank, bankName(currentBankIndex())); }

void MorvoxInterface::exportSubBank()
{
    exportAt(EditorHost::ExportLevel::SubBank, subBankName(currentBankIndex(), currentSubBankIndex()));
}

void MorvoxInterface::exportPreset()
{
    exportAt(EditorHost::ExportLevel::Preset, presetName(currentBankIndex(), currentSubBankIndex(), currentPresetIndex()));
}

void MorvoxInterface::addPresetTreeListener(PresetTreeListener* listener)
{
    // Without a store the listener is simply not registered, and no later attempt is made; the
    // removal below tolerates the same case.
    if (PresetBankStore* store = PresetBankStore::instance())
        store->addListener(listener);
}

void MorvoxInterface::removePresetTreeListener(PresetTreeListener* listener)
{
    if (PresetBankStore* store = PresetBankStore::instance())
        store->removeListener(listener);
}

bool MorvoxInterface::takeMidiActivity() { return host_.takeMidiActivity() != 0; }

// --- Tracking curves ------------------------------------------------------------------------------

namespace {
// Valid curves run from 0 to kCurveCount - 1. The functions below test this before they hand an
// index to the port.
bool isCurve(int32_t curve) { return curve >= 0 && curve < MorvoxInterface::kCurveCount; }
} // namespace

int32_t MorvoxInterface::curvePointCount() const { return TrackingCurvePort::kPoints; }

std::vector<float> MorvoxInterface::getCurveData(int32_t curve)
{
    // The vector gets its full length first, because the port writes through a bare pointer. With
    // no port or a bad index the caller still receives a complete curve, made of zeros.
    std::vector<float> values(size_t(curvePointCount()), 0.0f);
    if (TrackingCurvePort* curves = host_.trackingCurves(); curves && isCurve(curve))
        curves->copyTrackingCurve(curve, values.data());
    return values;
}

void MorvoxInterface::setCurveData(int32_t curve, const std::vector<float>& values)
{
    // The port is given a pointer without a length, so a vector of any other size is dropped
    // whole, not cut or padded.
    if (TrackingCurvePort* curves = host_.trackingCurves();
        curves && isCurve(curve) && values.size() == size_t(curvePointCount()))
        curves->setTrackingCurve(curve, values.data());
}

bool MorvoxInterface::isTrackingActive(int32_t curve)
{
    TrackingCurvePort* curves = host_.trackingCurves();
    return curves && isCurve(curve) && curves->isTrackingActive(curve);
}

float MorvoxInterface::trackingPosition(int32_t curve)
{
    TrackingCurvePort* curves = host_.trackingCurves();
    // The position 0 is also the answer for a missing port or a bad index; isTrackingActive()
    // returns false in those cases, which tells them from a live curve at 0.
    return curves && isCurve(curve) ? curves->trackingPosition(curve) : 0.0f;
}

} // namespace morvox
