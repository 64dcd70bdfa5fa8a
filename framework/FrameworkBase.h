#pragma once
// The framework's base of an instrument plug-in class.
//
// The first instance of the process starts the shared services (GUI support, the preferences and,
// with them, the preset library and control maps); the last one releases them. A process-wide
// lock keeps instances that hosts create and destroy on several threads from overlapping those
// steps. The last instance saves everything before GUI support stops, which is why the lease on
// the shared services is the first base: it is built first and goes last.
#include "ControlManager.h"
#include "FileIO.h"
#include "GuiSupport.h"
#include "PresetInterface.h"
#include "SoundMapSupport.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace morvox {

// The data folder (created when missing) of a product; there is no registry on Linux.
juce::File getInstallDirectory(const std::string& productName, const std::string& registryKey);

class IAutoloaderSupport
{
public:
    virtual ~IAutoloaderSupport() = default;
    virtual bool isBankLoaded(const char* bankName) = 0;
    // Whether the bank of an autoload file counts as loaded: by default a bank of the file's name.
    virtual bool isBankFileLoaded(const juce::File& file);
    virtual bool importBank(CCPFileIO& file) = 0;
    virtual std::string getAutoloadFolder() = 0;
    // Imports the bank files of the autoload folder whose names are not loaded banks yet.
    // Missing folders, unreadable files and failed imports end quietly.
    virtual void autoload(const PresetFolderConfig& config);
};

// Imports a list of bank files; run on the calling thread.
class BankAutoLoader
{
public:
    BankAutoLoader(IAutoloaderSupport& target, std::vector<juce::File> files, const PresetFolderConfig& config);
    void run();

private:
    IAutoloaderSupport& target_;
    std::vector<juce::File> files_;
    PresetFolderConfig config_;
};

// Counts the instances of the process and holds the shared services for them: GUI support, drawn
// with the first instance's look.
class SharedServicesLease
{
public:
    static int instanceCount();

protected:
    explicit SharedServicesLease(LookAndFeelMaker defaultLook);
    ~SharedServicesLease();
    SharedServicesLease(const SharedServicesLease&) = delete;
    SharedServicesLease& operator=(const SharedServicesLease&) = delete;

    // First step of the instance's destruction: takes the process-wide instance lock, held until
    // the lease goes, and answers whether this is the last instance.
    bool beginRelease();

private:
    std::unique_lock<std::mutex> releaseLock_;
    bool released_ = false;
    bool last_ = false;
};

class VstInstInterface : private SharedServicesLease,
                         public VstInstPresetInterface,
                         public MidiNRPNListener,
                         public IAutoloaderSupport
{
public:
    static constexpr const char* kAutoloadFolderName = "autoload";

    // defaultLook: the look of every JUCE window (see initialiseGuiSupport); null: JUCE's own.
    explicit VstInstInterface(const std::string& productName, LookAndFeelMaker defaultLook = nullptr);
    ~VstInstInterface() override;

    using SharedServicesLease::instanceCount;

    // Answered by the plug-in.
    virtual void setParameter(std::int32_t index, float value) = 0;
    virtual void setParameterAutomated(std::int32_t index, float value) = 0;
    virtual float getParameter(std::int32_t index) = 0;
    virtual void parameterHook11() = 0;
    virtual int queryHook12() = 0;
    virtual void playNote(int note, int velocity, int channel) = 0; // velocity 0 releases
    virtual std::string getParameterValueText(std::int32_t index) = 0;
    virtual std::string getParameterLongName(std::int32_t index) = 0;
    virtual void setMidiLearnParameter(std::int32_t index) = 0;
    virtual void noteHook17() = 0;
    virtual bool isParameterAssignable(std::int32_t index) = 0;
    virtual int getLightState(int /*kind*/) { return 0; }
    virtual bool beginEdit(std::int32_t index) = 0;
    virtual bool endEdit(std::int32_t index) = 0;
    virtual bool sizeWindow(std::int32_t width, std::int32_t height) = 0;
    virtual bool getVendorString(char* text) = 0;
    virtual bool getHostVendorString(char* text) = 0;
    virtual int presetLoaded() { return 0; }

    // A real bank of that name is in the library.
    bool isBankLoaded(const char* bankName) override { return VstInstPresetInterface::isBankLoaded(bankName); }
    // A bank of the file's name not yet found whole against the file does not: the import then
    // checks it, and brings in what a half finished import left out.
    bool isBankFileLoaded(const juce::File& file) override;

    // The data folder's native full path, created when missing.
    std::string getDataFolder() const;
    std::string getPreferencesFilePath() const;
    std::string getControlMapFolder() const;
    std::string getAutoloadFolder() override;

    // The instance's MIDI control maps; the repository is pointed at the data folder's "control"
    // folder and the instance starts with the repository's current map.
    ControlManager& controlManager() { return controlManager_; }

private:
    ControlManager controlManager_{*this};
};

class VstInstInterfaceWithSoundMap : public VstInstInterface, public SoundMapSupportImpl
{
public:
    explicit VstInstInterfaceWithSoundMap(const std::string& productName, LookAndFeelMaker defaultLook = nullptr)
        : VstInstInterface(productName, defaultLook)
    {
    }

    std::string getPresetCachePath() override;
    std::string getMapBackgroundPath(bool absolute) override;
    const PresetFolderConfig* folderConfig() const override { return VstInstPresetInterface::folderConfig(); }
};

} // namespace morvox
