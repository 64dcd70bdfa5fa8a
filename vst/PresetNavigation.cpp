// The instrument's place in the preset library: the selectors, loading the preset found there,
// saving the current program back, and the program changes that MIDI asks for.
//
// Every load applies the preset's ready record (ReadyPrograms), read before anyone asked for it,
// so a preset that cannot be read changes nothing and a load reads no file. The selectors the
// editor and the sound map use hold the process lock (silence) while they load, and their program
// reaches the engine as one group at one block boundary; a MIDI program change loads on the audio
// thread, in the block that carries it, before that block's notes.
#include <algorithm>
#include <cstring>

#include "CMorvox.h"
#include "EditFailures.h"
#include "ParametresFile.h"

namespace morvox {

namespace {

// An index at or above the count becomes 0, then a negative one becomes count - 1.
int32_t wrapIndex(int32_t index, int32_t count)
{
    if (index >= count)
        index = 0;
    if (index < 0)
        index = count - 1;
    return std::max(index, 0);
}

// A place within the counts of a library (the store, or the ready library), each level wrapped.
struct CountedPlace {
    PresetPlace place;
    int32_t banks = 0, subBanks = 0, presets = 0;
};
template <class Library>
CountedPlace wrapPlace(PresetPlace place, const Library& library)
{
    CountedPlace c;
    c.banks = library.bankCountWithAll();
    place.bank = wrapIndex(place.bank, c.banks);
    c.subBanks = library.subBankCount(place.bank);
    place.subBank = wrapIndex(place.subBank, c.subBanks);
    c.presets = std::max(library.presetCount(place.bank, place.subBank), 0);
    place.preset = wrapIndex(place.preset, c.presets);
    c.place = place;
    return c;
}

// How many levels of the names, from the bank down, the library holds ("All" included).
int heldLevels(const PresetBankStore& store, const PresetNames& names)
{
    const auto lock = store.readLock();
    const PresetBank* bank = nullptr;
    for (int b = 0; !bank && store.bankAt(b) != nullptr; ++b)
        if (store.bankAt(b)->name() == names.bank)
            bank = store.bankAt(b);
    const int subBank = bank ? bank->findSubBank(names.subBank) : -1;
    if (subBank == -1)
        return bank ? 1 : 0;
    return bank->subBankAt(subBank)->findPreset(names.preset) == -1 ? 2 : 3;
}

// The stored position of an index; 0 when there is nothing to count.
float position(int32_t index, int32_t count)
{
    return count > 0 ? static_cast<float>(index) / static_cast<float>(count) : 0.0f;
}

} // namespace

void CMorvox::storeSelector(int32_t id, int32_t index, int32_t count)
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    if (float* slot = paramSlot(model_.currentProgram(), id))
        *slot = position(index, count);
}

void CMorvox::storeSelectors()
{
    const PresetPlace place = currentPlace();
    storeSelector(ParamFichierMenu, place.bank, storedBankCount());
    storeSelector(ParamBanqueMenu, place.subBank, storedSubBankCount());
    storeSelector(ParamInstrumentMenu, place.preset, storedPresetCount());
}

bool CMorvox::libraryCounts(int32_t bank, int32_t subBank, int32_t& banks, int32_t& subBanks, int32_t& presets)
{
    if (ready_) {
        const ReadyPrograms::Reader image(*ready_);
        if (const ReadyLibrary* library = image.library()) {
            banks = library->bankCountWithAll();
            subBanks = library->subBankCount(bank);
            presets = library->presetCount(bank, subBank);
            return true;
        }
    }
    // Not read yet: the store's counts.
    return presetStore().tryCounts(bank, subBank, banks, subBanks, presets);
}

int32_t CMorvox::bankCount()
{
    int32_t banks = 0, subBanks = 0, presets = 0;
    return libraryCounts(0, 0, banks, subBanks, presets) ? banks : storedBankCount();
}

int32_t CMorvox::subBankCount(int32_t bank)
{
    int32_t banks = 0, subBanks = 0, presets = 0;
    if (libraryCounts(bank, 0, banks, subBanks, presets))
        return subBanks;
    return bank == currentPlace().bank ? storedSubBankCount() : 0;
}

int32_t CMorvox::presetCount(int32_t bank, int32_t subBank)
{
    int32_t banks = 0, subBanks = 0, presets = 0;
    if (libraryCounts(bank, subBank, banks, subBanks, presets))
        return std::max(presets, 0);
    const PresetPlace place = currentPlace();
    return bank == place.bank && subBank == place.subBank ? storedPresetCount() : 0;
}

void CMorvox::refindPlaceByNames()
{
    const PresetNames names = currentNames();
    PresetBankStore& store = presetStore();
    const PresetPlace before = currentPlace();
    findBank(names.bank);
    findSubBank(names.subBank);
    findPreset(names.preset);
    const PresetPlace place = currentPlace();
    const bool found = store.bankName(place.bank) == names.bank && store.subBankName(place.bank, place.subBank) == names.subBank
                    && store.presetName(place.bank, place.subBank, place.preset) == names.preset;
    if (found && !(place == before))
        storeSelectors();
    seenLevels_.store(heldLevels(store, names), std::memory_order_relaxed);
}

// --- Selectors ----
// Each stores the positions of all three levels of the place it leaves: the load re-applies them,
// and a stale position of a lower level would move the place away from what was selected.--------------------------------------------------------------------------

int32_t CMorvox::selectPreset(int32_t bank, int32_t subBank, int32_t preset)
{
    ProcessLockGuard guard(*processLock());
    PresetPlace place;
    const int32_t banks = storedBankCount();
    place.bank = wrapIndex(bank, banks);
    const int32_t subBanks = VstInstPresetInterface::subBankCount(place.bank);
    place.subBank = wrapIndex(subBank, subBanks);
    const int32_t presets = std::max(VstInstPresetInterface::presetCount(place.bank, place.subBank), 0);
    place.preset = wrapIndex(preset, presets);
    storeCounts(banks, subBanks, presets);
    storePlace(place);
    storeSelectors();
    loadCurrentPreset();
    return presetLoaded();
}

int32_t CMorvox::selectPresetInSubBank(int32_t preset)
{
    ProcessLockGuard guard(*processLock());
    PresetPlace place = currentPlace();
    place.preset = wrapIndex(preset, storedPresetCount());
    storePlace(place);
    storeSelectors();
    loadCurrentPreset();
    return presetLoaded();
}

int32_t CMorvox::selectSubBank(int32_t subBank)
{
    ProcessLockGuard guard(*processLock());
    PresetPlace place = currentPlace();
    place.subBank = wrapIndex(subBank, storedSubBankCount());
    const int32_t presets = std::max(VstInstPresetInterface::presetCount(place.bank, place.subBank), 0);
    storeCounts(storedBankCount(), storedSubBankCount(), presets);
    if (place.preset >= presets)
        place.preset = 0;
    storePlace(place);
    storeSelectors();
    return loadCurrentPreset();
}

int32_t CMorvox::selectBank(int32_t bank)
{
    ProcessLockGuard guard(*processLock());
    PresetPlace place = currentPlace();
    const int32_t banks = storedBankCount();
    place.bank = wrapIndex(bank, banks);
    const int32_t subBanks = VstInstPresetInterface::subBankCount(place.bank);
    if (place.subBank >= subBanks)
        place.subBank = 0;
    const int32_t presets = std::max(VstInstPresetInterface::presetCount(place.bank, place.subBank), 0);
    if (place.preset >= presets)
        place.preset = 0;
    storeCounts(banks, subBanks, presets);
    storePlace(place);
    storeSelectors();
    return loadCurrentPreset();
}

// --- Loading --------------------------------------------------------------------------------

int32_t CMorvox::loadCurrentPreset()
{
    PresetBankStore& store = presetStore();
    const CountedPlace at = wrapPlace(currentPlace(), store);
    storeCounts(at.banks, at.subBanks, at.presets);
    storePlace(at.place);
    const PresetPlace& place = at.place;
    const auto program = ready_->program(place.bank, place.subBank, place.preset);
    if (!program || !program->readable)
        return 1;
    const PresetNames names{store.bankName(place.bank), store.subBankName(place.bank, place.subBank),
                            store.presetName(place.bank, place.subBank, place.preset)};
    ModelScope model(*this, ModelScope::Mode::Wait);
    installProgram(*program, names.bank, names.subBank, names.preset);
    return 0;
}

// [audio thread] with the model held, in direct mode, and the ready library held by the program
// change that moved the place.
void CMorvox::requestPresetLoad()
{
    const ReadyPrograms::Reader image(*ready_);
    const ReadyLibrary* library = image.library();
    if (!library)
        return;
    const CountedPlace at = wrapPlace(currentPlace(), *library);
    storeCounts(at.banks, at.subBanks, at.presets);
    storePlace(at.place);
    const PresetPlace& place = at.place;
    const ReadyLibrary::Preset* preset = library->presetAt(place.bank, place.subBank, place.preset);
    if (!preset || !preset->program->readable)
        return;
    installProgram(*preset->program, library->bankAt(place.bank)->name,
                   library->subBankAt(place.bank, place.subBank)->name, preset->name);
}

void CMorvox::installProgram(const ReadyProgram& program, std::string_view bank, std::string_view subBank,
                             std::string_view preset)
{
    target_.requestAllNotesOff();
    foldPostedWrites(); // what the preset does not set, they do
    ProgramRecord& record = model_.currentProgram();
    program.loadInto(record);
    setLoadedNames(bank, subBank, preset);
    seenLevels_.store(3, std::memory_order_relaxed);
    morvox::buildPresetPath(record, bank, subBank, preset);
    // Off the audio thread, the whole program reaches the engine between two blocks.
    model_.setProgramLoading(true);
    applyProgramLocked();
    model_.setProgramLoading(false);
    const PresetPlace place = currentPlace();
    loadedBank_.store(place.bank, std::memory_order_relaxed);
    loadedSubBank_.store(place.subBank, std::memory_order_relaxed);
    loadedPreset_.store(place.preset, std::memory_order_relaxed);
    notices_.updateDisplay = true; // told once the model is free
}

// --- Saving ---------------------------------------------------------------------------------

int32_t CMorvox::saveCurrentPreset()
{
    // Names a caller set for this save alone (a typed name) go back with the rest when it changes
    // nothing: at rest the save names are the current ones.
    Selection start = selection();
    start.save = start.current;
    return saveFrom(start);
}

// A save that was refused, or failed before it changed the library, leaves the place, the names
// and the save-as-new request as they were before the save was asked for.
int32_t CMorvox::saveFrom(const Selection& start)
{
    SaveTarget target;
    const int32_t result = saveTo(target);
    newBankFlag_ = newSubBankFlag_ = newPresetFlag_ = false;
    namedLevels_ = 0;
    if (result == 0)
        seenLevels_.store(3, std::memory_order_relaxed);
    if (result != 0 && !target.created && !target.renamed)
        restoreSelection(start);
    return result;
}

int32_t CMorvox::saveTo(SaveTarget& target)
{
    std::uint64_t written = 0; // the serial of the preset whose file the save wrote
    ProgramRecord record;
    {
        ModelScope model(*this, ModelScope::Mode::Wait);
        record = model_.currentProgram();
    }
    {
        // One edit from finding the place to writing its file: no other instance, thread or
        // process moves or renames the preset in between. A library that another process changed
        // is read again first, and the place is found again by its names either way, as another
        // instance's edit may have moved it since this instance last looked.
        PresetBankStore::EditScope edit(presetStore());
        if (!edit.held()) {
            noteEditFailure(kStoreLibraryBusy); // said once, in the scope's own box
            return kStoreLibraryBusy;
        }
        findCurrentPlace();
        // A preset the save creates appears with this sound in it, never empty.
        const ParametersWriter writer = [&record](CCPFileIO& file, const NewPresetNames& names) {
            return writeParametres(file, record, PresetFileHeader { names.bank, names.subBank, names.preset }, {});
        };
        if (const int resolved = resolveSavePlace(target, writer); resolved != kStoreOk) {
            noteEditFailure(resolved, target.renamed);
            return 1;
        }
        // A preset the save created holds this sound already, whole, and the other processes were
        // told of it: writing it again could only fail (on a disk that took the new entry and no
        // more) and call a saved preset lost. Over a preset, they read its sound again.
        if (!target.created) {
            presetStore().markOtherInstancesModified();
            if (writeProgramAt(target, record) != 0) {
                if (target.renamed)
                    noteEditFailure(takeEditFailure(), true);
                return 1;
            }
        }
        written = ready_->serialAt(target.place.bank, target.place.subBank, target.place.preset);
    }
    // Read again once the library is free (the reader waits for it).
    ready_->presetWritten(written);
    storeSelectors();
    {
        ModelScope model(*this, ModelScope::Mode::Wait);
        buildPresetPath();
    }
    presetStore().rebuildAllBank();
    return 0;
}

// Finds or creates the bank, sub-bank and preset the save goes to and gives them the current
// names. Stops at the first edit the library refuses (its code), before anything is written.
int CMorvox::resolveSavePlace(SaveTarget& out, const ParametersWriter& writer)
{
    PresetBankStore& store = presetStore();
    const bool newBank = std::exchange(newBankFlag_, false);
    const bool newSubBank = std::exchange(newSubBankFlag_, false);
    const bool newPreset = std::exchange(newPresetFlag_, false);

    // Saving through "All" writes the preset's own folder.
    out = {};
    {
        // Only a place that still holds the current preset leads to its origin.
        const PresetPlace place = currentPlace();
        const PresetNames names = currentNames();
        if (place.bank == store.bankCount() && store.subBankName(place.bank, place.subBank) == names.subBank &&
            store.presetName(place.bank, place.subBank, place.preset) == names.preset)
            if (const auto real = store.realPlace(place.bank, place.subBank, place.preset)) {
                out.throughAll = true;
                out.origin = *real;
            }
    }
    auto target = [&] { return out.throughAll ? out.origin : currentPlace(); };
    auto setIndex = [&](int level, int32_t value) {
        PresetPlace place = currentPlace();
        (level == 0 ? place.bank : level == 1 ? place.subBank : place.preset) = value;
        storePlace(place);
    };
    PresetNames current = currentNames();
    PresetNames& save = out.names;
    save = saveNames();
    auto added = [&](int r) {
        out.created = out.created || r == kStoreOk;
        return r;
    };
    // A rename finds its entry by the names it had; one that another process removed or renamed
    // away meanwhile is not made again under its old name. Names this library never held (a
    // project from another library) are made, as any save makes what it lacks. An entry the user
    // named for this save is found or the save refused.
    const bool renaming = save.bank != current.bank || (!newBank && save.subBank != current.subBank)
                       || (!newBank && !newSubBank && !newPreset && save.preset != current.preset);
    const int named = std::exchange(namedLevels_, 0);
    const int seen = seenLevels_.load(std::memory_order_relaxed);
    auto gone = [&](int level) { return level < named || (renaming && level < seen); };

    if (!newBank) {
        setIndex(0, -1);
        findBank(current.bank);
        if (currentPlace().bank == -1 && gone(0))
            return kStoreEntryGone;
        if (currentPlace().bank == -1) {
            if (const int r = added(store.addBank(current.bank, current.subBank, current.preset, writer)); r != kStoreOk)
                return r;
            findBank(current.bank);
            save = current;
        }
        if (!newSubBank) {
            setIndex(1, -1);
            findSubBank(current.subBank);
            if (currentPlace().subBank == -1 && gone(1))
                return kStoreEntryGone;
            if (currentPlace().subBank == -1) {
                if (const int r = added(store.addSubBank(current.subBank, current.preset, target().bank, writer));
                    r != kStoreOk)
                    return r;
                findSubBank(current.subBank);
                save = current;
            }
            if (!newPreset) {
                setIndex(2, -1);
                findPreset(current.preset);
                if (currentPlace().preset == -1 && gone(2))
                    return kStoreEntryGone;
                if (currentPlace().preset == -1) {
                    if (const int r = added(store.addPreset(current.preset, target().bank, target().subBank, writer));
                        r != kStoreOk)
                        return r;
                    findPreset(current.preset);
                    save = current;
                }
                current = save;
            }
        }
    }
    if (const int r = createNewEntries(out, current, newBank, newSubBank, newPreset, writer); r != kStoreOk)
        return r;
    // Each level is renamed only when its name changes: a new entry has its name already. When a
    // rename is refused, the names are those the library holds after the renames that went through.
    PresetNames held = currentNames();
    setCurrentNames(current);
    auto refused = [&](int r) {
        setCurrentNames(held);
        setSaveNames(held);
        return r;
    };
    if (!out.throughAll) {
        if (store.bankName(currentPlace().bank) != current.bank) {
            if (const int r = store.renameBank(current.bank, currentPlace().bank); r != kStoreOk)
                return refused(r);
            out.renamed = true;
        }
        held.bank = save.bank = current.bank;
        findBank(current.bank);
    }
    if (store.subBankName(target().bank, target().subBank) != current.subBank) {
        if (const int r = store.renameSubBank(current.subBank, target().bank, target().subBank); r != kStoreOk)
            return refused(r);
        out.renamed = true;
    }
    held.subBank = save.subBank = current.subBank;
    findSubBank(current.subBank);
    if (store.presetName(target().bank, target().subBank, target().preset) != current.preset) {
        if (const int r = store.renamePreset(current.preset, target().bank, target().subBank, target().preset);
            r != kStoreOk)
            return refused(r);
        out.renamed = true;
    }
    save.preset = current.preset;
    findPreset(current.preset);
    setSaveNames(save);
    out.place = target();
    return kStoreOk;
}

// The entries "save as new" asked for, under default names, which become the current names.
int CMorvox::createNewEntries(SaveTarget& out, PresetNames& current, bool newBank, bool newSubBank, bool newPreset,
                              const ParametersWriter& writer)
{
    PresetBankStore& store = presetStore();
    PresetNames& save = out.names;
    auto target = [&] { return out.throughAll ? out.origin : currentPlace(); };
    if (newBank) {
        save = {};
        if (const int r = store.addBank(save.bank, save.subBank, save.preset, writer); r != kStoreOk)
            return r;
        out.created = true;
        current = save;
        findBank(current.bank);
        findSubBank(current.subBank);
        findPreset(current.preset);
        out.throughAll = false;
    }
    if (newSubBank) {
        save.subBank.clear();
        save.preset.clear();
        if (const int r = store.addSubBank(save.subBank, save.preset, target().bank, writer); r != kStoreOk)
            return r;
        out.created = true;
        current.subBank = save.subBank;
        current.preset = save.preset;
        findSubBank(current.subBank);
        findPreset(current.preset);
    }
    if (newPreset) {
        save.preset.clear();
        if (const int r = store.addPreset(save.preset, target().bank, target().subBank, writer); r != kStoreOk)
            return r;
        out.created = true;
        current.preset = save.preset;
        findPreset(current.preset);
    }
    return kStoreOk;
}

int32_t CMorvox::writeProgramAt(const SaveTarget& target, const ProgramRecord& record)
{
    PresetBankStore& store = presetStore();
    const PresetPlace& where = target.place;
    // The attribute lines of the file being replaced go into the new one.
    const auto replaced = ready_->program(where.bank, where.subBank, where.preset);
    auto file = store.openParametersForWrite(where.bank, where.subBank, where.preset);
    if (!file) {
        noteEditFailure(kFileOpenFailed);
        return 1;
    }
    const PresetNames& save = target.names;
    const PresetFileHeader header{target.throughAll ? store.bankName(target.origin.bank) : save.bank, save.subBank,
                                  save.preset};
    const int written =
        writeParametres(*file, record, header, replaced ? replaced->attributes : std::vector<PresetAttribute>{});
    // The old file stays whole unless every byte of the new one reached the disk.
    const int closed = file->close();
    if (written != kFileOk || closed != kFileOk) {
        noteEditFailure(written != kFileOk ? written : closed);
        return 1;
    }
    return 0;
}

int32_t CMorvox::saveAsNewBank()
{
    const Selection start = selection();
    newBankFlag_ = true;
    const int32_t result = saveFrom(start);
    // Where the place is now: the new bank's, or back where it was.
    storeSelector(ParamFichierMenu, currentPlace().bank, storedBankCount());
    return result;
}

int32_t CMorvox::saveAsNewSubBank(int32_t bank)
{
    return saveAsNewSubBankIn(presetStore().bankName(bank));
}

int32_t CMorvox::saveAsNewSubBankIn(const std::string& bank)
{
    const Selection start = selection();
    newSubBankFlag_ = true;
    namedLevels_ = 1;
    findBank(bank);
    storeCounts(presetStore().bankCountWithAll(), storedSubBankCount(), storedPresetCount());
    PresetNames current = currentNames(), save = saveNames();
    current.bank = save.bank = bank;
    setCurrentNames(current);
    setSaveNames(save);
    const int32_t result = saveFrom(start);
    storeSelector(ParamBanqueMenu, currentPlace().subBank, storedSubBankCount());
    return result;
}

int32_t CMorvox::saveAsNewPreset(int32_t bank, int32_t subBank)
{
    return saveAsNewPresetIn(presetStore().bankName(bank), presetStore().subBankName(bank, subBank));
}

int32_t CMorvox::saveAsNewPresetIn(const std::string& bank, const std::string& subBank)
{
    const Selection start = selection();
    newPresetFlag_ = true;
    namedLevels_ = 2;
    findBank(bank);
    findSubBank(subBank);
    storeCounts(presetStore().bankCountWithAll(), presetStore().subBankCount(currentPlace().bank), storedPresetCount());
    PresetNames current = currentNames(), save = saveNames();
    current.bank = save.bank = bank;
    current.subBank = save.subBank = subBank;
    setCurrentNames(current);
    setSaveNames(save);
    const int32_t result = saveFrom(start);
    storeSelectors();
    return result;
}

// The program being edited goes over the preset: selecting it first would load it and store the
// old sound back. When the save does not go through, the next one goes where it would have gone.
int32_t CMorvox::saveOverPreset(const PresetNames& names)
{
    const Selection start = selection();
    findBank(names.bank);
    findSubBank(names.subBank);
    findPreset(names.preset);
    setCurrentNames(names);
    setSaveNames(names);
    namedLevels_ = 3;
    const int32_t saved = saveCurrentPreset();
    if (saved != 0)
        restoreSelection(start);
    return saved;
}

void CMorvox::buildPresetPath()
{
    const PresetNames names = saveNames();
    morvox::buildPresetPath(model_.currentProgram(), names.bank, names.subBank, names.preset);
}

// --- The key table, for the old MIDI template -----------------------------------------------

int32_t CMorvox::exportParameter(int32_t id, char (&key)[32], float& value, char (&source)[32])
{
    ModelScope model(*this, ModelScope::Mode::Wait);
    return morvox::exportParameter(model_.currentProgram(), id, key, value, source);
}

int32_t CMorvox::keyToParam(const char* key, int32_t& id)
{
    id = -1;
    return key ? keyClass(key, id) : -1;
}

void CMorvox::setKeyValue(const char* key, float value)
{
    if (!key)
        return;
    ModelScope model(*this, ModelScope::Mode::Wait);
    morvox::setKeyValue(model_.currentProgram(), key, value);
}

} // namespace morvox
