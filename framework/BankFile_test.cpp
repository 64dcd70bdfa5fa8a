#include "BankFile.h"

#include "EditFailures.h"

#include "PresetLibraryFixture.h"
#include "ReplacedMidRead.h"
#include "ScriptedUserDialogs.h"
#include "TestInstrument.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

namespace morvox {
namespace {

using namespace morvox::testing;

std::string chunk(const std::string& tag, const std::string& payload)
{
    std::string bytes = tag.substr(0, 4);
    bytes.push_back(char(payload.size() >> 8));
    bytes.push_back(char(payload.size() & 0xff));
    return bytes + payload;
}

// A bank file with one sub-bank of one preset holding the given pairs.
std::string bankFile(const std::string& bank, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string bytes = chunk("MVX2", "0000") + chunk("BANK", bank) + chunk("NBSB", "01") + chunk("SBNK", "Mono") +
                        chunk("NBPR", "01") + chunk("PRST", "Saw");
    char count[16];
    std::snprintf(count, sizeof count, "%.2d", int(pairs.size()));
    bytes += chunk("NBPA", count);
    for (const auto& [name, value] : pairs)
        bytes += chunk("PARA", name) + chunk("PARV", value);
    return bytes;
}

class BankFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeTree(data, { { "Source", { { "Leads", { "Saw", "Square", "Sync" } }, { "Pads", { "Warm" } } } } });
        data.put("save/P0/B0/I0/Parametres",
                 "Nom du fichier      : Source\n# a comment line\nATTACK_ENVELOPPE1 0.5\n@ATTR style=bright\n"
                 "CUTOFF 1.250000e-01\nLONELY");
        data.put("save/P0/B1/I0/Parametres", "");
        instrument = std::make_unique<TestInstrument>();
    }

    PresetBankStore& store() { return instrument->presetStore(); }

    // Exports into the file at path (relative to the data folder): the interface's answer.
    int exportTo(const std::string& path, int type)
    {
        auto io = createFileIO(*instrument->folderConfig());
        EXPECT_EQ(io->openAbsolute((data / path).string().c_str(), "wb"), kFileOk);
        const int result = type == 0 ? instrument->exportBank(io.get())
                         : type == 1 ? instrument->exportSubBank(io.get())
                                     : instrument->exportPreset(io.get());
        io->close();
        return result;
    }

    int importFrom(const std::string& path, VstInstPresetInterface::BankImport how = VstInstPresetInterface::BankImport::ByUser)
    {
        auto io = createFileIO(*instrument->folderConfig());
        EXPECT_EQ(io->openAbsolute((data / path).string().c_str(), "rb"), kFileOk);
        const int result = instrument->VstInstPresetInterface::importBank(io.get(), how);
        io->close();
        return result;
    }

    int importBytes(const std::string& bytes)
    {
        data.put("in.mvxbank2", bytes);
        return importFrom("in.mvxbank2");
    }

    ScopedDataFolder data;
    std::unique_ptr<TestInstrument> instrument;
    ScriptedUserDialogs dialogs;
    ScopedUserDialogs dialogsInUse { dialogs };
};

// Another process adds a bank that sorts before the current one: the export reads the library
// again and writes the current bank, found by its names, not the one now at its old position.
TEST_F(BankFiles, AnExportAfterAnotherProcessAddedABankBeforeTheCurrentOneWritesTheCurrentOne)
{
    instrument->storePlace({ 0, 0, 0 });
    instrument->setCurrentNames({ "Source", "Leads", "Saw" });
    {
        PresetBankStore other(*instrument->folderConfig());
        std::string bank = "Alpha", subBank = "Bells", preset = "Tubular";
        ASSERT_EQ(other.addBank(bank, subBank, preset), kStoreOk);
    }
    ASSERT_EQ(exportTo("out.mvxbank2", 0), 0);
    const std::string written = data.get("out.mvxbank2");
    EXPECT_NE(written.find("Square"), std::string::npos);
    EXPECT_EQ(written.find("Tubular"), std::string::npos);
    EXPECT_EQ(instrument->currentPlace(), (PresetPlace { 1, 0, 0 }));
}

TEST_F(BankFiles, WholeBankRoundTripKeepsNamesAndPairs)
{
    instrument->storePlace({ 0, 0, 0 });
    ASSERT_EQ(exportTo("out.mvxbank2", 0), 0);
    const std::string bytes = data.get("out.mvxbank2");
    // Header, BANK, NBSB, then the first sub-bank and preset with its four pairs (a lone last word
    // is dropped, an attribute line travels as its two words).
    const std::string head = chunk("MVX2", "0000") + chunk("BANK", "Source") + chunk("NBSB", "02") +
                             chunk("SBNK", "Leads") + chunk("NBPR", "03") + chunk("PRST", "Saw") + chunk("NBPA", "03") +
                             chunk("PARA", "ATTACK_ENVELOPPE1") + chunk("PARV", "0.5") + chunk("PARA", "@ATTR") +
                             chunk("PARV", "style=bright") + chunk("PARA", "CUTOFF") + chunk("PARV", "1.250000e-01");
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_NE(bytes.find(chunk("SBNK", "Pads") + chunk("NBPR", "01") + chunk("PRST", "Warm") + chunk("NBPA", "00")),
              std::string::npos);

    ASSERT_EQ(importFrom("out.mvxbank2"), kBankFileOk);
    EXPECT_EQ(describe(store()), "Source{Leads:Saw,Square,Sync Pads:Warm} Source0{Leads:Saw,Square,Sync Pads:Warm} "
                                 "| All{Leads:Saw,Square,Sync,Saw,Square,Sync Pads:Warm,Warm}");
    EXPECT_TRUE(store().isUserBank(1));
    EXPECT_EQ(data.get("save/P1/NomPreset").substr(0, 7), "Source0");
    // Written in text mode: one "name value" line per pair.
    EXPECT_EQ(data.get("save/P1/B0/I0/Parametres"),
              "ATTACK_ENVELOPPE1 0.5\r\n@ATTR style=bright\r\nCUTOFF 1.250000e-01\r\n");
    EXPECT_EQ(data.get("save/P1/B1/I0/Parametres"), "");
    EXPECT_EQ(data.get("save/P1/B0/I2/NomInstrument"), "Sync");
}

// Another process renames a longer file over a preset's file as the export reaches its end: the
// export ends, with the pairs of the file it opened (its pair reader once kept appending empty
// entries for ever).
TEST_F(BankFiles, AnExportEndsWhenAPresetFileIsReplacedByALongerOne)
{
    instrument->storePlace({ 0, 0, 0 });
    const std::string opened = data.get("save/P0/B0/I0/Parametres");
    std::string longer;
    for (int i = 0; i < 500; ++i)
        longer += "KEY" + std::to_string(i) + " 0.25\n";
    testing::ReplacedMidRead replace("P0/B0/I0/Parametres", std::int64_t(opened.size()), longer);
    ASSERT_EQ(exportTo("out.mvxbank2", 0), 0);
    EXPECT_TRUE(replace.replaced());
    const std::string bytes = data.get("out.mvxbank2");
    EXPECT_NE(bytes.find(chunk("PRST", "Saw") + chunk("NBPA", "03") + chunk("PARA", "ATTACK_ENVELOPPE1")),
              std::string::npos);
    EXPECT_EQ(bytes.find("KEY0"), std::string::npos);
}

TEST_F(BankFiles, SubBankAndPresetExportImportAsBanksOfTheirOwn)
{
    instrument->storePlace({ 0, 0, 2 });
    ASSERT_EQ(exportTo("sub.mvxbank2", 1), 0);
    ASSERT_EQ(exportTo("one.mvxbank2", 2), 0);
    ASSERT_EQ(importFrom("sub.mvxbank2"), kBankFileOk);
    ASSERT_EQ(importFrom("one.mvxbank2"), kBankFileOk);
    EXPECT_EQ(describe(store()), "Source{Leads:Saw,Square,Sync Pads:Warm} Source0{Leads:Saw,Square,Sync} "
                                 "Source1{Leads:Sync} | All{Leads:Saw,Square,Sync,Saw,Square,Sync,Sync Pads:Warm}");
    EXPECT_EQ(data.get("save/P2/B0/I0/Parametres"), "values of\r\n"); // a lone last word is dropped
}

TEST_F(BankFiles, ExportOfAllOrAMissingPartOrAFailedWriteAnswersOne)
{
    instrument->storePlace({ 1, 0, 0 }); // "All" has no folder
    EXPECT_EQ(exportTo("all.mvxbank2", 0), 1);
    instrument->storePlace({ 0, 5, 0 });
    EXPECT_EQ(exportTo("missing.mvxbank2", 1), 1);
    EXPECT_EQ(instrument->exportBank(nullptr), 1);

    instrument->storePlace({ 0, 0, 0 });
    {
        ScopedFileFault full(FileOperation::Write, "full.mvxbank2");
        EXPECT_EQ(exportTo("full.mvxbank2", 0), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(data / "full.mvxbank2")); // no partial file
}

// Stray numbered folders past the library's own (no name file, or beyond a gap) are not part of it.
TEST_F(BankFiles, AWholeBankExportCountsAsTheLibraryDoes)
{
    instrument->storePlace({ 0, 0, 0 });
    ASSERT_EQ(exportTo("before.mvxbank2", 0), 0);
    for (const char* stray : { "save/P0/B2/I0/Parametres", "save/P0/B0/I3/Parametres", "save/P0/B0/I5/NomInstrument",
                               "save/P0/B1/I1/stray.txt" })
        data.put(stray, "stray");
    ASSERT_EQ(exportTo("after.mvxbank2", 0), 0);
    EXPECT_EQ(data.get("after.mvxbank2"), data.get("before.mvxbank2"));
    ASSERT_EQ(exportTo("sub.mvxbank2", 1), 0);
    EXPECT_NE(data.get("sub.mvxbank2").find(chunk("NBPR", "03")), std::string::npos);
}

// A renumbering that could not move the folders leaves entries in other entries' numbers: an
// export writes the entry chosen, by the folder the library keeps for it, or refuses.
TEST_F(BankFiles, AnExportWritesTheEntryChosenWhateverItsFolderNumber)
{
    {
        ScopedFileFault refused(FileOperation::Rename, "");
        ASSERT_EQ(store().renameSubBank("AAPads", 0, 1), kStoreOk);
    }
    ASSERT_EQ(describe(store()), "Source{AAPads:Warm Leads:Saw,Square,Sync} | All{AAPads:Warm Leads:Saw,Square,Sync}");
    ASSERT_EQ(data.get("save/P0/B1/NomBanque").substr(0, 6), "AAPads") << "still in its old folder";
    instrument->storePlace({ 0, 0, 0 });
    ASSERT_EQ(exportTo("sub.mvxbank2", 1), 0);
    ASSERT_EQ(exportTo("one.mvxbank2", 2), 0);
    instrument->storePlace({ 0, 1, 2 });
    ASSERT_EQ(exportTo("sync.mvxbank2", 2), 0);
    const std::string head = chunk("MVX2", "0000") + chunk("BANK", "Source") + chunk("NBSB", "01");
    const std::string warm = head + chunk("SBNK", "AAPads") + chunk("NBPR", "01") + chunk("PRST", "Warm");
    EXPECT_EQ(data.get("sub.mvxbank2").substr(0, warm.size()), warm);
    EXPECT_EQ(data.get("one.mvxbank2").substr(0, warm.size()), warm);
    const std::string sync = head + chunk("SBNK", "Leads") + chunk("NBPR", "01") + chunk("PRST", "Sync");
    EXPECT_EQ(data.get("sync.mvxbank2").substr(0, sync.size()), sync);

    // A folder that holds another name than the library lists (another program changed it
    // unseen) is not exported under the listed one.
    const std::string syncName = data.get("save/P0/B0/I2/NomInstrument");
    data.put("save/P0/B0/I2/NomInstrument", "Other");
    takeEditFailure();
    EXPECT_EQ(exportTo("other.mvxbank2", 2), 1);
    EXPECT_EQ(takeEditFailure(), kBankFileNotAsListed);

    // A name of several words (an imported bank's) is its name file's whole first line.
    data.put("save/P0/B0/I2/NomInstrument", syncName);
    ASSERT_EQ(store().renameBank("Sound Source", 0), kStoreOk);
    ASSERT_EQ(exportTo("words.mvxbank2", 0), 0);
    EXPECT_NE(data.get("words.mvxbank2").find(chunk("BANK", "Sound Source")), std::string::npos);
}

TEST_F(BankFiles, TheExampleOfTheFormatReadsAsOnePair)
{
    const std::string bytes = bankFile("Leads", { { "ATTACK_ENVELOPPE1", "0.5" } });
    EXPECT_EQ(bytes.substr(10, 11), std::string("BANK\0\x05Leads", 11));
    ASSERT_EQ(importBytes(bytes), kBankFileOk);
    EXPECT_EQ(store().bankName(0), "Leads"); // sorted before "Source", its folder renumbered
    EXPECT_EQ(data.get("save/P0/B0/NomBanque"), "Mono");
}

TEST_F(BankFiles, RefusedFilesLeaveLibraryAndTreeAsTheyWere)
{
    const std::string good = bankFile("Leads", { { "CUTOFF", "0.5" } });
    std::string longLength = good;
    longLength[4] = char(0x02); // header length 512 + 4, past the file
    const std::string oversize = chunk("MVX2", "0000") + std::string("BANK\x02\x01", 6) + std::string(513, 'x');
    const struct {
        const char* what;
        std::string bytes;
        int status;
    } cases[] = {
        { "second chunk is no BANK", chunk("MVX2", "0000") + chunk("BNAK", "x") + chunk("NBSB", "01"), kBankFileNoBankChunk },
        { "ends inside the second chunk", good.substr(0, 14), kBankFileShortRead },
        { "ends inside the third chunk", good.substr(0, 23), kBankFileShortRead },
        { "ends inside a value", good.substr(0, good.size() - 1), kBankFileShortRead },
        { "length past the end", longLength, kBankFileShortRead },
        { "payload above 512 bytes", oversize, kBankFileShortRead },
        { "no sub-banks", chunk("MVX2", "0000") + chunk("BANK", "x") + chunk("NBSB", "00"), kBankFileBadCount },
        { "a count that is no number", chunk("MVX2", "0000") + chunk("BANK", "x") + chunk("NBSB", "zz"), kBankFileBadCount },
        { "more sub-banks than ids tell apart", chunk("MVX2", "0000") + chunk("BANK", "x") + chunk("NBSB", "999"),
          kBankFileBadCount },
        { "a negative parameter count", bankFile("x", {}).substr(0, bankFile("x", {}).size() - 8) + chunk("NBPA", "-1"),
          kBankFileBadCount },
        { "more chunks than counted", good + chunk("SBNK", "Extra"), kBankFileTrailingData },
        { "a NaN value", bankFile("x", { { "CUTOFF", "nan" } }), kBankFileBadText },
        { "an infinite value", bankFile("x", { { "CUTOFF", "1e999" } }), kBankFileBadText },
        { "a value of two words", bankFile("x", { { "CUTOFF", "0.5\nNEXT" } }), kBankFileBadText },
        { "an empty name", bankFile("x", { { "", "0.5" } }), kBankFileBadText },
        { "a control byte in a bank name", bankFile(std::string("a\nb"), {}), kBankFileBadText },
        { "a bank name of 128 bytes", bankFile(std::string(128, 'n'), {}), kBankFileBadText },
    };
    const std::string library = describe(store());
    const std::string tree = diskTree(data);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.requests.clear();
        EXPECT_EQ(importBytes(c.bytes), c.status);
        EXPECT_EQ(describe(store()), library);
        EXPECT_EQ(diskTree(data), tree);
        // Only a file whose second chunk is no BANK is reported, and once.
        if (c.status == kBankFileNoBankChunk) {
            ASSERT_EQ(dialogs.requests.size(), 1u);
            EXPECT_EQ(dialogs.requests[0].kind, "message");
            EXPECT_EQ(dialogs.requests[0].title, "Import failed");
            EXPECT_EQ(dialogs.requests[0].detail, "Your file seems to be corrupted !");
        } else {
            EXPECT_TRUE(dialogs.requests.empty());
        }
    }
    // A zero parameter count, and names with spaces inside, are fine.
    EXPECT_EQ(importBytes(bankFile("Bank name", {})), kBankFileOk);
    EXPECT_EQ(store().bankName(0), "Bank name");
}

TEST_F(BankFiles, AFailedTreeWriteLeavesNoPartialFolder)
{
    const std::string library = describe(store());
    const std::string tree = diskTree(data);
    {
        ScopedFileFault full(FileOperation::Write, "Parametres");
        EXPECT_EQ(importBytes(bankFile("Leads", { { "CUTOFF", "0.5" } })), kBankFileTreeError);
    }
    EXPECT_EQ(describe(store()), library);
    EXPECT_EQ(diskTree(data), tree);
    // A folder of the next number that appeared meanwhile is not written over.
    data.put("save/P1/NomPreset", "Stray");
    EXPECT_EQ(importBytes(bankFile("Leads", {})), kBankFileTreeError);
    EXPECT_EQ(data.get("save/P1/NomPreset"), "Stray");
    EXPECT_EQ(describe(store()), library);
}

// The autoload imports quietly: a file whose second chunk is no BANK is refused without a box.
TEST_F(BankFiles, TheAutoloadShowsNoBox)
{
    data.put("in.mvxbank2", chunk("MVX2", "0000") + chunk("BNAK", "x") + chunk("NBSB", "01"));
    EXPECT_EQ(importFrom("in.mvxbank2", VstInstPresetInterface::BankImport::Autoload), kBankFileNoBankChunk);
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(store().bankCount(), 1);
}

TEST_F(BankFiles, SkippingLoadedBanksAndUniqueNames)
{
    data.put("in.mvxbank2", bankFile("Source", { { "CUTOFF", "0.25" } }));
    // The library's bank of that name lacks the file's preset: it comes in (a bank left half
    // imported is made whole), once; then the bank counts as loaded.
    const std::string before = describe(store());
    EXPECT_EQ(importFrom("in.mvxbank2", VstInstPresetInterface::BankImport::Autoload), kBankFileOk);
    EXPECT_EQ(describe(store()), "Source{Leads:Saw,Square,Sync Mono:Saw Pads:Warm} | All{Leads:Saw,Square,Sync Mono:Saw Pads:Warm}")
        << before;
    EXPECT_EQ(data.get("save/P0/B1/I0/Parametres"), "CUTOFF 0.25\n");
    EXPECT_TRUE(std::filesystem::exists(data / "save/P0/Whole"));
    ASSERT_EQ(store().removeSubBank(0, 1), kStoreOk); // the user deletes it again
    EXPECT_EQ(importFrom("in.mvxbank2", VstInstPresetInterface::BankImport::Autoload), kBankFileAlreadyLoaded);
    EXPECT_EQ(store().bankCount(), 1);
    EXPECT_EQ(store().subBankCount(0), 2);
    EXPECT_EQ(importFrom("in.mvxbank2"), kBankFileOk);
    EXPECT_EQ(importFrom("in.mvxbank2"), kBankFileOk);
    EXPECT_EQ(store().bankName(1), "Source0");
    EXPECT_EQ(store().bankName(2), "Source1");
}

TEST_F(BankFiles, FuzzedFilesAreReadOrRefusedCleanly)
{
    instrument->storePlace({ 0, 0, 0 });
    ASSERT_EQ(exportTo("out.mvxbank2", 0), 0);
    const std::string good = data.get("out.mvxbank2");
    std::mt19937 random(20);
    auto check = [&](const std::string& bytes) {
        const std::string library = describe(store());
        const int banks = store().bankCount();
        const int status = importBytes(bytes);
        if (status != kBankFileOk)
            EXPECT_EQ(describe(store()), library);
        else
            EXPECT_EQ(store().bankCount(), banks + 1);
        return status;
    };
    for (std::size_t n = 0; n < good.size(); n += 3)
        EXPECT_LT(check(good.substr(0, n)), 0) << n;
    for (int i = 0; i < 150; ++i) {
        std::string bytes = good;
        const int flips = 1 + int(random() % 3);
        for (int f = 0; f < flips; ++f)
            bytes[random() % bytes.size()] = char(random());
        check(bytes);
    }
    // Lengths and counts at their extremes.
    for (const char* count : { "2147483647", "-2147483648", "99999999999", "1e9" }) {
        std::string bytes = good;
        const std::size_t at = bytes.find("NBPR");
        bytes.replace(at, 8, chunk("NBPR", count));
        check(bytes);
    }
}

} // namespace
} // namespace morvox
