/*
 * Exercises the preset handle against a real library read from a data folder. The tests put the
 * tree on disk before they make the first instrument, because that instrument creates the library
 * from what it finds there. They then edit through one instance, a second store or another thread,
 * and check how the other handles follow: the tree-change notification makes a handle look up its
 * names again and store the new indices. Several instruments in one test share a single store, so
 * an edit through one shows in the others.
 */
#include "PresetInterface.h"

#include "LoadTimeGlobals.h"
#include "PresetLibraryFixture.h"
#include "TestInstrument.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace morvox {
namespace {

using namespace morvox::testing;

// The folder is a fixture member while the instruments are locals of the test bodies, so the last
// release can still write its files before the folder object goes.
class SharedLibrary : public ::testing::Test
{
protected:
    ScopedDataFolder data;
};

TEST_F(SharedLibrary, CreatedByTheFirstInstanceReleasedByTheLast)
{
    writeTree(data, { { "A", { { "S", { "a" } } } } });
    ASSERT_EQ(PresetBankStore::instance(), nullptr);
    auto first = std::make_unique<TestInstrument>();
    PresetBankStore* store = PresetBankStore::instance();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(&first->presetStore(), store);
    auto second = std::make_unique<TestInstrument>();
    EXPECT_EQ(&second->presetStore(), store);

    std::string name = "b";
    EXPECT_EQ(store->addPreset(name, 0, 0), kStoreOk);
    // The creator goes first, which shows that the library belongs to whichever instances remain
    // and not to the one that made it.
    first.reset();
    EXPECT_EQ(PresetBankStore::instance(), store);
    EXPECT_EQ(second->presetStore().presetCount(0, 0), 2);
    // With the cache file deleted while an instance still runs, its presence at the end can only
    // come from the release.
    std::filesystem::remove(data / "ambt.dat");
    second.reset();
    EXPECT_EQ(PresetBankStore::instance(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(data / "ambt.dat")); // rewritten at the release
    // The release runs under this mutex; taking it here shows that it was let go again, and it
    // must be unlocked for later tests.
    EXPECT_TRUE(presetStoreMutex.try_lock());
    presetStoreMutex.unlock();
}

TEST_F(SharedLibrary, TheOnlyRunningInstanceRepairsTheTree)
{
    data.put("Morvox/running1", "");
    // A bank folder with a name but no sub-bank folder: the library counts one bank with no
    // sub-banks, and the defaults are found on disk once the instance has gone.
    data.put("save/P0/NomPreset", "A");
    {
        TestInstrument instrument;
        EXPECT_EQ(instrument.presetStore().bankCount(), 1);
        EXPECT_EQ(instrument.presetStore().subBankCount(0), 0); // read before the repair
    }
    EXPECT_EQ(data.get("save/P0/B0/NomBanque"), "Default_SubBank");
    EXPECT_TRUE(std::filesystem::exists(data / "session.dat"));
    // The earlier instance was the last one and took its library with it, so this one reads the
    // repaired folder afresh.
    TestInstrument again;
    EXPECT_EQ(again.presetStore().presetName(0, 0, 0), "Default_Preset");
}

TEST_F(SharedLibrary, EachInstanceKeepsItsPlaceByName)
{
    writeTree(data, { { "A", { { "S", { "a", "m" } } } },
                      { "B", { { "S", { "b" } }, { std::string(40, 'T'), { "t", "u", "v" } } } } });
    TestInstrument one;
    TestInstrument two;
    // A, B and "All" make three; the other two counts belong to the starting place, bank A and its
    // sub-bank S.
    EXPECT_EQ(one.storedBankCount(), 3);
    EXPECT_EQ(one.storedSubBankCount(), 1);
    EXPECT_EQ(one.cachedPresetCount(), 2);

    two.storePlace({ 1, 1, 2 });
    // The indices and the names are stored separately and must agree: after an edit the names
    // decide where the place is, and the indices are only their last known position.
    two.setCurrentNames({ "B", std::string(40, 'T'), "v" });
    char name[VstInstPresetInterface::kNameBufferSize + 8];
    // Filling the buffer keeps the check from passing on zero bytes that happened to be there: the
    // 40-letter name must end with a terminator written after 31 letters.
    std::memset(name, 'x', sizeof name);
    two.getSubBankName(name, 1, -1);
    EXPECT_EQ(std::string(name), std::string(31, 'T'));
    two.getPresetName(name, 0, -1, -1);
    EXPECT_STREQ(name, "t");
    // Index 2 equals the number of real banks, which is the position of "All".
    two.getBankName(name, 2);
    EXPECT_STREQ(name, "All");

    // An edit through the other instance: a new bank sorts first, a preset before "v".
    std::string bank = "0", subBank = "S", preset = "p";
    // "0" sorts before "A", so B moves from 1 to 2 while the sub-bank and preset indices stay.
    EXPECT_EQ(one.presetStore().addBank(bank, subBank, preset), kStoreOk);
    EXPECT_EQ(two.currentPlace(), (PresetPlace { 2, 1, 2 }));
    preset = "b";
    // "b" sorts before "t", "u" and "v", so "v" moves from 2 to 3 and the sub-bank now holds four
    // presets.
    EXPECT_EQ(one.presetStore().addPreset(preset, 2, 1), kStoreOk);
    EXPECT_EQ(two.currentPlace(), (PresetPlace { 2, 1, 3 }));
    EXPECT_EQ(two.storedPresetCount(), 4);
    // A name that went leaves its index where it was.
    EXPECT_EQ(one.presetStore().renamePreset("w", 2, 1, 3), kStoreOk);
    EXPECT_EQ(two.currentPlace(), (PresetPlace { 2, 1, 3 }));
    // The qualified call runs the base class's version of this virtual method, whatever the
    // instrument overrides.
    EXPECT_TRUE(two.VstInstPresetInterface::isBankLoaded("B"));
    EXPECT_FALSE(two.VstInstPresetInterface::isBankLoaded("All"));
    EXPECT_TRUE(two.isPresetNameUsed("w", 2, 1));
}

TEST_F(SharedLibrary, RemovingTheCurrentEntrySelectsAnother)
{
    writeTree(data, { { "A", { { "S", { "a", "b", "c" } }, { "T", { "t" } } } }, { "B", { { "S", { "d" } } } },
                      { "C", { { "S", { "e" } } } } });
    TestInstrument instrument;
    // Sets place and names together, as a removal needs both to agree, and clears the record so
    // that the next check sees only selections made after this point.
    auto select = [&](PresetPlace place, PresetNames names) {
        instrument.storePlace(place);
        instrument.setCurrentNames(names);
        instrument.selections.clear();
    };
    select({ 0, 0, 2 }, { "A", "S", "c" });
    // Removing "a" moves the current "c" from 2 to 1 without loading anything; the next removal
    // hits "c" itself, so the first preset left is selected.
    instrument.removePreset(0, 0, 0); // another one
    EXPECT_EQ(instrument.currentPlace(), (PresetPlace { 0, 0, 1 }));
    EXPECT_TRUE(instrument.selections.empty());
    instrument.removePreset(0, 0, 1); // the current one
    EXPECT_EQ(instrument.selections, (std::vector<PresetPlace> { { 0, 0, 0 } }));

    select({ 0, 1, 0 }, { "A", "T", "t" });
    instrument.removeSubBank(0, 1);
    EXPECT_EQ(instrument.selections, (std::vector<PresetPlace> { { 0, 0, 0 }, { 0, 0, 0 } }));

    select({ 1, 0, 0 }, { "B", "S", "d" });
    // Removing A only shifts B from 1 to 0. The second removal of index 0 therefore takes B, the
    // current bank, and C is selected.
    instrument.removeBank(0);
    EXPECT_EQ(instrument.currentPlace(), (PresetPlace { 0, 0, 0 }));
    EXPECT_TRUE(instrument.selections.empty());
    instrument.removeBank(0);
    EXPECT_EQ(instrument.selections, (std::vector<PresetPlace> { { 0, 0, 0 } }));
    // The instance's count includes "All", so C alone gives 2; the store's own bankCount leaves
    // "All" out.
    EXPECT_EQ(instrument.bankCount(), 2);

    data.put("save/controlMidi", "WIDTH_OSC1 7");
    auto midi = instrument.openMidiControlFileForRead();
    ASSERT_NE(midi, nullptr);
    char word[16];
    EXPECT_EQ(midi->readWord(word, sizeof word), kFileOk);
    EXPECT_STREQ(word, "WIDTH_OSC1");
}

// Counts each notification and checks, from inside the handler, that the tree is whole.
class CheckingListener final : public PresetTreeListener
{
public:
    explicit CheckingListener(PresetBankStore& store) : store_(store) {}
    void banksChanged() override { check(); }
    void subBanksChanged() override { check(); }
    void presetsChanged() override { check(); }
    int calls = 0;
    int broken = 0;

private:
    void check()
    {
        // Runs on the editing thread, so plain counters are enough as long as the test reads them
        // after joining that thread.
        ++calls;
        const int banks = store_.bankCount();
        broken += store_.bankName(banks) == "All" ? 0 : 1;
    }
    PresetBankStore& store_;
};

// Walks the tree under the read lock: every real preset names its own place, and "All" lists
// exactly the real presets.
bool treeIsWhole(const PresetBankStore& store)
{
    // Held for the whole walk, because the pointers and references taken below point into a tree
    // that an edit could change.
    const auto lock = store.readLock();
    int real = 0, listed = 0;
    int banks = 0;
    // Stops when nothing follows the current index, which leaves it on "All": with A, B and "All",
    // index 3 is null and the count ends at 2.
    while (store.bankAt(banks + 1) != nullptr)
        ++banks;
    for (int b = 0; b < banks; ++b) {
        const PresetBank& bank = *store.bankAt(b);
        for (int s = 0; s < bank.subBankCount(); ++s)
            for (int p = 0; p < bank.subBankAt(s)->presetCount(); ++p) {
                const PresetRecord& preset = *bank.subBankAt(s)->presetAt(p);
                if (preset.originBank != b || preset.originSubBank != s || preset.originPreset != p || preset.index != p)
                    return false;
                ++real;
            }
    }
    const PresetBank& all = *store.bankAt(banks);
    for (int s = 0; s < all.subBankCount(); ++s)
        listed += all.subBankAt(s)->presetCount();
    return real == listed;
}

// Another process (a store of its own here) removes a preset: this instance's library is marked
// and read again before its next edit. A removal given by the old positions removes nothing and
// says so; the current preset is found again by its name.
TEST_F(SharedLibrary, ARemovalByPositionsOfAStaleLibraryIsRefused)
{
    struct Lines : juce::Logger {
        // JUCE keeps only a raw pointer to the logger, so the destructor must unset it. Being
        // declared before the instrument, the logger also outlives it.
        Lines() { juce::Logger::setCurrentLogger(this); }
        ~Lines() override { juce::Logger::setCurrentLogger(nullptr); }
        void logMessage(const juce::String& message) override { lines.add(message); }
        juce::StringArray lines;
    } log;
    writeTree(data, { { "A", { { "S", { "a", "b", "c" } } } } });
    TestInstrument instrument;
    instrument.storePlace({ 0, 0, 2 });
    instrument.setCurrentNames({ "A", "S", "c" });
    {
        PresetBankStore other(instrument.presetStore().folderConfig());
        ASSERT_EQ(other.removePreset(0, 0, 0), kStoreOk);
    }
    // On disk "a" has gone and position 1 is now "c"; acting on the old index would remove the
    // wrong preset. The refusal leaves both, and the current "c" is found at 1.
    instrument.removePreset(0, 0, 1); // "b" in the library as this process read it
    EXPECT_EQ(describe(instrument.presetStore()), "A{S:b,c} | All{S:b,c}");
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains("another process changed the preset library"));
    EXPECT_EQ(instrument.currentPlace(), (PresetPlace { 0, 0, 1 }));
    // The positions were read again by the refused attempt, so this removal is accepted and takes
    // "b".
    instrument.removePreset(0, 0, 0);
    EXPECT_EQ(describe(instrument.presetStore()), "A{S:c} | All{S:c}");
}

TEST_F(SharedLibrary, OneInstanceEditsWhileAnotherReads)
{
    writeTree(data, { { "A", { { "S", { "a", "m" } } } }, { "B", { { "S", { "b" } }, { "T", { "t" } } } } });
    TestInstrument editor;
    TestInstrument reader;
    PresetBankStore& store = reader.presetStore();
    CheckingListener listener(store);
    store.addListener(&listener);

    std::atomic<bool> done { false };
    auto named = [](const char* stem, int i) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%d", stem, i);
        return std::string(text);
    };
    std::thread editing([&] {
        PresetBankStore& edited = editor.presetStore();
        for (int i = 0; i < 40; ++i) {
            std::string name = named("p", i);
            // Adding before removing keeps the sub-bank off its last preset, which could not be
            // removed: B's goes from one to two and back to one, A's from two to three and back.
            EXPECT_EQ(edited.addPreset(name, i % 2, 0), kStoreOk);
            EXPECT_EQ(edited.renamePreset(named("q", i), i % 2, 0, 0), kStoreOk);
            EXPECT_EQ(edited.removePreset(i % 2, 0, 1), kStoreOk);
            // True for 0, 8, 16, 24 and 32, five times. "C" sorts after A and B and goes again in
            // the same round, so indices 0 and 1 keep meaning A and B.
            if (i % 8 == 0) {
                std::string bank = "C", subBank = "S", preset = "c";
                EXPECT_EQ(edited.addBank(bank, subBank, preset), kStoreOk);
                EXPECT_EQ(edited.removeBank(edited.findBank(bank)), kStoreOk);
            }
        }
        done = true;
    });
    int reads = 0;
    bool whole = true;
    // The second condition guarantees one full pass even if the editing ends before the first
    // check.
    while (!done || reads == 0) {
        whole = whole && treeIsWhole(store);
        const int banks = store.bankCount();
        // No lock is held across these calls, so bank C can vanish between the count and the
        // lookup; the store must cope with indices that no longer exist.
        for (int b = 0; b <= banks; ++b)
            for (int s = 0; s < store.subBankCount(b); ++s)
                store.presetName(b, s, 0);
        ++reads;
    }
    editing.join();
    // The store holds a pointer to this local listener, so it is taken off before the listener
    // goes, and only after the editing has ended.
    store.removeListener(&listener);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(treeIsWhole(store));
    EXPECT_EQ(listener.broken, 0);
    // Three edits in each of 40 rounds give 120, and five rounds add four more each, three for
    // adding the bank and one for removing it: 140.
    EXPECT_EQ(listener.calls, 40 * 3 + 5 * 4); // each added bank tells three times
    EXPECT_EQ(store.bankCount(), 2);
    EXPECT_EQ(store.presetCount(0, 0), 2);
    EXPECT_EQ(store.presetCount(1, 0), 1);
}

} // namespace
} // namespace morvox
