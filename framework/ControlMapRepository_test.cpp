/*
 * Runs the control map repository against real files, from the scan on opening to the save in its
 * destructor. A test puts files in the data folder, opens a repository on it, changes maps in
 * memory and lets the repository go, then looks at the files or opens another repository to see
 * what was kept. Because the save runs on destruction, checks on saved files stand after the block
 * that owns the repository. Trouble comes from the file fault hook, FIFOs, damaged texts and deep
 * nesting.
 */
#include "ControlMapRepository.h"

#include "FileIO.h"
#include "LoadTimeGlobals.h"
#include "RecordingLogger.h"
#include "TestDataFolder.h"
#include "TestTimeLimit.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace morvox {
namespace {

// A negative id leaves the attribute out, so that the scan has to number the map itself. Nothing
// is escaped: names and controls must be valid XML already.
std::string mapFile(const std::string& name, int id, const std::string& controls = {})
{
    return "<map name=\"" + name + "\"" + (id >= 0 ? " id=\"" + std::to_string(id) + "\"" : std::string())
         + "><map name=\"map\">" + controls + "</map></map>";
}

// Runs work on a thread with a stack of 1 MB, as a host's worker thread may have.
void onSmallStack(std::function<void()> work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_t thread;
    // A lambda without captures converts to the function pointer pthread_create wants. The pointer
    // it gets is to this function's own parameter, which stays alive until the join.
    auto run = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

class Repository : public ::testing::Test {
protected:
    juce::File folder() const { return juce::File(juce::String((data.path() / "control").string())); }
    void put(const std::string& name, const std::string& text) const { data.put("control/" + name, text); }
    // A repository that has read the folder.
    std::unique_ptr<ControlMapRepository> open() const
    {
        // Letting the returned pointer go runs saveAll, so even a test that merely reads maps
        // writes to the folder at its end.
        auto r = std::make_unique<ControlMapRepository>();
        r->setFolder(folder());
        return r;
    }
    ScopedDataFolder data;
};

TEST_F(Repository, ScanNamesMapsByFileAndGivesFreeIds)
{
    put("Live.xml", mapFile("Live", 3, "<control type=\"cc\" id=\"7\"><entry param=\"12\"/></control>"));
    put("Studio.XML", mapFile("Studio", 3));
    put("Keys.xml", mapFile("Other", 0));
    put("NoId.xml", mapFile("NoId", -1));
    put("broken.xml", "not a map at all");
    put("notes.txt", mapFile("notes", 9));
    auto r = open();
    EXPECT_TRUE(r->folderSet());
    EXPECT_EQ(r->names(), juce::StringArray({"Keys", "Live", "NoId", "Studio", "broken"}));
    EXPECT_EQ(r->get("Keys")->name(), "Keys"); // the file's name, not the root's
    EXPECT_EQ(r->get("Live")->controllerOf(12), 7);
    // Files in name order: Keys 0, Live 3, NoId gets 1, Studio's 3 is taken so it gets 2, broken 4.
    EXPECT_EQ(r->get("Keys")->id(), 0);
    EXPECT_EQ(r->get("Live")->id(), 3);
    EXPECT_EQ(r->get("NoId")->id(), 1);
    EXPECT_EQ(r->get("Studio")->id(), 2);
    EXPECT_EQ(r->get("broken")->id(), 4);
    EXPECT_TRUE(r->get("broken")->entries().empty());
    // The one line comes from broken.xml: giving out a free id and overriding the root's name
    // Other are not reported as problems.
    EXPECT_EQ(r->loadProblems().size(), 1);
    // No "configurations.props": the first map by name is current.
    EXPECT_EQ(r->current()->name(), "Keys");
}

TEST_F(Repository, MissingFolderIsCreatedAndEverythingSavedAtTheEnd)
{
    ASSERT_FALSE(folder().exists());
    {
        auto r = open();
        EXPECT_TRUE(folder().isDirectory());
        EXPECT_TRUE(r->names().isEmpty());
        EXPECT_EQ(r->current(), nullptr);
        // The id is 0, reserved until add stores the map. setCurrent must follow add, because it
        // ignores a name that is not held.
        ControlMap m(r->nextFreeId(), "New");
        m.assign(ControllerNRPN, 133, 5);
        r->add("New", m);
        r->setCurrent("New");
    }
    EXPECT_NE(data.get("control/New.xml").find("id=\"133\""), std::string::npos);
    auto again = open();
    EXPECT_EQ(again->current()->name(), "New");
    EXPECT_EQ(again->get("New")->controllerOf(5), 133);
}

// What a kill leaves is the folder as it is at that moment: copied at each write of the save.
TEST_F(Repository, ASaveStoppedHalfWayLeavesNoExtraMap)
{
    put("Live.xml", mapFile("Live", 3));
    std::vector<std::filesystem::path> stops;
    // Beside the data folder and not inside "control", so that the recursive copy does not take
    // earlier copies along.
    const auto copies = data.path().parent_path() / "stopped";
    setFileFaultHook([&](FileOperation op, const std::string& path) {
        if (op == FileOperation::Write && path.find("control") != std::string::npos) {
            stops.push_back(copies / std::to_string(stops.size()));
            std::filesystem::create_directories(stops.back());
            std::filesystem::copy(data / "control", stops.back(), std::filesystem::copy_options::recursive);
        }
        return false;
    });
    {
        auto r = open();
        ControlMap m = *r->get("Live");
        m.assign(ControllerCC, 7, 12);
        r->replace("Live", m);
    }
    // The hook refers to stops and copies, locals of this test, so it must be cleared before they
    // go. It must not add to stops either while the loop below walks it.
    setFileFaultHook({});
    ASSERT_FALSE(stops.empty()); // the map is written through the file layer
    EXPECT_NE(data.get("control/Live.xml").find("type=\"cc\" id=\"7\""), std::string::npos);
    for (const auto& stop : stops) {
        ControlMapRepository r;
        r.setFolder(juce::File(juce::String(stop.string())));
        EXPECT_EQ(r.names(), juce::StringArray({ "Live" })) << stop;
        EXPECT_TRUE(r.loadProblems().isEmpty()) << r.loadProblems().joinIntoString("; ");
        const int32_t controller = r.get("Live")->controllerOf(12);
        EXPECT_TRUE(controller == -1 || controller == 7) << "the old map or the new one, whole: " << controller;
    }
}

TEST_F(Repository, ASaveThatFailsIsLoggedAndKeepsTheOldFile)
{
    put("Live.xml", mapFile("Live", 3));
    const std::string before = data.get("control/Live.xml");
    testing::RecordingLogger log;
    setFileFaultHook([](FileOperation op, const std::string& path) {
        // Eight is the length of "Live.xml". The size is tested first, so that the start position
        // cannot wrap below zero for a shorter path. The write of configurations.props does not
        // match and goes through.
        return op == FileOperation::Write && path.size() > 8 && path.compare(path.size() - 8, 8, "Live.xml") == 0;
    });
    {
        auto r = open();
        ControlMap m = *r->get("Live");
        m.assign(ControllerCC, 7, 12);
        r->replace("Live", m);
    }
    setFileFaultHook({});
    EXPECT_EQ(data.get("control/Live.xml"), before);
    EXPECT_TRUE(log.containing("cannot save the control map Live").isNotEmpty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data / "control"), {}), 2) // and configurations
        << "no unfinished file stays";
}

TEST_F(Repository, AddReplaceRemoveThrowTheirErrors)
{
    auto r = open();
    const int32_t a = r->nextFreeId();
    const int32_t b = r->nextFreeId();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    r->add("A", ControlMap(a, "A"));
    try {
        // add drops the reservation before it looks at the name, so even this failing call frees
        // id 1.
        r->add("A", ControlMap(b, "A"));
        FAIL();
    } catch (const ControlMapAlreadyExists& e) {
        EXPECT_STREQ(e.what(), "could not add configuration, already exists");
    }
    EXPECT_EQ(r->nextFreeId(), 1); // the failed add gave its id back
    try {
        r->remove("B");
        FAIL();
    } catch (const ControlMapNotFound& e) {
        EXPECT_STREQ(e.what(), "could not remove configuration, does not exists");
    }
    try {
        r->replace("B", ControlMap(1, "B"));
        FAIL();
    } catch (const ControlMapNotFound& e) {
        EXPECT_STREQ(e.what(), "could not save configuration, does not exists");
    }
    // None of these names is held, so add gets past its duplicate check to the name check. Two are
    // blank, two start with a dot and two hold a separator.
    for (const char* bad : {"", "  ", ".hidden", "../escape", "a/b", "a\\b"})
        EXPECT_THROW(r->add(bad, ControlMap(7, bad)), ControlMapInvalidName) << bad;
    EXPECT_EQ(r->names(), juce::StringArray({"A"}));

    ControlMap changed(a, "A");
    changed.assign(ControllerCC, 1, 1);
    r->replace("A", changed);
    EXPECT_EQ(r->get("A")->controllerOf(1), 1);
    // The argument is the stored object itself; replace compares the addresses and skips the
    // assignment.
    r->replace("A", *r->get("A")); // itself: unchanged
    EXPECT_EQ(r->get("A")->controllerOf(1), 1);
}

TEST_F(Repository, RemoveMovesTheCurrentMapAndTheFinalSaveDeletesFirst)
{
    for (const char* n : {"A", "B", "C"})
        put(std::string(n) + ".xml", mapFile(n, -1));
    data.put("control/configurations.props", "");
    {
        auto r = open();
        r->setCurrent("B");
        // The next name, C, becomes current. When C goes in turn, nothing follows it and the
        // choice wraps to the first, A.
        r->remove("B");
        EXPECT_EQ(r->current()->name(), "C");
        r->remove("C");
        EXPECT_EQ(r->current()->name(), "A");
        // C.xml stays queued for deletion although a map C exists again. The save therefore has to
        // delete before it writes, or the new file would be lost.
        r->add("C", ControlMap(r->nextFreeId(), "C")); // removed, then added again
        r->remove("A");
        EXPECT_EQ(r->current()->name(), "C");
        // C is the last map left: its successor wraps round to itself, which remove turns into no
        // current map. The add that follows does not select C.
        r->remove("C");
        EXPECT_EQ(r->current(), nullptr);
        r->add("C", ControlMap(r->nextFreeId(), "C"));
        EXPECT_EQ(r->nameOfId(12345), "");
        EXPECT_TRUE(r->isSharedEmptyMap(r->get(r->nameOfId(12345)).get()));
    }
    EXPECT_FALSE(std::filesystem::exists(data.path() / "control/A.xml"));
    EXPECT_FALSE(std::filesystem::exists(data.path() / "control/B.xml"));
    EXPECT_TRUE(std::filesystem::exists(data.path() / "control/C.xml"));
}

// A file edited by hand with errors stays as it is on disk until its map is changed.
TEST_F(Repository, FilesReadWithProblemsAreRewrittenOnlyOnceChanged)
{
    const std::string broken = "<map name=\"B\"><map name=\"map\"><control type=\"cc\" id=\"7\">";
    // Param 1 is sound and loads, "oops" is a problem. Changed.xml has been given id 1 before this
    // file is reached, so this map becomes 2 in memory. The revision is noted after that, so the
    // renumbering is no change and the file keeps id 1.
    const std::string partly = mapFile("P", 1, "<control type=\"cc\" id=\"7\"><entry param=\"1\"/><entry param=\"oops\"/></control>");
    put("Broken.xml", broken);
    put("Partly.xml", partly);
    put("Changed.xml", broken);
    {
        auto r = open();
        EXPECT_EQ(r->get("Partly")->controllerOf(1), 7);
        // Changes the stored map through the shared pointer, without replace. saveAll notices
        // because the revision differs from the one noted at the scan.
        r->get("Changed")->assign(ControllerCC, 9, 3);
    }
    EXPECT_EQ(data.get("control/Broken.xml"), broken);
    EXPECT_EQ(data.get("control/Partly.xml"), partly);
    EXPECT_NE(data.get("control/Changed.xml").find("id=\"9\""), std::string::npos);
}

// Files nested thousands of levels deep are refused before parsing, listed, and kept as they are.
TEST_F(Repository, DeeplyNestedFilesAreRefusedAndLeftAsTheyAre)
{
    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<map>";
    put("A.xml", mapFile("A", 0));
    put("Deep.xml", deep);
    put("configurations.props", "<PROPERTIES>" + deep);
    juce::StringArray problems;
    juce::StringArray names;
    // The repository is made and destroyed inside the work, so both the scan and the last save run
    // on the small stack. The results are read after the join.
    onSmallStack([&] {
        auto r = open();
        problems = r->loadProblems();
        names = r->names();
        // Even with a current map to write down, the save leaves configurations.props alone,
        // because it reads that file again first and is refused.
        r->setCurrent("A");
    });
    EXPECT_EQ(names, juce::StringArray({"A", "Deep"}));
    EXPECT_EQ(problems, juce::StringArray({"Deep.xml: nested deeper than 64 levels; not read",
                                            "configurations.props: nested deeper than 64 levels; not read"}));
    EXPECT_EQ(data.get("control/Deep.xml"), deep);
    EXPECT_EQ(data.get("control/configurations.props"), "<PROPERTIES>" + deep);
}

// A FIFO (or anything but a regular file) where a map or the defaults should be is refused at once,
// said, and left as it is: a read would wait for a writer for good.
TEST_F(Repository, FilesThatAreNotRegularAreRefusedWithoutWaiting)
{
    put("A.xml", mapFile("A", 0));
    put("B.xml", mapFile("B", 1));
    const auto fifo = [&](const std::string& name) { return (data.path() / "control" / name).string(); };
    ASSERT_EQ(::mkfifo(fifo("Stuck.xml").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifo(configurationsFileName.toStdString()).c_str(), 0600), 0);
    // The work shares ownership of the results and copies the folder, so it refers to nothing
    // local to the test, even if the test returns at a failed assertion while the work is stuck.
    auto problems = std::make_shared<juce::StringArray>();
    auto names = std::make_shared<juce::StringArray>();
    ASSERT_TRUE(endsWithin(std::chrono::seconds(10), [problems, names, folder = folder()] {
        // Destroyed inside the timed work, so the last save, which opens configurations.props
        // again, is under the limit as well.
        ControlMapRepository r;
        r.setFolder(folder);
        *problems = r.loadProblems();
        *names = r.names();
        r.setCurrent("B");
    }));
    EXPECT_EQ(*names, juce::StringArray({"A", "B", "Stuck"}));
    EXPECT_EQ(*problems, juce::StringArray({"Stuck.xml: cannot be read", "configurations.props: cannot be read"}));
    for (const std::string& name : {std::string("Stuck.xml"), configurationsFileName.toStdString()})
        EXPECT_TRUE(std::filesystem::is_fifo(fifo(name))) << name;
}

TEST_F(Repository, ConfigurationsNameTheCurrentMap)
{
    put("A.xml", mapFile("A", 0));
    put("B.xml", mapFile("B", 1));
    {
        auto r = open();
        r->setCurrent("B");
        r->setCurrent("Nothing"); // not held: unchanged
    }
    EXPECT_NE(data.get("control/configurations.props").find("B"), std::string::npos);
    EXPECT_EQ(open()->current()->name(), "B");
    // The repository opened on the line above was a temporary and has saved already, so it cannot
    // write B.xml back after this.
    std::filesystem::remove(data.path() / "control/B.xml");
    EXPECT_EQ(open()->current()->name(), "A"); // the named map is gone: the first by name
}

// A damaged "configurations.props" of thousands of values: the default map's name is read wherever
// it stands, the later of two values wins, and only the first 1024 others are kept and written back.
TEST_F(Repository, ADamagedConfigurationsFileKeepsOnlyWhatItHoldsOfUse)
{
    put("A.xml", mapFile("A", 0));
    put("B.xml", mapFile("B", 1));
    const auto value = [](const std::string& name, const std::string& val) {
        return "<VALUE name=\"" + name + "\" val=\"" + val + "\"/>";
    };
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
    for (int i = 0; i < 3000; ++i) {
        text += value("junk" + std::to_string(i), std::to_string(i)) + "\n";
        // By now 1501 junk names have gone by, past the 1024 that are kept, yet default is still
        // taken. The value with an empty name is skipped and does not count towards the limit.
        if (i == 1500)
            text += value("default", "A") + value("", "nameless") + "\n";
    }
    // junk5 is among the kept names, so its repeat replaces the value although the limit is
    // reached; default changes from A to B likewise.
    text += value("junk5", "later") + value("default", "B") + "\n</PROPERTIES>\n";
    put("configurations.props", text);
    {
        auto r = open();
        EXPECT_EQ(r->current()->name(), "B");
    }
    const std::string saved = data.get("control/configurations.props");
    std::size_t values = 0;
    for (std::size_t at = saved.find("<VALUE"); at != std::string::npos; at = saved.find("<VALUE", at + 1))
        ++values;
    EXPECT_EQ(values, 1 + 1024u);
    EXPECT_NE(saved.find(value("default", "B")), std::string::npos);
    EXPECT_NE(saved.find(value("junk0", "0")), std::string::npos);
    EXPECT_NE(saved.find(value("junk5", "later")), std::string::npos);
    EXPECT_NE(saved.find(value("junk1023", "1023")), std::string::npos);
    EXPECT_EQ(saved.find("\"junk1024\""), std::string::npos);
    EXPECT_EQ(saved.find("nameless"), std::string::npos);
    EXPECT_EQ(open()->current()->name(), "B") << "as written back";
}

TEST_F(Repository, OnlyTheFirstExistingFolderIsRead)
{
    ControlMapRepository r;
    r.setFolder(juce::File()); // no folder: nothing, and nothing saved at the end
    EXPECT_FALSE(r.folderSet());
    r.add("Mem", ControlMap(r.nextFreeId(), "Mem"));
    put("X.xml", mapFile("X", 0));
    // The empty path above did not count as the first call, so this one still loads the folder,
    // and its scan clears the maps held in memory. Now that a folder is set, the later setFolder
    // returns at once.
    r.setFolder(folder());
    EXPECT_TRUE(r.contains("X"));
    EXPECT_FALSE(r.contains("Mem")); // the scan starts afresh
    put("Y.xml", mapFile("Y", 1));
    r.setFolder(folder());
    EXPECT_FALSE(r.contains("Y"));
}

} // namespace
} // namespace morvox
