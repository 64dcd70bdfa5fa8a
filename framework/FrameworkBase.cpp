/*
 * Ties a plug-in instance to what all instances of the process share, and to its folders on disk.
 * A counted lease sets up GUI support with the first instance and shuts it down with the last,
 * while VstInstInterface loads preferences and control maps on construction and releases the
 * preset store at the end. The autoload part looks for bank files in a folder and imports those
 * the library does not hold yet. The remaining functions build paths from the folder
 * configuration.
 */
#include "FrameworkBase.h"

#include "GuiSupport.h"
#include "KnownFolders.h"
#include "LoadTimeGlobals.h"
#include "Preferences.h"

#include <algorithm>

namespace morvox {

namespace {

// Guards the count and also the set-up and shutdown that hang on it, so one instance cannot start
// while the last one is still closing down.
std::mutex instanceMutex;
int instancesAlive = 0;

// Files of a folder (not its sub-folders, not hidden ones) with the extension, letter case ignored.
std::vector<juce::File> filesWithExtension(const juce::File& folder, const juce::String& extension)
{
    std::vector<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*",
                                                           juce::File::findFiles | juce::File::ignoreHiddenFiles))
        if (entry.getFile().getFileExtension().equalsIgnoreCase(extension))
            files.push_back(entry.getFile());
    return files;
}

} // namespace

// Creates the folder on each call if need be, so asking for the path has an effect on disk. The
// registry key plays no part.
juce::File getInstallDirectory(const std::string& productName, const std::string& /*registryKey*/)
{
    const auto folder = dataFolderPath(vendorName, productName);
    ensureFolder(folder);
    return juce::File(juce::String(folder.string()));
}

// ---------------------------------------------------------------------------------------------

SharedServicesLease::SharedServicesLease(LookAndFeelMaker defaultLook)
{
    // Held during the set-up, so a second instance built at the same moment waits until the shared
    // services are ready.
    const std::lock_guard<std::mutex> lock(instanceMutex);
    if (instancesAlive == 0)
        initialiseGuiSupport(defaultLook);
    // Counted only after the set-up: if that throws, the count stays at 0 and the next instance
    // tries again.
    ++instancesAlive;
}

// Counts this instance out once, however often it is called, and remembers whether it was the
// last: from 2 the count falls to 1 and the answer is false, from 1 to 0 it is true. The lock is
// kept in a member until the lease is destroyed, so a new instance waits for the whole teardown.
// The same thread must not call instanceCount() in between, as the mutex is not recursive.
bool SharedServicesLease::beginRelease()
{
    if (!released_) {
        releaseLock_ = std::unique_lock<std::mutex>(instanceMutex);
        released_ = true;
        last_ = --instancesAlive == 0;
    }
    return last_;
}

SharedServicesLease::~SharedServicesLease()
{
    // A derived constructor that failed never began the release.
    beginRelease();
    // Everything that saves (preferences, preset library, control maps) is gone by now.
    if (last_)
        shutdownGuiSupport();
}

int SharedServicesLease::instanceCount()
{
    const std::lock_guard<std::mutex> lock(instanceMutex);
    return instancesAlive;
}

// ---------------------------------------------------------------------------------------------

VstInstInterface::VstInstInterface(const std::string& product, LookAndFeelMaker defaultLook)
    : SharedServicesLease(defaultLook), VstInstPresetInterface(product, productShortName)
{
    // The control maps are saved into this folder; it must exist before the repository looks at it.
    ensureFolder(std::filesystem::path(getControlMapFolder()));
    // Every instance loads the file again; changes not saved yet survive the reload.
    sharedPreferences().load(juce::File(juce::String(getPreferencesFilePath())));
    // Only the first instance of the process finds the folder unread.
    controlManager_.mapRepository().setFolder(juce::File(juce::String(getControlMapFolder())));
    // Needs the folder set above, from which the maps come. With no current map nothing is
    // selected.
    if (const auto current = controlManager_.repositoryCurrentMap())
        controlManager_.selectMap(current->name());
}

// Begins the release here and not in the lease's destructor, so that the store is released under
// the instance lock, before GUI support goes. Only the last instance does this; the others leave
// the store to those still alive.
VstInstInterface::~VstInstInterface()
{
    if (beginRelease())
        releasePresetStore(); // writes the tag cache and saves a pending preference
}

std::string VstInstInterface::getDataFolder() const
{
    return getInstallDirectory(folderConfig()->productName, folderConfig()->registryKey)
        .getFullPathName()
        .toStdString();
}

std::string VstInstInterface::getPreferencesFilePath() const
{
    return (std::filesystem::path(getDataFolder()) / preferencesFileName).string();
}

// Only builds the path; the constructor creates the folder.
std::string VstInstInterface::getControlMapFolder() const
{
    return (std::filesystem::path(getDataFolder()) / folderConfig()->controlFolder).string();
}

// A short-lived file object is made just to ask for the data folder. The autoload folder below it
// may be missing, which autoload() checks.
std::string VstInstInterface::getAutoloadFolder()
{
    return (std::filesystem::path(createFileIO(*folderConfig())->getDataFolder()) / kAutoloadFolderName).string();
}

// ---------------------------------------------------------------------------------------------

void IAutoloaderSupport::autoload(const PresetFolderConfig& config)
{
    const juce::File folder { juce::String(getAutoloadFolder()) };
    if (!folder.isDirectory())
        return;
    juce::String extension(config.bankExtension);
    // JUCE returns a file's extension with its dot, so a configured "abc" has to become ".abc" to
    // match.
    if (!extension.startsWithChar('.'))
        extension = "." + extension;
    auto files = filesWithExtension(folder, extension);
    // Spares the loader when there is nothing to do. run() still checks each file again, as the
    // answer can change during the imports.
    const bool anyNew = std::any_of(files.begin(), files.end(),
                                    [this](const juce::File& file) { return !isBankFileLoaded(file); });
    if (!anyNew)
        return;
    BankAutoLoader(*this, std::move(files), config).run();
}

// The bank is looked up by the file's name without folder or extension, not by the file's content:
// "Bass.abc" asks for "Bass". A renamed file therefore counts as a new bank.
bool IAutoloaderSupport::isBankFileLoaded(const juce::File& file)
{
    return isBankLoaded(file.getFileNameWithoutExtension().toRawUTF8());
}

// Stricter than the base check: a bank that is in the library but not marked whole counts as not
// loaded.
bool VstInstInterface::isBankFileLoaded(const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    return IAutoloaderSupport::isBankFileLoaded(file) && isBankMarkedWhole(name.toRawUTF8());
}

BankAutoLoader::BankAutoLoader(IAutoloaderSupport& target, std::vector<juce::File> files,
                               const PresetFolderConfig& config)
    : target_(target), files_(std::move(files)), config_(config)
{
}

void BankAutoLoader::run()
{
    for (const auto& file : files_) {
        // A bank imported from an earlier file of the list counts.
        if (target_.isBankFileLoaded(file))
            continue;
        // A new file object for each file, as one object serves one file at a time. A file that
        // does not open is passed over and the rest still get their turn.
        auto io = createFileIO(config_);
        if (io->openAbsolute(file.getFullPathName().toRawUTF8(), "rb") == kFileOk) {
            target_.importBank(*io);
            io->close();
        }
    }
}

// ---------------------------------------------------------------------------------------------

std::string VstInstInterfaceWithSoundMap::getPresetCachePath()
{
    // The path is relative to the data folder, with the configuration's own separator, as the file
    // layer expects.
    const auto& config = *folderConfig();
    return config.presetFolder + config.pathSeparator + "presetCache.dat";
}

std::string VstInstInterfaceWithSoundMap::getMapBackgroundPath(bool absolute)
{
    const auto& config = *folderConfig();
    const std::string relative = config.presetFolder + config.pathSeparator + "mapBackground.png";
    if (!absolute)
        return relative;
    // The configured separator may be a backslash, which is an ordinary character in names outside
    // Windows. JUCE takes "/" on every platform, so "A\mapBackground.png" becomes
    // "A/mapBackground.png" before it is joined to the data folder.
    juce::String native(relative);
    native = native.replaceCharacter('\\', '/');
    return juce::File(juce::String(createFileIO(config)->getDataFolder())).getChildFile(native).getFullPathName().toStdString();
}

} // namespace morvox
