/*
 * Turns the status code of a failed library edit into a title and message for the user.
 * editFailureText() chooses the wording by kind of edit and takes the cause from one of three
 * reason functions: one for exports, one for imports and one for the other edits. Except for loads
 * and exports, a refusal kept by SharedLibrary is asked for first, since it can explain the
 * failure better than the code. reportEditFailure() logs the result and may show it. Apart from
 * that, a thread-local pair carries a failure from noteEditFailure() to takeEditFailure().
 */
#include "EditFailures.h"

#include "BankFile.h"
#include "FileIO.h"
#include "PresetBankStore.h"
#include "UserDialogs.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <utility>

namespace morvox {

namespace {

// One pair per thread, so failures on different threads cannot overwrite each other. The code must
// therefore be taken on the thread that noted it.
thread_local int lastEditFailure = 0;
thread_local bool lastEditRenamed = false;

// A refusal of the library's own rules, which the user can mend, rather than the code it gave.
std::optional<std::string> refusalReason(int status)
{
    // The refusal is remembered apart from the status, so it is used only where the two fit. A
    // busy status goes with LockUnusable alone. StampUnwritten goes with other negative codes,
    // except those listed, which name a definite cause of their own that the refusal text would
    // hide.
    const SharedLibrary::Refusal refusal = SharedLibrary::lastRefusal();
    if (status == kStoreLibraryBusy ? refusal == SharedLibrary::Refusal::LockUnusable
                                    : refusal == SharedLibrary::Refusal::StampUnwritten && status < 0
                                          && status != kStoreNameTaken && status != kStoreEntryGone
                                          && status != kStoreLastEntry
                                          && status != kStoreReloaded && status != kEntryGone)
        return SharedLibrary::lastRefusalReason();
    return std::nullopt;
}

// Why a save or a library change failed, by the store's and the file layer's codes.
std::string libraryReason(int status, LibraryEdit edit)
{
    // A load takes no edit's hold: what refused the last edit is not its cause.
    if (const auto refused = edit == LibraryEdit::Load ? std::nullopt : refusalReason(status))
        return *refused;
    // Each text is a clause without a final full stop, because editFailureText() puts it after a
    // colon and adds the stop itself.
    switch (status) {
    case kEntryGone:
        return "it is no longer in the preset library, which another instance or program changed";
    case kStoreReloaded:
        return std::string("another instance changed the preset library. It was read again; ")
             + (edit == LibraryEdit::Save || edit == LibraryEdit::SaveAsNew ? "save once more" : "try once more");
    case kStoreLibraryBusy:
        return "another program held the preset library too long";
    case kStoreLastEntry:
        return "it is the last of its kind where it is (another instance or program may have removed the others), "
               "and the library keeps at least one user bank, one sub-bank in each bank and one preset in each "
               "sub-bank";
    // The text ends in a second sentence, also without its stop, so the caller's "." closes the
    // advice.
    case kStoreNameTaken:
        return "another entry beside it already has that name (another program may have just given it). "
               "Choose another name";
    case kStoreEntryGone:
        return "it is no longer in the preset library (another program removed or renamed it), and it was not "
               "made again. Save it as a new preset to keep this sound";
    case kFileWriteError:
        return "the disk did not take the data (is it full or read-only?)";
    case kFileOpenFailed:
        return "a file of the library could not be opened or created";
    case kFileFailed:
        return "the file system refused to create or move a file of the library";
    // Keeps the number visible for codes without a text: -4242 gives "the preset library could not
    // be changed (code -4242)".
    default:
        return "the preset library could not be changed (code " + std::to_string(status) + ")";
    }
}

// Does not ask refusalReason(), unlike the import and library texts: the status alone decides. The
// same code can also read differently here, as kFileOpenFailed is about the chosen file and not a
// file of the library.
std::string exportReason(int status)
{
    switch (status) {
    case kExportOfAllRefused:
        return "\"All\" gathers every bank of the library and is not one of them. Choose a bank, then export";
    case kBankFileNotAsListed:
        return "the library's folders no longer hold it as the menus list it (another program may have changed "
               "them). Choose it again, then export";
    case kFileOpenFailed:
        return "the file could not be created there";
    // The file layer and the bank file code each have a write error of their own; both mean the
    // same to the user.
    case kFileWriteError:
    case kBankFileWriteError:
        return "the disk did not take the data (is it full or read-only?)";
    case kFileFailed:
        return "the written file could not take the place of the old one";
    case kStoreLibraryBusy:
        return "another program held the preset library too long, perhaps half way through changing it. "
               "Try again";
    default:
        return "the bank could not be read from the library or written (code " + std::to_string(status) + ")";
    }
}

std::string importReason(int status)
{
    if (const auto refused = refusalReason(status))
        return *refused;
    switch (status) {
    case kFileOpenFailed:
        return "the file could not be opened";
    case kBankFileTreeError:
        return "the new bank could not be written into the library (is the disk full or read-only?)";
    case kStoreLibraryBusy:
        return "another program held the preset library too long";
    default:
        // Only negative codes are looked up as bank file statuses, so -5 gives that status's text
        // followed by "(code -5)", while 3 gives just "code 3".
        return status < 0 ? std::string(bankFileStatusText(status)) + " (code " + std::to_string(status) + ")"
                          : "code " + std::to_string(status);
    }
}

} // namespace

EditFailureText editFailureText(LibraryEdit edit, int status, const std::string& what, bool renamed)
{
    // Begins with a space because it follows the full stop after the reason. Only a Save can have
    // stored a new name before failing; for the other edits the renamed flag has no effect.
    const std::string kept = renamed && edit == LibraryEdit::Save ? " Its new name was stored, its sound was not."
                                                                  : " Nothing stored was changed.";
    // Has no default, so a compiler that warns about unhandled enumerators can point here when
    // LibraryEdit grows. The return after the switch serves values outside the enumeration.
    switch (edit) {
    case LibraryEdit::Save:
        return { "Save failed", "\"" + what + "\" could not be saved: " + libraryReason(status, edit) + "." + kept
                                    + " The preset stays marked as edited." };
    // The name in what is not used here, as the entry was never made.
    case LibraryEdit::SaveAsNew:
        return { "Save failed", "The new entry could not be saved: " + libraryReason(status, edit) + "." + kept
                                    + " The preset stays marked as edited." };
    case LibraryEdit::Import:
        // An empty name would leave a bare pair of quotes in the sentence, so a general subject
        // stands in for it.
        return { "Import failed", (what.empty() ? std::string("The bank file") : "\"" + what + "\"")
                                      + " could not be imported: " + importReason(status) + "." + kept };
    case LibraryEdit::Rename:
        return { "Rename failed", "\"" + what + "\" could not be renamed: " + libraryReason(status, edit) + "." + kept };
    case LibraryEdit::Delete:
        return { "Delete failed", "\"" + what + "\" could not be deleted: " + libraryReason(status, edit) + "." + kept };
    case LibraryEdit::Load:
        // Leaves out the sentence about stored data, since a load stores nothing.
        return { "Load failed", "\"" + what + "\" could not be loaded: " + libraryReason(status, edit) + "." };
    case LibraryEdit::Export:
        // The refusal of "All" comes before any writing, so a sentence about the chosen file would
        // make no sense there.
        return { "Export failed", "The bank file could not be written: " + exportReason(status) + "."
                                      + (status == kExportOfAllRefused ? "" : " The chosen file is as it was.") };
    }
    return { "Error", "code " + std::to_string(status) };
}

void reportEditFailure(LibraryEdit edit, int status, const std::string& what, bool showBox, bool renamed)
{
    const EditFailureText text = editFailureText(edit, status, what, renamed);
    // Logged before the box is considered, so the line is written even when no box follows, in the
    // form "Morvox: Save failed (code -29): " and the message.
    juce::Logger::writeToLog(juce::String("Morvox: ") + text.title + " (code " + juce::String(status) + "): "
                             + juce::String(text.message));
    // The store said a busy library in its own box as the wait ended.
    if (showBox && status != kStoreLibraryBusy)
        userDialogs().showMessage(UserDialogs::Icon::Warning, text.title, text.message);
}

// Overwrites a failure not yet taken: only the latest one is kept.
void noteEditFailure(int status, bool renamed)
{
    lastEditFailure = status;
    lastEditRenamed = renamed;
}

// Reading also clears, so a second call gives 0 and an old failure is not reported for a later
// edit. The renamed flag is cleared even when the caller passes null for it, which keeps it from
// sticking to the next failure.
int takeEditFailure(bool* renamed)
{
    const bool wasRenamed = std::exchange(lastEditRenamed, false);
    if (renamed)
        *renamed = wasRenamed;
    return std::exchange(lastEditFailure, 0);
}

} // namespace morvox
