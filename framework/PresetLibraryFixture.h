#pragma once
// For tests: small preset library folder trees on disk, and compact descriptions of the tree that
// a store holds and of the files under "save".
#include "PresetBankStore.h"
#include "TestDataFolder.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace morvox::testing {

struct SubBankSpec
{
    std::string name;
    std::vector<std::string> presets;
};

struct BankSpec
{
    std::string nameFile; // the bytes of "NomPreset"
    std::vector<SubBankSpec> subBanks;
};

// Writes save\P<b>\B<s>\I<p> with name files; each "Parametres" says whose it is.
inline void writeTree(const ScopedDataFolder& data, const std::vector<BankSpec>& banks, int firstBank = 0)
{
    for (std::size_t b = 0; b < banks.size(); ++b) {
        const std::string bank = "save/P" + std::to_string(firstBank + int(b));
        data.put(bank + "/NomPreset", banks[b].nameFile);
        for (std::size_t s = 0; s < banks[b].subBanks.size(); ++s) {
            const std::string subBank = bank + "/B" + std::to_string(s);
            data.put(subBank + "/NomBanque", banks[b].subBanks[s].name);
            for (std::size_t p = 0; p < banks[b].subBanks[s].presets.size(); ++p) {
                const std::string& name = banks[b].subBanks[s].presets[p];
                const std::string preset = subBank + "/I" + std::to_string(p);
                data.put(preset + "/NomInstrument", name);
                data.put(preset + "/Parametres", "values of " + name);
            }
        }
    }
}

// "Strings*{Pads:Warm,Cold} Keys{...} | All{Pads:Warm,Cold}", a factory bank marked with "*".
inline std::string describe(const PresetBankStore& store)
{
    std::string text;
    for (int b = 0; b < store.bankCountWithAll(); ++b) {
        if (b == store.bankCount())
            text += "| ";
        text += store.bankName(b) + (store.isUserBank(b) || b == store.bankCount() ? "" : "*") + "{";
        for (int s = 0; s < store.subBankCount(b); ++s) {
            text.append(s ? " " : "").append(store.subBankName(b, s)).append(":");
            for (int p = 0; p < store.presetCount(b, s); ++p)
                text.append(p ? "," : "").append(store.presetName(b, s, p));
        }
        text += "} ";
    }
    return text.substr(0, text.size() - 1);
}

// Every file below "save" as "path=content" in path order, a zero byte shown as "~".
inline std::string diskTree(const ScopedDataFolder& data)
{
    std::vector<std::string> lines;
    const auto root = data / "save";
    if (!std::filesystem::exists(root))
        return {};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            if (std::filesystem::is_empty(entry.path()))
                lines.push_back(relative + "/");
            continue;
        }
        std::string content = data.get("save/" + relative);
        std::replace(content.begin(), content.end(), '\0', '~');
        lines.push_back(relative + "=" + content);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

class RecordingListener final : public PresetTreeListener
{
public:
    void banksChanged() override { calls.push_back("banks"); }
    void subBanksChanged() override { calls.push_back("subBanks"); }
    void presetsChanged() override { calls.push_back("presets"); }
    std::vector<std::string> calls;
};

// Fails the chosen operations on paths that end with the text, the first `times` of them.
class ScopedFileFault
{
public:
    ScopedFileFault(FileOperation operation, std::string pathEnd, int times = 1000000)
    {
        setFileFaultHook([=, left = times](FileOperation op, const std::string& path) mutable {
            const bool hit = op == operation && path.size() >= pathEnd.size()
                          && path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0 && left > 0;
            left -= hit ? 1 : 0;
            return hit;
        });
    }
    ~ScopedFileFault() { setFileFaultHook({}); }
    ScopedFileFault(const ScopedFileFault&) = delete;
    ScopedFileFault& operator=(const ScopedFileFault&) = delete;
};

// The folder as a kill would leave it at each step the file layer takes inside it (before a
// write goes on, a folder is made, a rename or a removal): copied whole into copies/0, copies/1...
// from the construction to stop(). The copies go with the object.
class StatesAtEachStep
{
public:
    StatesAtEachStep(std::filesystem::path watched, std::filesystem::path copies)
        : watched_(std::move(watched)), copies_(std::move(copies))
    {
        setFileFaultHook([this](FileOperation, const std::string& path) {
            if (path.rfind(watched_.string(), 0) == 0) {
                states_.push_back(copies_ / std::to_string(states_.size()));
                std::error_code error;
                std::filesystem::create_directories(states_.back(), error);
                std::filesystem::copy(watched_, states_.back(), std::filesystem::copy_options::recursive, error);
            }
            return false;
        });
    }
    ~StatesAtEachStep()
    {
        stop();
        std::error_code ignored;
        std::filesystem::remove_all(copies_, ignored);
    }
    StatesAtEachStep(const StatesAtEachStep&) = delete;
    StatesAtEachStep& operator=(const StatesAtEachStep&) = delete;

    void stop() { setFileFaultHook({}); }
    const std::vector<std::filesystem::path>& states() const { return states_; }

private:
    std::filesystem::path watched_;
    std::filesystem::path copies_;
    std::vector<std::filesystem::path> states_;
};

} // namespace morvox::testing
