/*
 * Moves preset banks between a tree of numbered folders and a single file of tagged chunks. Export
 * reads P (bank), B (sub-bank) and I (preset) folders into a bank in memory and writes the chunks
 * after the whole read has succeeded. Import parses the chunks under strict limits into such a
 * bank; a separate step then builds its folders under a hidden name, checks them and renames the
 * result into place. The chunk order is the format: each count comes before the items it counts,
 * so writer and reader must change together. Results are status codes, and file or chunk errors
 * are passed through in places.
 */
#include "BankFile.h"

#include "PresetLibraryFiles.h"
#include "UserDialogs.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace morvox {

using namespace presetfiles;

namespace {

// Chunks follow in this order after the header: BANK, NBSB, then per sub-bank SBNK and NBPR, per
// preset PRST and NBPA, and per parameter PARA and PARV. A bank with one sub-bank, one preset and
// two parameters makes 11 chunks, header included.
constexpr const char* kTagBank = "BANK";
constexpr const char* kTagSubBankCount = "NBSB";
constexpr const char* kTagSubBank = "SBNK";
constexpr const char* kTagPresetCount = "NBPR";
constexpr const char* kTagPreset = "PRST";
constexpr const char* kTagParameterCount = "NBPA";
constexpr const char* kTagParameter = "PARA";
constexpr const char* kTagValue = "PARV";

// The product's four-character file tag as text.
std::array<char, 5> fileTagText(const PresetFolderConfig& config)
{
    // The highest byte comes first: 0x41424344 becomes "ABCD", with a zero byte to end the text.
    const std::uint32_t tag = config.fileTag;
    return { char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), '\0' };
}

// The first word of a name file.
int readNameFile(const PresetFolderConfig& config, const std::string& path, std::string& name)
{
    auto io = createFileIO(config);
    if (const int result = io->open(path.c_str(), "rb"); result != kFileOk)
        return result;
    std::array<char, 512> text {};
    io->readWord(text.data(), text.size());
    io->close();
    name = text.data();
    return kFileOk;
}

// The word pairs of a "Parametres" file; "Nom" and '#' lines are skipped, a last lone word dropped.
int readParameterPairs(const PresetFolderConfig& config, const std::string& path, PresetRecord& preset)
{
    auto io = createFileIO(config);
    if (const int result = io->open(path.c_str(), "rb"); result != kFileOk)
        return result;
    std::array<char, ParameterEntry::kMaxText + 1> name {};
    std::array<char, ParameterEntry::kMaxText + 1> value {};
    std::array<char, 257> line {};
    for (;;) {
        // There are three outcomes: a word, the end of the data, or a word that does not fit. The
        // last one still uses up a value below, so the pairs after it stay in step. "Nom" and '#'
        // count just in the name position, where the rest of their line is dropped.
        const int read = io->readWord(name.data(), name.size());
        if (read == kFileEndOfData)
            break;
        if (std::strcmp(name.data(), "Nom") == 0 || name[0] == '#') {
            if (io->readLine(256, line.data()) != kFileOk)
                break;
            continue;
        }
        if (io->readWord(value.data(), value.size()) == kFileEndOfData)
            break;
        auto entry = std::make_unique<ParameterEntry>();
        // A word too long for an entry leaves that entry's text empty, as the library keeps it.
        if (read == kFileOk)
            entry->setName(name.data());
        entry->setValue(value.data());
        preset.appendParameter(std::move(entry));
    }
    io->close();
    return kFileOk;
}

int readPresetFromTree(const PresetFolderConfig& config, PresetRecord& preset, const std::string& subBankFolder, int p)
{
    const std::string folder = join(config, subBankFolder, numbered('I', p));
    std::string name;
    if (const int result = readNameFile(config, join(config, folder, kPresetNameFile), name); result != kFileOk)
        return result;
    preset.setName(name);
    return readParameterPairs(config, join(config, folder, kParametersFile), preset);
}

int readSubBankFromTree(const PresetFolderConfig& config, SubBankRecord& subBank, const std::string& bankFolder, int s,
                        int presetSelector)
{
    const std::string folder = join(config, bankFolder, numbered('B', s));
    std::string name;
    if (const int result = readNameFile(config, join(config, folder, kSubBankNameFile), name); result != kFileOk)
        return result;
    subBank.setName(name);
    // A selector of 0 or more reads that one preset, which becomes the first in the record
    // whatever its folder number; a negative selector takes them all.
    if (presetSelector >= 0) {
        auto preset = std::make_unique<PresetRecord>();
        if (const int result = readPresetFromTree(config, *preset, folder, presetSelector); result != kFileOk)
            return result;
        subBank.addPreset(std::move(preset), folder, false);
        return kFileOk;
    }
    // As the library counts them: up to the first preset folder without its name file.
    auto io = createFileIO(config);
    // The numbering may not have gaps: with folders 0, 1 and 3, this reads 0 and 1 and stops.
    for (int p = 0; pathExists(*io, join(config, join(config, folder, numbered('I', p)), kPresetNameFile)); ++p) {
        auto preset = std::make_unique<PresetRecord>();
        if (const int result = readPresetFromTree(config, *preset, folder, p); result != kFileOk)
            return result;
        subBank.addPreset(std::move(preset), folder, false);
    }
    return kFileOk;
}

// Writes chunks through one reused record and remembers the first failure. After that, further
// calls do nothing, so writeBank can run through its loops without checking and ask once at the
// end.
class ChunkWriter
{
public:
    explicit ChunkWriter(ChunkRecord& chunk) : chunk_(chunk) {}

    void text(const char* tag, std::string_view payload)
    {
        if (failed_)
            return;
        chunk_.setTag(tag);
        failed_ = chunk_.setPayload(payload.data(), payload.size()) != kChunkOk || chunk_.write() != kChunkOk;
    }
    void number(const char* tag, int value)
    {
        if (failed_)
            return;
        chunk_.setTag(tag);
        failed_ = chunk_.setPayloadNumber(value) != kChunkOk || chunk_.write() != kChunkOk;
    }
    bool failed() const { return failed_; }

private:
    ChunkRecord& chunk_;
    bool failed_ = false;
};

int writeBank(const PresetFolderConfig& config, ChunkRecord& chunk, const PresetBank& bank)
{
    ChunkWriter out(chunk);
    // The header chunk carries the version as its payload. Its length is passed explicitly because
    // the version array has no terminating zero.
    out.text(fileTagText(config).data(), std::string_view(bank.version.data(), bank.version.size()));
    out.text(kTagBank, bank.name());
    out.number(kTagSubBankCount, bank.subBankCount());
    for (int s = 0; s < bank.subBankCount(); ++s) {
        const SubBankRecord& subBank = *bank.subBankAt(s);
        out.text(kTagSubBank, subBank.name());
        out.number(kTagPresetCount, subBank.presetCount());
        for (int p = 0; p < subBank.presetCount(); ++p) {
            const PresetRecord& preset = *subBank.presetAt(p);
            out.text(kTagPreset, preset.name());
            out.number(kTagParameterCount, preset.parameterCount());
            for (int k = 0; k < preset.parameterCount(); ++k) {
                out.text(kTagParameter, preset.parameterAt(k)->name());
                out.text(kTagValue, preset.parameterAt(k)->value());
            }
            chunk.flush();
        }
    }
    return out.failed() ? kBankFileWriteError : kBankFileOk;
}

// A name: no control bytes, within the library's unique-name buffer.
bool isKeepableName(std::string_view text)
{
    if (text.size() > kBankFileMaxName)
        return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names. Where char is signed they would
    // otherwise be negative, compare below 0x20 and be refused. An empty name passes.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Reads chunks by position into checked texts and counts.
class ChunkReader
{
public:
    explicit ChunkReader(ChunkRecord& chunk) : chunk_(chunk) {}

    // Turns any read failure into one status. A tag that differs from the expected one does not
    // fail here; the caller has to ask tagMatched, as readBankFile does for BANK.
    int next(const char* tag)
    {
        const int result = chunk_.read(tag);
        return result == kChunkOk ? kBankFileOk : kBankFileShortRead;
    }
    int count(const char* tag, int minimum, int maximum, int& value)
    {
        if (const int result = next(tag); result != kBankFileOk)
            return result;
        // Starting from 0 means that a payload which sets no number counts as 0: refused where the
        // minimum is 1, taken as "no parameters" where it is 0. The upper limit bounds the loops
        // and allocations that follow.
        value = 0;
        chunk_.payloadInt(&value);
        return value < minimum || value > maximum ? kBankFileBadCount : kBankFileOk;
    }
    int name(const char* tag, std::string& value)
    {
        if (const int result = next(tag); result != kBankFileOk)
            return result;
        if (!isKeepableName(chunk_.payload()))
            return kBankFileBadText;
        value.assign(chunk_.payload());
        return kBankFileOk;
    }
    // One word of a "Parametres" file: it must stay one word there, and a number must be finite.
    int word(const char* tag, std::string& value)
    {
        if (const int result = next(tag); result != kBankFileOk)
            return result;
        const std::string_view text = chunk_.payload();
        // An empty word would vanish between the blanks of the parameter file, and the next name
        // would then be read as this one's value.
        if (text.empty() || text.size() > ParameterEntry::kMaxText)
            return kBankFileBadText;
        // The range leaves out blanks, control bytes and everything above 'z'. Bytes from 0x80 up
        // fail whether char is signed or not: they are either negative or too large.
        for (const char c : text)
            if (c < '!' || c > 'z')
                return kBankFileBadText;
        value.assign(text);
        char* end = nullptr;
        // The finite check applies when the whole word parses as a number. "inf", "nan" and
        // "1e999", which overflows, are refused; "0.5" passes, and so does "1.5dB", because
        // parsing stops before its end.
        const double number = std::strtod(value.c_str(), &end);
        if (end != value.c_str() && *end == '\0' && !std::isfinite(number))
            return kBankFileBadText;
        return kBankFileOk;
    }

private:
    ChunkRecord& chunk_;
};

// Starts right after the BANK chunk. Each sub-bank is built completely before the bank takes it
// over, so a failure drops the unfinished one but leaves earlier ones in the bank. A bank and a
// sub-bank need at least one item each; a preset may have no parameters.
int readBody(ChunkReader& in, const PresetFolderConfig& config, PresetBank& bank)
{
    int subBanks = 0;
    if (const int result = in.count(kTagSubBankCount, 1, kBankFileMaxSubBanks, subBanks); result != kBankFileOk)
        return result;
    std::string text;
    for (int s = 0; s < subBanks; ++s) {
        auto subBank = std::make_unique<SubBankRecord>(config);
        int presets = 0;
        if (int result = in.name(kTagSubBank, text); result != kBankFileOk)
            return result;
        subBank->setName(text);
        if (const int result = in.count(kTagPresetCount, 1, kBankFileMaxPresets, presets); result != kBankFileOk)
            return result;
        for (int p = 0; p < presets; ++p) {
            auto preset = std::make_unique<PresetRecord>();
            int parameters = 0;
            if (const int result = in.name(kTagPreset, text); result != kBankFileOk)
                return result;
            preset->setName(text);
            if (const int result = in.count(kTagParameterCount, 0, kBankFileMaxParameters, parameters);
                result != kBankFileOk)
                return result;
            for (int k = 0; k < parameters; ++k) {
                std::string name;
                std::string value;
                if (const int result = in.word(kTagParameter, name); result != kBankFileOk)
                    return result;
                if (const int result = in.word(kTagValue, value); result != kBankFileOk)
                    return result;
                preset->appendParameter(std::make_unique<ParameterEntry>(name, value));
            }
            subBank->addPreset(std::move(preset), {}, false);
        }
        bank.addSubBank(std::move(subBank), {}, false);
    }
    return kBankFileOk;
}

int writeTreeFile(CCPFileIO& io, const std::string& path, std::string_view bytes)
{
    return writeWholeFile(io, path, "w", bytes) == kFileOk ? kBankFileOk : kBankFileTreeError;
}

// Expects the folder itself to exist. Sub-banks and presets are numbered from 0 without gaps,
// which the counting on export relies on. Each folder is created before its files, and a failure
// leaves what was written so far for the caller to delete.
int writeBankFolder(CCPFileIO& io, const PresetFolderConfig& config, const PresetBank& bank, const std::string& folder)
{
    if (writeTreeFile(io, join(config, folder, kBankNameFile), bank.name()) != kBankFileOk)
        return kBankFileTreeError;
    for (int s = 0; s < bank.subBankCount(); ++s) {
        const SubBankRecord& subBank = *bank.subBankAt(s);
        const std::string subFolder = join(config, folder, numbered('B', s));
        if (io.createFolder(folder.c_str(), numbered('B', s).c_str()) != kFileOk ||
            writeTreeFile(io, join(config, subFolder, kSubBankNameFile), subBank.name()) != kBankFileOk)
            return kBankFileTreeError;
        for (int p = 0; p < subBank.presetCount(); ++p) {
            const PresetRecord& preset = *subBank.presetAt(p);
            const std::string presetFolder = join(config, subFolder, numbered('I', p));
            // One "name value" line per parameter, the form readParameterPairs takes apart again.
            // A preset without parameters still gets an empty file, because holdsBank expects it.
            std::string lines;
            for (int k = 0; k < preset.parameterCount(); ++k)
                lines.append(preset.parameterAt(k)->name()).append(" ").append(preset.parameterAt(k)->value()).append("\n");
            if (io.createFolder(subFolder.c_str(), numbered('I', p).c_str()) != kFileOk ||
                writeTreeFile(io, join(config, presetFolder, kPresetNameFile), preset.name()) != kBankFileOk ||
                writeTreeFile(io, join(config, presetFolder, kParametersFile), lines) != kBankFileOk)
                return kBankFileTreeError;
        }
    }
    return kBankFileOk;
}

// Whether a written bank folder holds every sub-bank and preset folder of the bank, each with its
// files, and nothing more: the bank is whole before it counts as imported.
bool holdsBank(CCPFileIO& io, const PresetFolderConfig& config, const PresetBank& bank, const std::string& folder)
{
    // The one file is the bank's name file. The whole-bank mark would make it two, so this check
    // has to run before the mark is written. It compares numbers of folders and files, not their
    // contents.
    if (io.countFolders(folder.c_str()) != bank.subBankCount() || io.countFiles(folder.c_str()) != 1)
        return false;
    for (int s = 0; s < bank.subBankCount(); ++s) {
        const std::string subFolder = join(config, folder, numbered('B', s));
        if (io.countFolders(subFolder.c_str()) != bank.subBankAt(s)->presetCount() || io.countFiles(subFolder.c_str()) != 1)
            return false;
        for (int p = 0; p < bank.subBankAt(s)->presetCount(); ++p)
            if (io.countFiles(join(config, subFolder, numbered('I', p)).c_str()) != 2)
                return false;
    }
    return true;
}

} // namespace

// Returns string literals, so the caller can keep the pointer and has nothing to free. Negative
// codes without an entry of their own are reported as a read failure.
const char* bankFileStatusText(int status)
{
    switch (status) {
    case kBankFileOk: return "imported";
    case kBankFileNotFound: return "not a bank file (no BANK chunk), or a part of the bank is missing";
    case kBankFileShortRead: return "the file ends inside a chunk or holds an oversize chunk";
    case kBankFileWriteError: return "a chunk could not be written";
    case kBankFileBadCount: return "a count is out of range";
    case kBankFileBadText: return "a name or value cannot be kept as it stands";
    case kBankFileTrailingData: return "more chunks than its counts say";
    case kBankFileAlreadyLoaded: return "a bank of that name is loaded already";
    case kBankFileTreeError: return "the new bank folder could not be written";
    case kBankFileNotAsListed: return "a folder to export is not as the library lists it";
    default: return status < 0 ? "the file could not be read" : "unknown status";
    }
}

int exportBankFromTree(const PresetFolderConfig& config, CCPFileIO* file, int exportType, const std::string& saveFolder,
                       int bankFolder, int subBank, int preset)
{
    int subBankSelector = -1;
    int presetSelector = -1;
    switch (static_cast<BankExportType>(exportType)) {
    case BankExportType::Bank: break;
    case BankExportType::SubBank: subBankSelector = subBank; break;
    case BankExportType::Preset:
        subBankSelector = subBank;
        presetSelector = preset;
        break;
    default: return kBankFileOk;
    }
    // Below, a negative selector means "take all". Without this check, a request for sub-bank -1
    // alone would export the whole bank.
    if ((exportType != 0 && subBankSelector < 0) || (exportType == 2 && presetSelector < 0) || bankFolder < 0)
        return kBankFileNotFound;

    // The file is attached before the tree is read, but no chunk is written until writeBank, so a
    // missing folder or name file ends the export before any output.
    ChunkRecord chunk;
    if (const int result = chunk.attach(file); result != kChunkOk)
        return result;

    const std::string folder = join(config, saveFolder, numbered('P', bankFolder));
    PresetBank bank(config);
    std::string name;
    if (const int result = readNameFile(config, join(config, folder, kBankNameFile), name); result != kFileOk)
        return result;
    bank.setName(name);
    auto io = createFileIO(config);
    // A whole bank's sub-banks as the library counts them: up to the first without its name file.
    auto more = [&](int s) {
        // For a single sub-bank this holds at its own number alone: with selector 2 the loop runs
        // for 2 and stops at 3. Whether the folder exists is not asked here; if it does not,
        // reading its name file returns the error.
        return subBankSelector >= 0
                 ? s == subBankSelector
                 : pathExists(*io, join(config, join(config, folder, numbered('B', s)), kSubBankNameFile));
    };
    for (int s = subBankSelector < 0 ? 0 : subBankSelector; more(s); ++s) {
        auto record = std::make_unique<SubBankRecord>(config);
        if (const int result = readSubBankFromTree(config, *record, folder, s, presetSelector); result != kFileOk)
            return result;
        bank.addSubBank(std::move(record), folder, false);
    }
    return writeBank(config, chunk, bank);
}

int exportListedFromTree(const PresetFolderConfig& config, CCPFileIO* file, const std::string& saveFolder,
                         const ListedBank& listed)
{
    ChunkRecord chunk;
    if (const int result = chunk.attach(file); result != kChunkOk)
        return result;
    // Each folder by the number the library gives it, and only while its name file agrees: a
    // folder that a renumbering left in another entry's place is never exported under this name.
    auto io = createFileIO(config);
    auto named = [&](const std::string& path, const std::string& expected) { return nameFileNames(*io, path, expected); };
    const std::string folder = join(config, saveFolder, numbered('P', listed.folder));
    if (listed.folder < 0 || !named(join(config, folder, kBankNameFile), listed.name))
        return kBankFileNotAsListed;
    PresetBank bank(config);
    bank.setName(listed.name);
    // Folder numbers come from the list, so gaps do not end the export as they do in
    // exportBankFromTree. One entry that disagrees ends it before writeBank, with nothing written.
    for (const ListedSubBank& s : listed.subBanks) {
        const std::string subFolder = join(config, folder, numbered('B', s.folder));
        if (s.folder < 0 || !named(join(config, subFolder, kSubBankNameFile), s.name))
            return kBankFileNotAsListed;
        auto subBank = std::make_unique<SubBankRecord>(config);
        subBank->setName(s.name);
        for (const ListedPreset& p : s.presets) {
            auto preset = std::make_unique<PresetRecord>();
            if (p.folder < 0
                || !named(join(config, join(config, subFolder, numbered('I', p.folder)), kPresetNameFile), p.name)
                || readPresetFromTree(config, *preset, subFolder, p.folder) != kFileOk)
                return kBankFileNotAsListed;
            subBank->addPreset(std::move(preset), subFolder, false);
        }
        bank.addSubBank(std::move(subBank), folder, false);
    }
    return writeBank(config, chunk, bank);
}

int readBankFile(const PresetFolderConfig& config, CCPFileIO* file, PresetBank& bank)
{
    ChunkRecord chunk;
    if (const int result = chunk.attach(file); result != kChunkOk)
        return result;
    ChunkReader in(chunk);
    // The header chunk's tag is not compared: banks of related products read alike.
    if (const int result = in.next(fileTagText(config).data()); result != kBankFileOk)
        return result;
    std::array<char, 4> version { '0', '0', '0', '0' };
    // Copies at most four bytes over the zeros: a payload of "12" gives version "1200", and a
    // longer one is cut.
    std::memcpy(version.data(), chunk.payload().data(), std::min<std::size_t>(4, chunk.length()));

    if (const int result = in.next(kTagBank); result != kBankFileOk)
        return result;
    if (!chunk.tagMatched())
        return kBankFileNoBankChunk;
    // The bank is emptied once the BANK tag has matched, so a file of another kind leaves the
    // caller's bank as it was. After this point a failure can leave it partly filled, and it
    // should be used just when the result is kBankFileOk.
    bank.clearSubBanks();
    bank.version = version;
    if (!isKeepableName(chunk.payload()))
        return kBankFileBadText;
    bank.setName(chunk.payload());
    if (const int result = readBody(in, config, bank); result != kBankFileOk)
        return result;
    // The counts must account for the entire file; chunks left over mean that they do not describe
    // it.
    if (!file->isAtEnd())
        return kBankFileTrailingData;
    return kBankFileOk;
}

void showImportFailed()
{
    userDialogs().showMessage(UserDialogs::Icon::Warning, "Import failed", "Your file seems to be corrupted !");
}

int saveBankToTree(const PresetFolderConfig& config, const PresetBank& bank, int folderNumber)
{
    auto io = createFileIO(config);
    const std::string target = numbered('P', folderNumber);
    if (folderNumber < 0 || pathExists(*io, join(config, config.presetFolder, target)))
        return kBankFileTreeError;
    const std::string hiddenName = freeStagingName(*io, config, config.presetFolder, staging::Kind::Import);
    if (hiddenName.empty())
        return kBankFileTreeError;
    const std::string folder = join(config, config.presetFolder, hiddenName);
    int result = io->createFolder(config.presetFolder.c_str(), hiddenName.c_str()) == kFileOk
                     ? writeBankFolder(*io, config, bank, folder)
                     : kBankFileTreeError;
    if (result == kBankFileOk && !holdsBank(*io, config, bank, folder))
        result = kBankFileTreeError;
    // The mark goes in after holdsBank has counted the files and before the rename, so a folder
    // under its final name already carries it.
    if (result == kBankFileOk)
        result = writeTreeFile(*io, join(config, folder, kWholeBankMark), {});
    // The rename comes last: until then the bank exists under the hidden name alone, and the
    // numbered folder appears with all its contents at once.
    if (result == kBankFileOk && io->renameFile(config.presetFolder.c_str(), hiddenName.c_str(), target.c_str()) != kFileOk)
        result = kBankFileTreeError;
    // Each failure after the hidden name was chosen ends here. A failed rename leaves the folder
    // under that name too, so the same path removes whatever was built.
    if (result != kBankFileOk)
        io->deleteFolder(folder.c_str());
    return result;
}

} // namespace morvox
