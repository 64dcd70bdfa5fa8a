/*
 * Checks what the user and the log get for a failed edit, by calling reportEditFailure() with
 * scripted dialogs and a recording logger in place. The first test runs a table of edits and codes
 * through it, with and without the box. The second covers the busy library, which must reach the
 * log but not the screen.
 */
#include "EditFailures.h"

#include "BankFile.h"
#include "PresetBankStore.h"
#include "RecordingLogger.h"
#include "ScriptedUserDialogs.h"

#include <gtest/gtest.h>

namespace morvox {
namespace {

// Every code has a text, one without its own the general one with its number (a code another
// part of the library adds later is said too).
TEST(EditFailures, EveryCodeIsSaidOnceInABoxAndTheLog)
{
    // The part is a fragment looked for in the message, not the whole of it. The code -4242 stands
    // for one without a text and appears with several edits, because the library and export texts
    // have separate fallbacks. "Warm" shows up only where the message names the entry.
    const struct { LibraryEdit edit; int status; const char* title; const char* part; } cases[] = {
        { LibraryEdit::Save, -29, "Save failed", "\"Warm\" could not be saved: the disk did not take the data" },
        { LibraryEdit::SaveAsNew, -2, "Save failed", "another instance changed the preset library" },
        { LibraryEdit::Save, -4242, "Save failed", "the preset library could not be changed (code -4242)" },
        { LibraryEdit::Delete, -4242, "Delete failed", "\"Warm\" could not be deleted: the preset library could" },
        { LibraryEdit::Delete, kStoreReloaded, "Delete failed", "It was read again; try once more." },
        { LibraryEdit::Rename, -21, "Rename failed", "refused to create or move a file" },
        { LibraryEdit::Import, -11, "Import failed", "the new bank could not be written into the library" },
        { LibraryEdit::Import, -5, "Import failed", "a count is out of range (code -5)" },
        { LibraryEdit::Export, kExportOfAllRefused, "Export failed", "\"All\" gathers every bank" },
        { LibraryEdit::Export, kBankFileNotAsListed, "Export failed", "no longer hold it as the menus list it" },
        { LibraryEdit::Export, -4242, "Export failed", "(code -4242). The chosen file is as it was." },
        { LibraryEdit::Load, kEntryGone, "Load failed", "\"Warm\" could not be loaded: it is no longer in the preset library" },
    };
    for (const auto& c : cases) {
        // Made afresh for each case, so the counts below start from zero.
        ScriptedUserDialogs dialogs;
        ScopedUserDialogs inUse(dialogs);
        testing::RecordingLogger log;
        reportEditFailure(c.edit, c.status, "Warm");
        // An assertion and not an expectation, because the lines below index the first request and
        // must not run without one.
        ASSERT_EQ(dialogs.requests.size(), 1u) << c.part;
        EXPECT_EQ(dialogs.requests[0].title, c.title);
        EXPECT_NE(dialogs.requests[0].detail.find(c.part), std::string::npos) << dialogs.requests[0].detail;
        EXPECT_TRUE(log.containing(juce::String(c.title) + " (code " + juce::String(c.status) + "): ").isNotEmpty());
        // The count stays at 1 from the first call, which shows that the second added no box.
        reportEditFailure(c.edit, c.status, "Warm", false);
        EXPECT_EQ(dialogs.requests.size(), 1u) << "the log line only";
    }
}

// The store's own box said it when its wait ended: the failure that follows is logged only.
TEST(EditFailures, ABusyLibraryIsNotSaidTwice)
{
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs inUse(dialogs);
    testing::RecordingLogger log;
    // Save and Delete take their text from libraryReason(), Import from importReason(), so both
    // routes are covered. The box is left at its default of being shown: only the status can hold
    // it back.
    for (const LibraryEdit edit : { LibraryEdit::Save, LibraryEdit::Import, LibraryEdit::Delete })
        reportEditFailure(edit, kStoreLibraryBusy, "Warm");
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(log.containing("another program held the preset library too long").isNotEmpty());
}

} // namespace
} // namespace morvox
