/*
 * Checks the order in which the environment decides the data folder, and that missing parents are
 * created. Each case sits in its own block, so its variables are restored before the next one
 * begins.
 */
#include "KnownFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace morvox {
namespace {

// Sets or clears one environment variable for the scope, restoring the old value after.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        // The old value is copied, because the pointer from getenv may become invalid once setenv
        // runs.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(KnownFolders, DataFolderFollowsTheOverrideThenXdgThenHome)
{
    {
        ScopedVariable data(kDataFolderVariable, "/tmp/morvox-data");
        ScopedVariable xdg("XDG_DATA_HOME", "/tmp/xdg");
        EXPECT_EQ(dataFolderPath("Ondrel", "Morvox"), "/tmp/morvox-data");
    }
    {
        // Set but empty counts as unset, so the choice falls through to XDG_DATA_HOME.
        ScopedVariable data(kDataFolderVariable, "");
        ScopedVariable xdg("XDG_DATA_HOME", "/tmp/xdg");
        EXPECT_EQ(dataFolderPath("Ondrel", "Morvox"), "/tmp/xdg/Ondrel/Morvox");
    }
    {
        ScopedVariable data(kDataFolderVariable, nullptr);
        ScopedVariable xdg("XDG_DATA_HOME", nullptr);
        ScopedVariable home("HOME", "/home/someone");
        EXPECT_EQ(dataFolderPath("Ondrel", "Morvox"), "/home/someone/.local/share/Ondrel/Morvox");
    }
}

TEST(KnownFolders, EnsureFolderCreatesMissingParents)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/morvox-known-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path root(pattern);
    EXPECT_TRUE(ensureFolder(root / "Ondrel" / "Morvox"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "Ondrel" / "Morvox"));
    EXPECT_TRUE(ensureFolder(root / "Ondrel" / "Morvox")); // already there
    std::filesystem::remove_all(root);
}

} // namespace
} // namespace morvox
