#include "PresetBankStore.h"

#include "BankFile.h"
#include "PresetLibraryFixture.h"
#include "StagingNames.h"
#include "ThreadRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace morvox {
namespace {

using namespace std::string_literals;
using namespace morvox::testing;

class PresetLibrary : public ::testing::Test
{
protected:
    std::unique_ptr<PresetBankStore> open() { return std::make_unique<PresetBankStore>(morvoxFolderConfig()); }

    ScopedDataFolder data;
};

const std::vector<BankSpec> kTwoBanks = {
    { "Strings FACTORY", { { "Pads", { "Warm", "Cold" } }, { "Bass", { "Deep", "Sub" } } } },
    { "Mine", { { "Bass", { "Fat", "Round", "Thin" } } } },
};

TEST_F(PresetLibrary, ReadsTheFolderTree)
{
    writeTree(data, kTwoBanks);
    auto store = open();
    EXPECT_EQ(describe(*store), "Strings*{Pads:Warm,Cold Bass:Deep,Sub} Mine{Bass:Fat,Round,Thin} "
                                "| All{Pads:Warm,Cold Bass:Deep,Sub,Fat,Round,Thin}");
    EXPECT_EQ(store->bankCount(), 2);
    EXPECT_EQ(store->bankCountWithAll(), 3);
    EXPECT_EQ(store->findBank("Mine"), 1);
    EXPECT_EQ(store->findBank("All"), -1);
    EXPECT_TRUE(store->isSubBankNameUsed("Bass", 1));
    EXPECT_FALSE(store->isPresetNameUsed("Warm", 1, 0));
    // Through "All" each preset tells where its folder is.
    EXPECT_EQ(store->realPlace(2, 1, 3), (PresetPlace { 1, 0, 1 }));
    EXPECT_EQ(store->realPlace(0, 1, 1), (PresetPlace { 0, 1, 1 }));
    EXPECT_FALSE(store->realPlace(2, 1, 5));
    // The parameters are opened at the real place, also through "All".
    auto parameters = store->openParametersForRead(2, 1, 3);
    ASSERT_NE(parameters, nullptr);
    char word[32];
    parameters->readWord(word, sizeof word);
    parameters->readWord(word, sizeof word);
    parameters->readWord(word, sizeof word);
    EXPECT_STREQ(word, "Round");
    parameters = store->openParametersForWrite(0, 0, 1);
    ASSERT_NE(parameters, nullptr);
    EXPECT_EQ(parameters->write("new", 1, 3), kFileOk);
    parameters->close();
    EXPECT_EQ(data.get("save/P0/B0/I1/Parametres"), "new");
    EXPECT_EQ(store->openParametersForRead(0, 0, 2), nullptr);
    // Missing entries.
    EXPECT_EQ(store->presetCount(2, 9), 0);  // in "All"
    EXPECT_EQ(store->presetCount(1, 9), -1); // in a real bank
    EXPECT_EQ(store->presetCount(3, 0), -1);
    EXPECT_EQ(store->subBankCount(-1), 0);
    EXPECT_EQ(store->subBankName(0, 2), "Error");
    EXPECT_EQ(store->presetName(0, 0, 2), "Error");
    EXPECT_EQ(store->bankName(3), "Error");
    EXPECT_FALSE(store->isUserBank(2));
    EXPECT_FALSE(store->isUserBank(3));
    EXPECT_EQ(store->bankAt(-1), nullptr);
}

TEST_F(PresetLibrary, NameFilesAsUsersLeaveThem)
{
    writeTree(data, { { "Strings\r\nFACTORY\r\n", { { "Pads\r\n", { "Warm\r\n" } } } },
                      { "My Pads", { { "A", { "B" } } } },
                      { "Odd factory", { { "A", { "B" } } } },
                      { "", { { "A", { std::string(600, 'n') } } } } });
    auto store = open();
    EXPECT_EQ(describe(*store), "Strings*{Pads:Warm} My{A:B} Odd{A:B} {A:" + std::string(511, 'n') + "} "
                                "| All{Pads:Warm A:B,B," + std::string(511, 'n') + "}");
}

TEST_F(PresetLibrary, EachLevelIsReadUpToItsFirstGap)
{
    writeTree(data, { { "A", { { "S", { "p0", "p1" } } } }, { "B", { { "S", { "q" } } } } });
    writeTree(data, { { "D", { { "S", { "r" } } } } }, 3);
    data.put("save/P0/B0/I3/NomInstrument", "p3");
    data.put("save/P1/B2/NomBanque", "T");
    auto store = open();
    EXPECT_EQ(describe(*store), "A{S:p0,p1} B{S:q} | All{S:p0,p1,q}");
}

TEST_F(PresetLibrary, EmptyLibrary)
{
    auto store = open();
    EXPECT_EQ(store->bankCount(), 0);
    EXPECT_EQ(store->bankCountWithAll(), 1);
    EXPECT_EQ(store->bankName(0), "All");
    EXPECT_EQ(store->bankName(1), "Error");
    EXPECT_EQ(store->subBankCount(0), 0);
    EXPECT_EQ(store->presetCount(0, 0), 0);
    EXPECT_EQ(store->findBank(""), -1);
    EXPECT_NE(store->bankAt(0), nullptr);
}

TEST_F(PresetLibrary, AddingNamesSortsAndWritesFolders)
{
    auto store = open();
    RecordingListener listener;
    store->addListener(&listener);
    std::string bank, subBank, preset;
    ASSERT_EQ(store->addBank(bank, subBank, preset), 0);
    EXPECT_EQ(bank + subBank + preset, "Default0Default0Default0");
    EXPECT_EQ(listener.calls, (std::vector<std::string> { "presets", "subBanks", "banks" }));
    EXPECT_EQ(diskTree(data), "P0/B0/I0/NomInstrument=Default0\nP0/B0/I0/Parametres=\n"
                              "P0/B0/NomBanque=Default0\nP0/NomPreset=Default0\n");

    // Unique names take one counter on the requested name.
    for (std::string name : { "Pads", "Pads", "Pads" }) {
        std::string s = "S", p = "x";
        ASSERT_EQ(store->addBank(name, s, p), 0);
    }
    EXPECT_EQ(describe(*store), "Default0{Default0:Default0} Pads{S:x} Pads0{S:x} Pads1{S:x} "
                                "| All{Default0:Default0 S:x,x,x}");
    // A preset sorts into place and the folders follow, each with its own parameters.
    data.put("save/P1/B0/I0/Parametres", "x's values");
    for (std::string name : { "m", "a", "x" })
        ASSERT_EQ(store->addPreset(name, 1, 0), 0);
    EXPECT_EQ(store->presetName(1, 0, 3), "x0");
    EXPECT_EQ(data.get("save/P1/B0/I3/NomInstrument"), "x0");
    EXPECT_EQ(data.get("save/P1/B0/I0/NomInstrument"), "a");
    EXPECT_EQ(data.get("save/P1/B0/I2/Parametres"), "x's values");
    std::string sub = "A", first = "";
    ASSERT_EQ(store->addSubBank(sub, first, 1), 0);
    EXPECT_EQ(describe(*store), "Default0{Default0:Default0} Pads{A:Default0 S:a,m,x,x0} Pads0{S:x} Pads1{S:x} "
                                "| All{Default0:Default0 A:Default0 S:a,m,x,x0,x,x}");
    EXPECT_EQ(data.get("save/P1/B0/NomBanque"), "A");
    EXPECT_EQ(data.get("save/P1/B1/I2/Parametres"), "x's values");
    // Only real banks take edits.
    std::string name = "n", other = "o";
    EXPECT_EQ(store->addPreset(name, 4, 0), -1);
    EXPECT_EQ(store->addPreset(name, 1, 2), -1);
    EXPECT_EQ(store->addSubBank(name, other, 4), -1);
    EXPECT_EQ(name, "n");
    store->removeListener(&listener);
}

TEST_F(PresetLibrary, TheNextStartReadsWhatTheEditsWrote)
{
    writeTree(data, kTwoBanks);
    {
        auto store = open();
        std::string name = "My Pads", s = "Leads", p = "Saw";
        EXPECT_EQ(store->addBank(name, s, p), kStoreOk);
        EXPECT_EQ(name, "My Pads");
        EXPECT_EQ(data.get("save/P2/NomPreset"), "My Pads");
        ASSERT_EQ(store->renameBank("Zeta", 0), 0);
        ASSERT_EQ(store->renameSubBank("Lows", 0, 1), 0);
        ASSERT_EQ(store->renamePreset("Arctic", 0, 1, 1), 0);
        ASSERT_EQ(store->removePreset(1, 0, 1), 0);
        EXPECT_EQ(data.get("save/P0/NomPreset"), "Zeta FACTORY\0"s);
        EXPECT_EQ(data.get("save/P0/B1/I0/NomInstrument"), "Arctic\0"s);
    }
    auto store = open();
    EXPECT_EQ(describe(*store), "Zeta*{Lows:Deep,Sub Pads:Arctic,Warm} Mine{Bass:Fat,Thin} My{Leads:Saw} "
                                "| All{Lows:Deep,Sub Pads:Arctic,Warm Bass:Fat,Thin Leads:Saw}");
    EXPECT_EQ(data.get("save/P0/B1/I0/Parametres"), "values of Cold");
    EXPECT_EQ(data.get("save/P1/B0/I1/Parametres"), "values of Thin");
}

TEST_F(PresetLibrary, Removing)
{
    writeTree(data, { { "A", { { "S", { "a" } } } }, { "B", { { "S", { "b" } }, { "T", { "c" } } } },
                      { "C", { { "S", { "d" } } } } });
    auto store = open();
    RecordingListener listener;
    store->addListener(&listener);
    ASSERT_EQ(store->removeBank(1), 0);
    EXPECT_EQ(describe(*store), "A{S:a} C{S:d} | All{S:a,d}");
    EXPECT_EQ(data.get("save/P1/B0/I0/Parametres"), "values of d");
    EXPECT_FALSE(std::filesystem::exists(data / "save/P2"));
    EXPECT_FALSE(std::filesystem::exists(data / "save/2"));
    // Nothing but a real bank goes.
    EXPECT_EQ(store->removeBank(2), -1);
    EXPECT_EQ(store->removeBank(-1), -1);
    EXPECT_EQ(store->removeSubBank(5, 0), -1);
    EXPECT_EQ(store->removePreset(0, 3, 0), -1);
    EXPECT_EQ(describe(*store), "A{S:a} C{S:d} | All{S:a,d}");
    // A preset past the end removes nothing, but the rest of the edit runs.
    listener.calls.clear();
    EXPECT_EQ(store->removePreset(0, 0, 7), 0);
    EXPECT_EQ(listener.calls, (std::vector<std::string> { "presets" }));
    ASSERT_EQ(store->removeSubBank(1, 0), 0);
    EXPECT_EQ(describe(*store), "A{S:a} C{} | All{S:a}");
    store->removeListener(&listener);
    EXPECT_EQ(diskTree(data), "P0/B0/I0/NomInstrument=a\nP0/B0/I0/Parametres=values of a\nP0/B0/NomBanque=S\n"
                              "P0/NomPreset=A\nP1/NomPreset=C\n");
}

TEST_F(PresetLibrary, BankOrder)
{
    auto store = open();
    auto bank = [&](const char* name, bool user) {
        auto b = std::make_unique<PresetBank>(store->folderConfig());
        b->setName(name);
        b->isUser = user;
        ASSERT_EQ(store->appendBank(std::move(b), false), kStoreOk);
    };
    auto order = [&] {
        std::string names;
        for (int b = 0; b < store->bankCount(); ++b)
            names += store->bankName(b) + " ";
        return names;
    };
    // A user bank never before a factory bank; a smaller factory name before a user one.
    bank("Zeta", false);
    bank("Alpha", true);
    (void)store->sortBanks(); // the banks have no folders to renumber: only the order counts
    EXPECT_EQ(order(), "Zeta Alpha ");
    EXPECT_EQ(store->removeBank(1), kStoreOk);
    EXPECT_EQ(store->removeBank(0), kStoreOk);
    bank("Alpha", true);
    bank("Zeta", false);
    (void)store->sortBanks(); // the banks have no folders to renumber: only the order counts
    EXPECT_EQ(order(), "Alpha Zeta ");
    EXPECT_EQ(store->removeBank(1), kStoreOk);
    EXPECT_EQ(store->removeBank(0), kStoreOk);
    bank("Zeta", true);
    bank("Alpha", false);
    (void)store->sortBanks(); // the banks have no folders to renumber: only the order counts
    EXPECT_EQ(order(), "Alpha Zeta ");
    EXPECT_EQ(store->removeBank(1), kStoreOk);
    EXPECT_EQ(store->removeBank(0), kStoreOk);

    // Many banks of one kind: by name across the runs that are merged.
    std::mt19937 random(7);
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "b%u", unsigned(random() % 1000000));
        names.push_back(name);
        bank(names.back().c_str(), true);
    }
    (void)store->sortBanks(); // the banks have no folders to renumber: only the order counts
    std::sort(names.begin(), names.end());
    std::string expected;
    for (const auto& name : names)
        expected += name + " ";
    EXPECT_EQ(order(), expected);
}

TEST_F(PresetLibrary, Attributes)
{
    PresetRecord preset;
    EXPECT_EQ(preset.addAttributeLine("key=value=x"), 0);
    EXPECT_EQ(preset.addAttributeLine("empty="), 0);
    EXPECT_EQ(preset.addAttributeLine("=v"), 0);
    EXPECT_EQ(preset.addAttributeLine("nothing"), -1);
    EXPECT_EQ(preset.addAttributeLine(""), -1);
    EXPECT_EQ(preset.addAttributeLine("key=other"), 0);
    ASSERT_EQ(preset.attributeCount(), 3);
    EXPECT_EQ(preset.attributeAt(0)->value, "value=x");
    EXPECT_EQ(preset.attributeAt(1)->value, "");
    EXPECT_EQ(preset.attributeAt(2)->key, "");
    EXPECT_EQ(preset.attributeAt(3), nullptr);
    EXPECT_TRUE(preset.hasAttribute("empty"));

    // Thousands of lines: each key once, in the order first seen, with its first value; keys
    // that differ only past the 127th character are one key.
    PresetRecord many;
    const std::string longKey(127, 'k');
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 3000; ++i)
            many.addAttributeLine("key" + std::to_string(i) + "=" + std::to_string(pass));
        many.addAttributeLine(longKey + std::to_string(pass) + "=" + std::to_string(pass));
    }
    ASSERT_EQ(many.attributeCount(), 3001);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(many.attributeAt(i)->key + "=" + many.attributeAt(i)->value, "key" + std::to_string(i) + "=0");
    EXPECT_EQ(many.attributeAt(3000)->key, longKey);
    EXPECT_EQ(many.attributeAt(3000)->value, "0");
    EXPECT_TRUE(many.hasAttribute("key2999"));
    EXPECT_FALSE(many.hasAttribute("key3000"));

    ParameterEntry entry("a", std::string(256, 'v'));
    EXPECT_EQ(entry.name(), "");
    EXPECT_EQ(entry.setName(std::string(255, 'n').c_str()), 0);
    EXPECT_EQ(entry.setValue(std::string(256, 'v').c_str()), -1);
    EXPECT_EQ(entry.setValue(nullptr), -1);
    EXPECT_EQ(entry.value(), "");
}

// --- Failures on the way: nothing is lost -----------------------------------------------------

TEST_F(PresetLibrary, AWriteThatFailsChangesNothing)
{
    writeTree(data, kTwoBanks);
    auto store = open();
    const std::string before = diskTree(data);
    const std::string tree = describe(*store);
    {
        ScopedFileFault fault(FileOperation::Write, "NomPreset");
        EXPECT_EQ(store->renameBank("Other", 0), kFileWriteError);
    }
    {
        ScopedFileFault fault(FileOperation::Write, "P0/B1/I0/NomInstrument");
        EXPECT_EQ(store->renamePreset("Other", 0, 1, 0), kFileWriteError);
    }
    {
        // The preset's folder comes and goes again with its half-written files.
        ScopedFileFault fault(FileOperation::Write, "Parametres");
        std::string name = "New";
        EXPECT_EQ(store->addPreset(name, 1, 0), kFileWriteError);
        std::string bank = "B", subBank = "S";
        EXPECT_EQ(store->addBank(bank, subBank, name), kFileWriteError);
    }
    // A new entry is written whole under a hidden name, then moved into place.
    for (const FileOperation step : { FileOperation::CreateFolder, FileOperation::Rename }) {
        ScopedFileFault fault(step, "");
        std::string subBank = "S", preset = "p";
        EXPECT_LT(store->addSubBank(subBank, preset, 0), 0);
        std::string bank = "B", name = "New";
        EXPECT_LT(store->addBank(bank, subBank, name), 0);
        EXPECT_LT(store->addPreset(name, 1, 0), 0);
    }
    {
        // A bank whose folder cannot be moved away stays, whole.
        ScopedFileFault fault(FileOperation::Rename, "save/P1");
        EXPECT_LT(store->removeBank(1), 0);
    }
    EXPECT_EQ(describe(*store), tree);
    EXPECT_EQ(diskTree(data), before);
}

TEST_F(PresetLibrary, ARenumberingThatFailsIsUndoneAndTriedAgain)
{
    writeTree(data, { { "A", { { "S", { "a" } } } }, { "B", { { "S", { "b" } } } }, { "C", { { "S", { "c" } } } } });
    {
        auto store = open();
        {
            // Removing bank 0 moves P1 to "0" and on to P0, then P2 to "1"; that one cannot go on.
            ScopedFileFault fault(FileOperation::Rename, "save/1", 1);
            ASSERT_EQ(store->removeBank(0), 0);
        }
        EXPECT_EQ(describe(*store), "B{S:b} C{S:c} | All{S:b,c}");
        EXPECT_EQ(diskTree(data), "P1/B0/I0/NomInstrument=b\nP1/B0/I0/Parametres=values of b\nP1/B0/NomBanque=S\n"
                                  "P1/NomPreset=B\nP2/B0/I0/NomInstrument=c\nP2/B0/I0/Parametres=values of c\n"
                                  "P2/B0/NomBanque=S\nP2/NomPreset=C\n");
        // Every later edit still reaches the right folders.
        ASSERT_EQ(store->renamePreset("cc", 1, 0, 0), 0);
        EXPECT_EQ(data.get("save/P2/B0/I0/NomInstrument"), "cc\0"s);
        // The release tries the renumbering again, so that the next start finds both banks.
    }
    EXPECT_EQ(describe(*open()), "B{S:b} C{S:cc} | All{S:b,cc}");
    EXPECT_EQ(data.get("save/P1/B0/I0/Parametres"), "values of c");
}

TEST_F(PresetLibrary, RenumberingNeverOverwrites)
{
    writeTree(data, { { "A", { { "S", { "a" } } } }, { "B", { { "S", { "b" } } } } });
    auto store = open();
    // A stray folder in the way of a move.
    data.put("save/0/keep.txt", "stray");
    ASSERT_EQ(store->removeBank(0), 0);
    EXPECT_EQ(data.get("save/0/keep.txt"), "stray");
    EXPECT_EQ(data.get("save/P1/NomPreset"), "B");
    EXPECT_EQ(describe(*store), "B{S:b} | All{S:b}");
}

// --- Repair -------------------------------------------------------------------------------------

TEST_F(PresetLibrary, RepairOfTheSaveFolder)
{
    writeTree(data, { { "A", { { "S", { "a" } } } } });
    writeTree(data, { { "C", { { "S", { "c" } } } } }, 2);
    data.put("save/Px/NomPreset", "X");
    data.put("save/P/NomPreset", "Y");
    data.put("save/controlMidi", "midi");
    data.put("save/mapBackground.png", "png");
    data.put("save/notes.txt", "notes");
    auto store = open();
    EXPECT_EQ(store->repairTree(), 0);
    EXPECT_TRUE(store->forceRebuild());
    EXPECT_EQ(diskTree(data), "P0/B0/I0/NomInstrument=a\nP0/B0/I0/Parametres=values of a\nP0/B0/NomBanque=S\n"
                              "P0/NomPreset=A\nP1/B0/I0/NomInstrument=c\nP1/B0/I0/Parametres=values of c\n"
                              "P1/B0/NomBanque=S\nP1/NomPreset=C\ncontrolMidi=midi\nmapBackground.png=png\n");
    // The library read before stays until the next start.
    EXPECT_EQ(describe(*store), "A{S:a} | All{S:a}");
}

TEST_F(PresetLibrary, RepairOfBrokenFolders)
{
    data.put("save/P0/NomPreset", "A");
    data.put("save/P0/B0/I0/Parametres", "only values");           // no name file
    data.put("save/P0/B0/I1/NomInstrument", "q");                  // no values
    data.put("save/P0/B0/I1/patch1", "p");
    data.put("save/P0/B0/I1/PATCHES.txt", "P");
    data.put("save/P0/B0/I1/junk/file", "j");
    data.put("save/P0/B0/I1/junk.txt", "j");
    data.put("save/P0/B1/I0/NomInstrument", "r");                  // no sub-bank name
    data.put("save/P0/B1/I0/Parametres", "r values");
    data.put("save/P0/B1/I2/NomInstrument", "s");                  // a gap
    data.put("save/P0/B1/I2/Parametres", "s values");
    std::filesystem::create_directories(data / "save/P0/B2");      // empty
    std::filesystem::create_directories(data / "save/P1");         // empty bank
    data.put("save/2/NomPreset", "Bare");                          // left by a renumbering that stopped
    data.put("save/2/B0/NomBanque", "S");
    data.put("save/2/B0/I0/NomInstrument", "t");
    data.put("save/2/B0/I0/Parametres", "t values");
    auto store = open();
    store->repairTree();
    EXPECT_EQ(diskTree(data),
              "P0/B0/I0/NomInstrument=Default_Preset\nP0/B0/I0/Parametres=only values\n"
              "P0/B0/I1/NomInstrument=q\nP0/B0/I1/PATCHES.txt=P\nP0/B0/I1/Parametres=\nP0/B0/I1/patch1=p\n"
              "P0/B0/NomBanque=Default_SubBank\n"
              "P0/B1/I0/NomInstrument=r\nP0/B1/I0/Parametres=r values\nP0/B1/I1/NomInstrument=s\n"
              "P0/B1/I1/Parametres=s values\nP0/B1/NomBanque=Default_SubBank\n"
              "P0/B2/I0/NomInstrument=Default_Preset\nP0/B2/I0/Parametres=\nP0/B2/NomBanque=Default_SubBank\n"
              "P0/NomPreset=A\n"
              "P1/B0/I0/NomInstrument=Default_Preset\nP1/B0/I0/Parametres=\nP1/B0/NomBanque=Default_SubBank\n"
              "P1/NomPreset=Default_Bank\n"
              "P2/B0/I0/NomInstrument=t\nP2/B0/I0/Parametres=t values\nP2/B0/NomBanque=S\nP2/NomPreset=Bare\n"
              "controlMidi=\n");
    EXPECT_EQ(describe(*open()), "A{Default_SubBank:Default_Preset,q Default_SubBank:r,s Default_SubBank:Default_Preset} "
                                 "Default_Bank{Default_SubBank:Default_Preset} Bare{S:t} "
                                 "| All{Default_SubBank:Default_Preset,q,r,s,Default_Preset,Default_Preset S:t}");
}

TEST_F(PresetLibrary, RepairOfAnEmptySaveFolder)
{
    auto store = open();
    store->repairTree();
    EXPECT_EQ(diskTree(data), "P0/B0/I0/NomInstrument=Default_Preset\nP0/B0/I0/Parametres=\n"
                              "P0/B0/NomBanque=Default_SubBank\nP0/NomPreset=Default_Bank\ncontrolMidi=\n");
    EXPECT_EQ(store->bankCount(), 0);
}

#if MORVOX_THREAD_CHECKS
int storeBreaches = 0;
void countStoreBreach(const char*, const char*, int) { ++storeBreaches; }

TEST_F(PresetLibrary, AnEditOnTheAudioThreadIsReported)
{
    writeTree(data, kTwoBanks);
    auto store = open();
    const threads::BreachHandler previous = threads::setBreachHandler(&countStoreBreach);
    storeBreaches = 0;
    std::string name = "x";
    EXPECT_EQ(store->addPreset(name, 0, 0), kStoreOk);
    EXPECT_EQ(storeBreaches, 0);
    {
        const threads::AudioScope audio;
        name = "y";
        EXPECT_EQ(store->addPreset(name, 0, 0), kStoreOk);
    }
    threads::setBreachHandler(previous);
    EXPECT_GT(storeBreaches, 0); // once per guard the edit takes
}
#endif

// --- Markers ------------------------------------------------------------------------------------

TEST_F(PresetLibrary, TheOnlyProcessHoldsItsRunningMarker)
{
    writeTree(data, kTwoBanks);
    // Left by processes that ended: nobody holds them.
    data.put("Morvox/running1", "");
    data.put("Morvox/running2", "");
    data.put("modified2", "");
    auto store = open();
    EXPECT_EQ(store->ownIndex(), 1);
    EXPECT_EQ(store->runningInstanceCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(data / "Morvox/running1"));
    EXPECT_FALSE(std::filesystem::exists(data / "Morvox/running2"));
    EXPECT_FALSE(std::filesystem::exists(data / "modified2"));
    std::string name = "x";
    EXPECT_EQ(store->addPreset(name, 0, 0), kStoreOk);
    EXPECT_FALSE(std::filesystem::exists(data / "modified1"));
    EXPECT_EQ(store->reloadIfModified(), 0);
    store.reset();
    EXPECT_FALSE(std::filesystem::exists(data / "Morvox/running1"));
    EXPECT_TRUE(std::filesystem::exists(data / "session.dat")); // the only one running at release
    EXPECT_TRUE(std::filesystem::exists(data / "ambt.dat"));
}

// Other processes are stood in for by markers the test holds, as a running process does.
TEST_F(PresetLibrary, MarkersBetweenProcesses)
{
    writeTree(data, kTwoBanks);
    std::filesystem::create_directories(data / "Morvox");
    LiveMarker first, second;
    ASSERT_TRUE(first.create((data / "Morvox/running1").string()));
    ASSERT_TRUE(second.create((data / "Morvox/running2").string()));
    data.put("Morvox/other", "");
    auto store = open();
    EXPECT_EQ(store->runningInstanceCount(), 3);
    EXPECT_EQ(store->ownIndex(), 3);
    std::string name = "x";
    EXPECT_EQ(store->addPreset(name, 0, 0), kStoreOk);
    EXPECT_TRUE(store->isMarkedModified(1));
    EXPECT_TRUE(store->isMarkedModified(2));
    EXPECT_FALSE(store->isMarkedModified(3));

    // Another process changed the tree and marked this one.
    writeTree(data, { { "Other", { { "S", { "o" } } } } }, 2);
    RecordingListener listener;
    store->addListener(&listener);
    store->reloadIfModified();
    EXPECT_TRUE(listener.calls.empty()); // not marked
    store->markModified(3);
    store->reloadIfModified();
    EXPECT_EQ(listener.calls, (std::vector<std::string> { "banks", "subBanks", "presets" }));
    EXPECT_FALSE(store->isMarkedModified(3));
    EXPECT_EQ(store->bankName(2), "Other");
    EXPECT_EQ(store->presetCount(3, 0), 3); // "All" rebuilt: Pads with x
    store->removeListener(&listener);

    // A marked library is read again before an edit; one that names its entry by a position of the
    // old tree is refused, one that names nothing by position goes ahead.
    writeTree(data, { { "Added", { { "S", { "a" } } } } }, 3);
    store->markModified(3);
    EXPECT_EQ(store->removeBank(0), kStoreReloaded);
    EXPECT_EQ(store->bankName(3), "Added");
    EXPECT_EQ(store->removeBank(3), kStoreOk);
    EXPECT_FALSE(std::filesystem::exists(data / "save/P3"));
    writeTree(data, { { "Again", { { "S", { "a" } } } } }, 3);
    store->markModified(3);
    std::string bank = "New", subBank = "S", preset = "p";
    EXPECT_EQ(store->addBank(bank, subBank, preset), kStoreOk);
    EXPECT_NE(store->findBank("Again"), -1);
    EXPECT_NE(store->findBank("New"), -1);
    EXPECT_EQ(store->clearModifiedMark(1), 0);
}

// Two processes on one data folder, each with the library it read, are stood in for by two stores
// with a running marker each. One removes a preset, which moves the others' folders; the other,
// stale, must not write over a preset by the positions it still knows.
TEST_F(PresetLibrary, AStaleLibraryNeverWritesOverWhatAnotherProcessChanged)
{
    writeTree(data, { { "A", { { "S", { "Bright", "DarkPad", "Warm" } } } } });
    auto one = open();
    auto two = open();
    EXPECT_EQ(two->ownIndex(), 2);
    two->addPresetAttributeLines(0, 0, 2, { "style=warm" }); // read from Warm's file
    ASSERT_EQ(one->removePreset(0, 0, 0), kStoreOk); // DarkPad moves to I0, Warm to I1
    std::string tree = diskTree(data);
    // Two still holds Warm at position 2, DarkPad at 1, whose folder now is Warm's.
    EXPECT_NE(two->renamePreset("Stale", 0, 0, 1), kStoreOk);
    EXPECT_EQ(diskTree(data), tree);

    std::string amber = "Amber";
    ASSERT_EQ(one->addPreset(amber, 0, 0), kStoreOk); // first: DarkPad back to I1, Warm to I2
    tree = diskTree(data);
    // Two holds Warm at position 1, whose folder now is DarkPad's.
    if (auto file = two->openParametersForWrite(0, 0, 1)) {
        ASSERT_EQ(file->write("stale", 1, 5), kFileOk);
        ASSERT_EQ(file->close(), kFileOk);
    }
    EXPECT_EQ(diskTree(data), tree);

    // Read again, it names what the disk holds, and its edits go where they say.
    EXPECT_EQ(describe(*two), "A{S:Amber,DarkPad,Warm} | All{S:Amber,DarkPad,Warm}");
    two->addPresetAttributeLines(0, 0, 2, { "style=other" }); // the first value of a key stays
    ASSERT_EQ(two->presetAttributes(0, 0, 2).size(), 1u); // kept through both reloads
    EXPECT_EQ(two->presetAttributes(0, 0, 2)[0].value, "warm");
    ASSERT_EQ(two->renamePreset("Warmer", 0, 0, 2), kStoreOk);
    EXPECT_EQ(data.get("save/P0/B0/I2/NomInstrument"), "Warmer"s + '\0');
    EXPECT_EQ(data.get("save/P0/B0/I1/Parametres"), "values of DarkPad");
    EXPECT_TRUE(one->isMarkedModified(1));
}

// Another process gave a sibling the name first: a rename to it, by a process that finds its entry
// by name inside the edit after reading the library again, is refused at every level, so names
// stay unique. A rename to the entry's own name still goes through.
TEST_F(PresetLibrary, ARenameToANameAnotherProcessJustGaveIsRefused)
{
    writeTree(data, { { "A", { { "S", { "a", "b" } }, { "T", { "t" } } } }, { "B", { { "S", { "c" } } } } });
    auto one = open();
    auto two = open();
    ASSERT_EQ(one->renamePreset("x", 0, 0, 0), kStoreOk);
    ASSERT_EQ(one->renameSubBank("U", 0, 1), kStoreOk);
    ASSERT_EQ(one->renameBank("C", 1), kStoreOk);
    {
        PresetBankStore::EditScope edit(*two);
        ASSERT_TRUE(edit.reloaded());
        const int b = two->findBank("A");
        ASSERT_EQ(b, 0);
        const SubBankRecord& s = *two->bankAt(b)->subBankAt(two->bankAt(b)->findSubBank("S"));
        EXPECT_EQ(two->renamePreset("x", b, 0, s.findPreset("b")), kStoreNameTaken);
        EXPECT_EQ(two->renameSubBank("U", b, two->bankAt(b)->findSubBank("S")), kStoreNameTaken);
        EXPECT_EQ(two->renameBank("C", b), kStoreNameTaken);
        EXPECT_EQ(two->renamePreset("b", b, 0, s.findPreset("b")), kStoreOk);
    }
    EXPECT_EQ(describe(*open()), "A{S:b,x U:t} C{S:c} | All{S:b,x,c U:t}");
}

const std::vector<BankSpec> kPadsAndStrings = {
    { "Mine", { { "Pads", { "DarkPad", "GlassPad" } }, { "Strings", { "Cello" } } } },
};

// Mine/Pads/GlassPad looked up as a caller that edits by positions does, a query at a time.
PresetPlace placeOfGlassPad(const PresetBankStore& store)
{
    const int b = store.findBank("Mine");
    int s = 0, p = 0;
    while (store.subBankName(b, s) != "Pads")
        ++s;
    while (store.presetName(b, s, p) != "GlassPad")
        ++p;
    return PresetPlace { b, s, p };
}

// Another process adds entries that sort before those this thread looked up, and a second thread
// of this process reads the library again before this thread's edit (as the ready copy's reader
// does while it holds the library): the positions taken name other entries now. Every edit by
// them is refused and changes nothing; looked up again, the same edit goes where it says.
TEST_F(PresetLibrary, PositionsTakenBeforeAnotherThreadReadTheLibraryAgainAreRefused)
{
    using Edit = std::function<int(PresetBankStore&, const PresetPlace&)>;
    const struct {
        const char* what;
        Edit edit;
        const char* after; // the edit made at the positions looked up again
    } edits[] = {
        { "rename preset", [](PresetBankStore& s, const PresetPlace& p) { return s.renamePreset("Lead", p.bank, p.subBank, p.preset); },
          "Mine{Bass:Sub Pads:Amber,DarkPad,Lead Strings:Cello}" },
        { "remove preset", [](PresetBankStore& s, const PresetPlace& p) { return s.removePreset(p.bank, p.subBank, p.preset); },
          "Mine{Bass:Sub Pads:Amber,DarkPad Strings:Cello}" },
        { "rename sub-bank", [](PresetBankStore& s, const PresetPlace& p) { return s.renameSubBank("Soft", p.bank, p.subBank); },
          "Mine{Bass:Sub Soft:Amber,DarkPad,GlassPad Strings:Cello}" },
        { "remove sub-bank", [](PresetBankStore& s, const PresetPlace& p) { return s.removeSubBank(p.bank, p.subBank); },
          "Mine{Bass:Sub Strings:Cello}" },
        { "rename bank", [](PresetBankStore& s, const PresetPlace& p) { return s.renameBank("Ours", p.bank); },
          "Alpha{Lead:Saw} Ours{Bass:Sub Pads:Amber,DarkPad,GlassPad Strings:Cello}" },
        { "remove bank", [](PresetBankStore& s, const PresetPlace& p) { return s.removeBank(p.bank); }, "Alpha{Lead:Saw} | All{Lead:Saw}" },
        { "add preset", [](PresetBankStore& s, const PresetPlace& p) { std::string n = "New"; return s.addPreset(n, p.bank, p.subBank); },
          "Mine{Bass:Sub Pads:Amber,DarkPad,GlassPad,New Strings:Cello}" },
        { "add sub-bank", [](PresetBankStore& s, const PresetPlace& p) { std::string n = "Choir", q = "Aah"; return s.addSubBank(n, q, p.bank); },
          "Mine{Bass:Sub Choir:Aah Pads:Amber,DarkPad,GlassPad Strings:Cello}" },
        { "save over", [](PresetBankStore& s, const PresetPlace& p) {
              auto file = s.openParametersForWrite(p.bank, p.subBank, p.preset);
              return file && file->write("saved", 1, 5) == kFileOk && file->close() == kFileOk ? int(kStoreOk) : int(kStoreReloaded);
          }, "" },
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.what);
        ScopedDataFolder folder;
        writeTree(folder, kPadsAndStrings);
        auto store = open();
        auto lookUp = [&] { return placeOfGlassPad(*store); };
        const PresetPlace looked = lookUp(); // 0, 0, 1
        {
            // Another process: a bank, a sub-bank and a preset before those looked up.
            auto other = open();
            std::string bank = "Alpha", subBank = "Lead", preset = "Saw";
            ASSERT_EQ(other->addBank(bank, subBank, preset), kStoreOk);
            subBank = "Bass", preset = "Sub";
            ASSERT_EQ(other->addSubBank(subBank, preset, 1), kStoreOk);
            preset = "Amber";
            ASSERT_EQ(other->addPreset(preset, 1, 1), kStoreOk);
        }
        // What the library holds now, as the other thread sees it.
        std::string library;
        std::thread([&] {
            store->reloadIfModified();
            library = describe(*store);
        }).join();
        const std::string disk = diskTree(folder);
        EXPECT_EQ(e.edit(*store, looked), kStoreReloaded);
        EXPECT_EQ(describe(*store), library) << "the stale positions changed the library";
        EXPECT_EQ(diskTree(folder), disk);

        EXPECT_EQ(e.edit(*store, lookUp()), kStoreOk);
        if (std::string(e.what) == "save over")
            EXPECT_EQ(folder.get("save/P1/B1/I2/Parametres"), "saved");
        else
            EXPECT_NE(describe(*store).find(e.after), std::string::npos) << describe(*store);
    }
}

// Another process puts an entry before the one this thread looked up; then either this thread's
// own idle check reads the library again, or another thread does and this one then counts (as a
// repaint does). Neither vouches for the positions taken before: the edit by them is refused and
// changes nothing; looked up again, it goes where it says.
TEST_F(PresetLibrary, PositionsTakenBeforeThisThreadsOwnReloadOrBeforeACountAreRefused)
{
    using Step = std::function<int(PresetBankStore&, const PresetPlace&)>;
    const struct {
        const char* what;
        Step otherProcess; // at the looked-up place, in its own library
        Step edit;
        const char* after; // the edit made at the positions looked up again
    } edits[] = {
        { "rename preset",
          [](PresetBankStore& s, const PresetPlace& p) { std::string n = "Amber"; return s.addPreset(n, p.bank, p.subBank); },
          [](PresetBankStore& s, const PresetPlace& p) { return s.renamePreset("Lead", p.bank, p.subBank, p.preset); },
          "Mine{Pads:Amber,DarkPad,Lead Strings:Cello}" },
        { "remove preset",
          [](PresetBankStore& s, const PresetPlace& p) { std::string n = "Amber"; return s.addPreset(n, p.bank, p.subBank); },
          [](PresetBankStore& s, const PresetPlace& p) { return s.removePreset(p.bank, p.subBank, p.preset); },
          "Mine{Pads:Amber,DarkPad Strings:Cello}" },
        { "remove sub-bank",
          [](PresetBankStore& s, const PresetPlace& p) { std::string n = "Bass", q = "Sub"; return s.addSubBank(n, q, p.bank); },
          [](PresetBankStore& s, const PresetPlace& p) { return s.removeSubBank(p.bank, p.subBank); },
          "Mine{Bass:Sub Strings:Cello}" },
    };
    const struct {
        const char* what;
        std::function<void(PresetBankStore&)> readAgain;
    } reloads[] = {
        { "this thread's idle check", [](PresetBankStore& s) { s.reloadIfModified(); } },
        { "another thread's, then a count here", [](PresetBankStore& s) {
              std::thread([&] { s.reloadIfModified(); }).join();
              s.presetCount(0, 0);
              s.subBankCount(0);
          } },
    };
    for (const auto& r : reloads)
        for (const auto& e : edits) {
            SCOPED_TRACE(std::string(r.what) + ", " + e.what);
            ScopedDataFolder folder;
            writeTree(folder, kPadsAndStrings);
            auto store = open();
            auto lookUp = [&] { return placeOfGlassPad(*store); };
            const PresetPlace looked = lookUp(); // 0, 0, 1
            ASSERT_EQ(e.otherProcess(*open(), looked), kStoreOk);
            r.readAgain(*store);
            const std::string library = describe(*store);
            const std::string disk = diskTree(folder);
            EXPECT_EQ(e.edit(*store, looked), kStoreReloaded);
            EXPECT_EQ(describe(*store), library) << "the stale positions changed the library";
            EXPECT_EQ(diskTree(folder), disk);

            EXPECT_EQ(e.edit(*store, lookUp()), kStoreOk);
            EXPECT_NE(describe(*store).find(e.after), std::string::npos) << describe(*store);
        }
}

TEST_F(PresetLibrary, MarkersOfEndedProcessesGoHoweverMany)
{
    std::filesystem::create_directories(data / "Morvox");
    for (int i = 0; i < 1100; ++i)
        std::ofstream(data / "Morvox" / ("running" + std::to_string(i)));
    auto store = open();
    EXPECT_EQ(store->runningInstanceCount(), 1);
    EXPECT_EQ(store->ownIndex(), 1);
}

TEST_F(PresetLibrary, SessionMarker)
{
    writeTree(data, kTwoBanks);
    data.put("Morvox/running1", "");
    open().reset();
    EXPECT_TRUE(std::filesystem::exists(data / "session.dat")); // the only one running at release
    // The next start trusts the cache written at that release, and takes the marker away.
    writeTree(data, { { "Added", { { "S", { "a" } } } } }, 2);
    auto store = open();
    EXPECT_FALSE(std::filesystem::exists(data / "session.dat"));
    EXPECT_EQ(store->bankCount(), 2);
}

TEST_F(PresetLibrary, ACacheNotWrittenWholeIsNeverTrusted)
{
    const std::vector<std::string> pads = { "AirPad", "DarkPad", "GlassPad", "SoftPad", "WarmPad" };
    writeTree(data, { { "Mine", { { "Pads", pads } } } });
    open().reset(); // a session that ends well: the next start trusts its cache
    ASSERT_TRUE(std::filesystem::exists(data / "session.dat"));
    {
        auto store = open();
        std::string name = "BrightPad"; // sorts in second: every later folder moves up by one
        ASSERT_EQ(store->addPreset(name, 0, 0), kStoreOk);
        // The disk is full at the release: the cache of the start stays as it was on disk.
        ScopedFileFault full(FileOperation::Write, "ambt.dat");
        store.reset();
    }
    EXPECT_FALSE(std::filesystem::exists(data / "session.dat"));
    auto store = open();
    ASSERT_EQ(store->presetCount(0, 0), 6);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(store->presetName(0, 0, p), data.get("save/P0/B0/I" + std::to_string(p) + "/NomInstrument"))
            << "preset " << p;
}

// What a user may keep in the program's folders under names like those of its unfinished files and
// staging folders, and a folder of his own ("save/.git") holding names exactly like the program's.
const std::vector<std::string> kUsersLookAlikes = {
    ".notes_template.txt", ".my_tempo_map", ".new-x/a", "save/.notes_template.txt", "save/.new-x/a",
    "save/.removed-x/a", "save/.importing-x/a", "save/.new-P1/a", "save/.new-I1-2-3/a", "save/.morvox-new-12",
    "save/P0/.my_tempo_map", "save/P0/.new-x/a", "save/P0/.morvox-tmp-12-3/a", "save/P0/B0/.removed-x/a",
    "save/P0/B0/I0/.notes_template.txt", "save/P0/B0/I0/.morvox-new-12-3/a", "save/P0/B0/I1/.Parametres_temp9c",
    "control/.notes_template.txt", "control/.my_tempo_map", "control/.Live_temp3e.xml", "Morvox/.my_tempo_map",
    "save/.git/HEAD", "save/.git/objects/.new-P1-2-3/x", "save/.git/.removed-P1/x", "save/.git/.morvox-tmp-2147483647-0",
    "save/.git/.morvox-new-2147483647-1/x", "save/.git/P0/.morvox-new-2147483647-2/x",
};

// Every hidden name below the data folder, each with all it holds.
std::set<std::string> hiddenEntries(const ScopedDataFolder& data)
{
    std::set<std::string> names;
    for (auto it = std::filesystem::recursive_directory_iterator(data.path()); it != decltype(it)(); ++it) {
        const std::string relative = std::filesystem::relative(it->path(), data.path()).string();
        if (relative.find("/.") != std::string::npos || relative[0] == '.')
            names.insert(relative + (it->is_directory() ? "/" : ""));
    }
    return names;
}

std::set<std::string> withFolders(const std::vector<std::string>& paths)
{
    std::set<std::string> names;
    for (const auto& path : paths)
        for (auto slash = path.find('/'); ; slash = path.find('/', slash + 1)) {
            const std::string head = path.substr(0, slash);
            if (head.find("/.") != std::string::npos || head[0] == '.')
                names.insert(slash == std::string::npos ? head : head + "/");
            if (slash == std::string::npos)
                break;
        }
    return names;
}

TEST_F(PresetLibrary, OnlyTheProgramsOwnLeftoversGoAndOnlyWhereItMakesThem)
{
    writeTree(data, kTwoBanks);
    const std::string library = describe(*open());
    // No process has the id 2147483647 (above any pid_max); this one runs.
    const std::string self = std::to_string(::getpid());
    const std::vector<std::string> leftovers = {
        ".morvox-tmp-2147483647-0", "save/.morvox-import-2147483647-1/P0/NomPreset",
        "save/.morvox-new-2147483647-2/B0/I0/Parametres", "save/P1/.morvox-removed-2147483647-3/I0/Parametres",
        "save/P0/B1/.morvox-new-2147483647-4/NomInstrument", "save/P0/B0/I1/.morvox-tmp-2147483647-5",
        "control/.morvox-tmp-2147483647-6", "Morvox/.morvox-tmp-2147483647-7", "save/.morvox-tmp-2147483647-8",
        // As earlier versions named them.
        "save/.importing-P2-77-0/NomPreset", "save/P1/B0/.removed-I3/Parametres", "save/P0/B1/.new-I2-77-1/NomInstrument",
        "save/.new-P2-77-2/B0/I0/Parametres",
    };
    // Shapes close to the program's that it does not make there, and the unfinished file of a
    // process that runs (it may be writing it now).
    std::vector<std::string> kept = kUsersLookAlikes;
    kept.insert(kept.end(), { "save/.morvox-new-012-3/a", "save/.morvox-new-12-3x/a", "save/.morvox-tmpx-12-3",
                              "save/P0/.morvox-import-12-3/a", "control/.morvox-new-2147483647-9/a",
                              "control/.morvox-tmp-" + self + "-0", "save/.new-P2-77-2-1/a", "save/P0/.importing-B1-2-3/a" });
    for (const auto& path : leftovers)
        data.put(path, "x");
    for (const auto& path : kept)
        data.put(path, "mine");
    const std::set<std::string> all = hiddenEntries(data);
    {
        // While another process runs, what it may be writing stays.
        std::filesystem::create_directories(data / "Morvox");
        LiveMarker other;
        ASSERT_TRUE(other.create((data / "Morvox" / "running7").string()));
        auto store = open();
        EXPECT_EQ(describe(*store), library) << "and none is read as data";
        EXPECT_EQ(hiddenEntries(data), all);
    }
    auto store = open();
    EXPECT_EQ(describe(*store), library);
    EXPECT_EQ(hiddenEntries(data), withFolders(kept));
    for (const auto& path : kept)
        EXPECT_EQ(data.get(path), "mine") << path;
}

// A process killed at any step of its edits leaves leftovers of its own, and the next start
// removes those and nothing else. The edits run in a child process, which then ends: the
// copies of its data folder are what a kill at each step would have left.
TEST_F(PresetLibrary, TheNextStartRemovesWhatAKilledProcessLeftAndNothingOfTheUsers)
{
    writeTree(data, kTwoBanks);
    open().reset();
    const auto copies = data.path().parent_path() / "killed";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        int failed = 0;
        {
            auto store = open();
            StatesAtEachStep kills(data.path(), copies);
            std::string name = "Glass";
            failed += store->addPreset(name, 0, 0, [](CCPFileIO& file, const NewPresetNames&) {
                return file.write("sound", 1, 5);
            }) != kStoreOk;
            auto parameters = store->openParametersForWrite(1, 0, 0);
            failed += !parameters || parameters->write("over", 1, 4) != kFileOk || parameters->close() != kFileOk;
            failed += store->removePreset(1, 0, 1) != kStoreOk;
            failed += saveBankToTree(morvoxFolderConfig(), *store->bankAt(1), 2) != kBankFileOk;
            kills.stop();
            std::ofstream(copies / "count") << kills.states().size();
            // Ended without its destructors, as a kill would: the copies stay for the test.
            std::_Exit(failed);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::size_t count = 0;
    std::ifstream(copies / "count") >> count;
    ASSERT_GT(count, 10u);

    std::set<staging::Kind> seen;
    for (std::size_t k = 0; k < count; ++k) {
        SCOPED_TRACE("killed at step " + std::to_string(k));
        std::filesystem::remove_all(data.path());
        std::filesystem::copy(copies / std::to_string(k), data.path(), std::filesystem::copy_options::recursive);
        for (const auto& entry : hiddenEntries(data))
            for (const auto& part : std::filesystem::path(entry))
                if (const auto maker = staging::parse(part.string()))
                    seen.insert(maker->kind);
        for (const auto& path : kUsersLookAlikes)
            data.put(path, "mine");
        open().reset();
        EXPECT_EQ(hiddenEntries(data), withFolders(kUsersLookAlikes));
        for (const auto& path : kUsersLookAlikes)
            EXPECT_EQ(data.get(path), "mine") << path;
    }
    EXPECT_EQ(seen.size(), 4u) << "an unfinished file, a new entry, an import and a removal";
    std::filesystem::remove_all(copies);
}

// --- Tag cache ------------------------------------------------------------------------------------

TEST_F(PresetLibrary, TagCacheBytes)
{
    writeTree(data, { { "Strings FACTORY", { { "Pads", { "Warm", "Cold" } } } }, { "Mine", { { "B", { "c" } } } } });
    auto store = open();
    const std::string expected = "MVX2\x00\x04" "0000" "NBBK\x00\x02" "02"
                                 "BANK\x00\x07" "Strings" "TYPE\x00\x07" "FACTORY" "NBSB\x00\x02" "01"
                                 "SBNK\x00\x04" "Pads" "NBPR\x00\x02" "02" "PRST\x00\x04" "Warm" "PRST\x00\x04" "Cold"
                                 "BANK\x00\x04" "Mine" "TYPE\x00\x04" "USER" "NBSB\x00\x02" "01"
                                 "SBNK\x00\x01" "B" "NBPR\x00\x02" "01" "PRST\x00\x01" "c"s;
    EXPECT_EQ(data.get("ambt.dat"), expected); // written at the start
    std::filesystem::remove(data / "ambt.dat");
    store.reset();
    EXPECT_EQ(data.get("ambt.dat"), expected); // and at the release

    // Read back, also with other tags of the same lengths.
    for (const std::string& cache : { expected, std::string(expected).replace(expected.find("NBSB"), 4, "XXXX") }) {
        data.put("cache.dat", cache);
        auto reader = open();
        auto io = createFileIO(morvoxFolderConfig());
        ASSERT_EQ(io->open("cache.dat", "rb"), kFileOk);
        ASSERT_EQ(reader->readCache(*io), 0);
        EXPECT_EQ(reader->bankCount(), 4);
        EXPECT_EQ(reader->bankName(2), "Strings");
        EXPECT_FALSE(reader->isUserBank(2));
        EXPECT_EQ(reader->presetName(2, 0, 1), "Cold");
        EXPECT_TRUE(reader->isUserBank(3));
    }
}

TEST_F(PresetLibrary, BrokenCachesAreRebuiltFromTheTree)
{
    writeTree(data, kTwoBanks);
    open().reset();
    const std::string good = data.get("ambt.dat");
    const std::string secondBank = good.substr(0, good.find("Mine") + 2);
    const struct { std::string cache; int read; } cases[] = {
        { secondBank, kChunkShortRead },
        { good.substr(0, 3), kChunkShortRead },
        { "MVX2\x00\x04" "0000" "NBBK\x00\x02" "00"s, kStoreBadCount },
        { "MVX2\x00\x04" "0000" "NBBK\x00\x01" "x"s, kStoreBadCount },
        { "MVX2\x00\x04" "0000" "NBBK\x00\x02" "01" "BANK\x00\x01" "A" "TYPE\x00\x00" "NBSB\x00\x02" "00"s,
          kStoreBadCount },
        { "MVX2\x00\x04" "0000" "NBBK\x00\x02" "01" "BANK\x7F\x7F" "A"s, kChunkShortRead },
    };
    for (const auto& c : cases) {
        data.put("cache.dat", c.cache);
        auto io = createFileIO(morvoxFolderConfig());
        ASSERT_EQ(io->open("cache.dat", "rb"), kFileOk);
        auto store = open();
        const int banksBefore = store->bankCount();
        EXPECT_EQ(store->readCache(*io), c.read);
        EXPECT_LE(store->bankCount(), banksBefore + 1);

        // At a start the partial read is thrown away and the tree read instead.
        data.put("ambt.dat", c.cache);
        data.put("session.dat", "");
        store = open();
        EXPECT_EQ(describe(*store), "Strings*{Pads:Warm,Cold Bass:Deep,Sub} Mine{Bass:Fat,Round,Thin} "
                                    "| All{Pads:Warm,Cold Bass:Deep,Sub,Fat,Round,Thin}");
    }
}

} // namespace
} // namespace morvox
