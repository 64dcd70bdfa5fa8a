// The tag cache "ambt.dat": the library's names as one chunk stream, in place of one file open per
// bank, sub-bank and preset. Counts stand before what they count; chunks are taken by position.
#include "PresetBankStore.h"
#include "PresetLibraryFiles.h"
#include "PresetStoreGuards.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace morvox {

using namespace presetfiles;

namespace {

// The first word of an open name file ("" when it has none; a word too long for the buffer
// arrives cut), and whether the second word is exactly "FACTORY".
std::string readName(CCPFileIO& io, std::array<char, 512>& text, bool* factory)
{
    text[0] = '\0';
    io.readWord(text.data(), text.size());
    std::string name(text.data());
    if (factory) {
        text[0] = '\0';
        *factory = io.readWord(text.data(), text.size()) == kFileOk && std::strcmp(text.data(), kFactoryWord) == 0;
    }
    io.close();
    return name;
}

bool writeTextChunk(ChunkRecord& chunk, const char* tag, std::string_view text)
{
    chunk.setTag(tag);
    // A name longer than a payload is cut, as its chunk could not be read back otherwise.
    chunk.setPayload(text.data(), std::min(text.size(), ChunkRecord::kMaxPayload));
    return chunk.write() == kChunkOk;
}

bool writeCountChunk(ChunkRecord& chunk, const char* tag, int count)
{
    chunk.setTag(tag);
    chunk.setPayloadNumber(count);
    return chunk.write() == kChunkOk;
}

} // namespace

// Reads the folder tree as far as each level's numbers run without a gap. Each name file is
// opened once: the one that does not open is where its level's count ends.
std::vector<std::unique_ptr<PresetBank>> PresetBankStore::readFolderTree(CCPFileIO& io)
{
    std::vector<std::unique_ptr<PresetBank>> banks;
    for (int b = 0;; ++b) {
        const std::string bankFolder = join(config_, config_.presetFolder, numbered('P', b));
        if (io.open(join(config_, bankFolder, kBankNameFile).c_str(), "rb") != kFileOk)
            break;
        auto bank = std::make_unique<PresetBank>(config_);
        bool factory = false;
        bank->setName(readName(io, text_, &factory));
        bank->isUser = !factory;
        bank->index = b;
        for (int s = 0;; ++s) {
            const std::string subBankFolder = join(config_, bankFolder, numbered('B', s));
            if (io.open(join(config_, subBankFolder, kSubBankNameFile).c_str(), "rb") != kFileOk)
                break;
            auto subBank = std::make_unique<SubBankRecord>(config_);
            subBank->setName(readName(io, text_, nullptr));
            for (int p = 0;; ++p) {
                const std::string presetFile = join(config_, join(config_, subBankFolder, numbered('I', p)), kPresetNameFile);
                if (io.open(presetFile.c_str(), "rb") != kFileOk)
                    break;
                auto preset = std::make_unique<PresetRecord>();
                preset->setName(readName(io, text_, nullptr));
                subBank->addPreset(std::move(preset), subBankFolder, false);
            }
            bank->addSubBank(std::move(subBank), bankFolder, false);
        }
        banks.push_back(std::move(bank));
    }
    return banks;
}

int PresetBankStore::writeCache(CCPFileIO& file, bool createBanks)
{
    WriteGuard guard(*this);
    // The library is built whatever happens to the cache; the result says whether every chunk
    // reached the file.
    bool written = chunk_.attach(&file) == kChunkOk;
    auto io = createFileIO(config_);
    auto banks = readFolderTree(*io);

    const char header[5] = { char(config_.fileTag >> 24), char(config_.fileTag >> 16), char(config_.fileTag >> 8),
                             char(config_.fileTag), '\0' };
    chunk_.setTag(header);
    chunk_.setPayload(version_.data(), version_.size());
    written = chunk_.write() == kChunkOk && written;
    written = writeCountChunk(chunk_, "NBBK", int(banks.size())) && written;
    for (const auto& bank : banks) {
        written = writeTextChunk(chunk_, "BANK", bank->name()) && written;
        written = writeTextChunk(chunk_, "TYPE", bank->isUser ? "USER" : "FACTORY") && written;
        written = writeCountChunk(chunk_, "NBSB", bank->subBankCount()) && written;
        for (int s = 0; s < bank->subBankCount(); ++s) {
            const SubBankRecord& subBank = *bank->subBankAt(s);
            written = writeTextChunk(chunk_, "SBNK", subBank.name()) && written;
            written = writeCountChunk(chunk_, "NBPR", subBank.presetCount()) && written;
            for (int p = 0; p < subBank.presetCount(); ++p)
                written = writeTextChunk(chunk_, "PRST", subBank.presetAt(p)->name()) && written;
        }
    }
    chunk_.flush();
    if (createBanks)
        for (auto& bank : banks)
            banks_.push_back(std::move(bank));
    return written ? int(kStoreOk) : int(kChunkWriteError);
}

int PresetBankStore::readCachedBank(std::vector<std::unique_ptr<PresetBank>>& banks)
{
    auto bank = std::make_unique<PresetBank>(config_);
    if (const int result = chunk_.read("BANK"); result != kChunkOk)
        return result;
    chunk_.payloadText(text_.data(), text_.size());
    bank->setName(text_.data());
    chunk_.read("TYPE");
    bank->isUser = chunk_.payload() != kFactoryWord;
    if (const int result = chunk_.read("NBSB"); result != kChunkOk)
        return result;
    int subBanks = 0;
    chunk_.payloadInt(&subBanks);
    if (subBanks <= 0)
        return kStoreBadCount;
    for (int s = 0; s < subBanks; ++s) {
        auto subBank = std::make_unique<SubBankRecord>(config_);
        if (const int result = chunk_.read("SBNK"); result != kChunkOk)
            return result;
        chunk_.payloadText(text_.data(), text_.size());
        subBank->setName(text_.data());
        if (const int result = chunk_.read("NBPR"); result != kChunkOk)
            return result;
        int presets = 0;
        chunk_.payloadInt(&presets);
        if (presets <= 0)
            return kStoreBadCount;
        for (int p = 0; p < presets; ++p) {
            if (const int result = chunk_.read("PRST"); result != kChunkOk)
                return result;
            chunk_.payloadText(text_.data(), text_.size());
            auto preset = std::make_unique<PresetRecord>();
            preset->setName(text_.data());
            subBank->addPreset(std::move(preset), std::string(), false);
        }
        bank->addSubBank(std::move(subBank), std::string(), false);
    }
    bank->index = int(banks.size());
    banks.push_back(std::move(bank));
    return kStoreOk;
}

int PresetBankStore::readCache(CCPFileIO& file)
{
    WriteGuard guard(*this);
    if (const int result = chunk_.attach(&file); result == kChunkNoFile)
        return result;
    if (const int result = chunk_.read(nullptr); result != kChunkOk)
        return result;
    version_.fill('0');
    std::memcpy(version_.data(), chunk_.payload().data(), std::min<std::size_t>(4, chunk_.length()));
    if (const int result = chunk_.read("NBBK"); result != kChunkOk)
        return result;
    int banks = 0;
    chunk_.payloadInt(&banks);
    if (banks <= 0)
        return kStoreBadCount;
    for (int b = 0; b < banks; ++b)
        if (const int result = readCachedBank(banks_); result != kStoreOk)
            return result;
    return kStoreOk;
}

bool PresetBankStore::rebuildCache(bool createBanks)
{
    WriteGuard guard(*this);
    auto io = createFileIO(config_);
    // An unwritable cache still lets the walk build the library.
    const bool opened = io->open(config_.tagCacheFile.c_str(), "wb") == kFileOk;
    const bool written = writeCache(*io, createBanks) == kStoreOk;
    const bool closed = io->close() == kFileOk;
    if (opened && written && closed)
        return true;
    if (config_.tagCacheFile.empty())
        return false; // a library without a cache
    // The file layer left the old cache as it was: no start may take it for this library.
    io->deleteFile(config_.tagCacheFile.c_str());
    juce::Logger::writeToLog("Morvox: cannot write the tag cache " + juce::String(config_.tagCacheFile)
                             + "; the next start reads the folder tree");
    return false;
}

int PresetBankStore::loadCache()
{
    WriteGuard guard(*this);
    if (config_.tagCacheFile.empty())
        return kStoreNoSuchEntry;
    auto io = createFileIO(config_);
    if (forceRebuild_ || io->open(config_.tagCacheFile.c_str(), "rb") != kFileOk) {
        rebuildCache(true);
        return kStoreOk;
    }
    const int result = readCache(*io);
    io->close();
    return result;
}

} // namespace morvox
