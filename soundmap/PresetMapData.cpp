/*
 * Gathers a record and a weighted feature vector for each preset of the library, takes the
 * positions computed from those vectors back into the records, and keeps the records as a text
 * cache and a PNG picture. The order of calls matters: collectFeatures() fills the records,
 * insertCoordinatesAndSave() matches the points to them by position along the same walk, and
 * writeBackgroundImage() draws from the records as they then stand. load() is the other way in,
 * replacing the records with those parsed from the cache. Loops over the library stop when an id
 * fails to increase, and file errors come back as false or in a report.
 */
#include "PresetMapData.h"

#include "FileIO.h"
#include "MapBackground.h"
#include "MapGlobals.h"
#include "ProgramRecord.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace morvox {

namespace {

constexpr float kTypeFeature = 7.0f;

// Runs of the walk are in increasing id order; a walk that turns back would never end.
bool advances(int previous, int next)
{
    // Strictly greater: a walk that answers the same id twice ends too. Loops start with previous
    // at -1, so id 0 is accepted.
    return next > previous;
}

// A leading '+' is taken as the C reader takes it; false for a sign the number cannot follow.
bool skipPlusSign(std::string_view& digits)
{
    if (digits.empty() || digits.front() != '+')
        return true;
    digits.remove_prefix(1);
    // std::from_chars takes a '-' but no '+', so without this check "+-5" would be read as -5. A
    // lone '+' passes here and fails in the number reader, which finds no digits.
    return digits.empty() || digits.front() != '-';
}

void appendScientific(std::string& out, double value)
{
    // Six decimals need at most 14 characters for a double, so the conversion cannot run out of
    // room. 512.5 becomes "5.125000e+02".
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 6);
    out.append(text, result.ptr);
}

// Reads an integer (an optional sign, digits) up to the next comma. False when the text is not
// one, does not fit, or no comma follows.
bool readIntField(std::string_view& text, std::int32_t& value)
{
    std::string_view digits = text;
    if (!skipPlusSign(digits))
        return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end of the text is tested before *end is read, since the view need not be followed by a
    // readable character.
    if (error != std::errc() || end == digits.data() || end == digits.data() + digits.size() || *end != ',')
        return false;
    // Counted from the start of text, not of digits, so a skipped '+' is removed too: for "+12,3"
    // the number ends at 3, four characters go with the comma, and "3" is left. On failure text is
    // not moved.
    text.remove_prefix(std::size_t(end - text.data()) + 1);
    return true;
}

bool readPositionField(std::string_view& text, float& value)
{
    std::string_view digits = text;
    if (!skipPlusSign(digits))
        return false;
    double parsed = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error != std::errc() || end == digits.data() || end == digits.data() + digits.size() || *end != ',')
        return false;
    // std::from_chars also accepts "inf" and "nan", and std::clamp would let a NaN through.
    if (!std::isfinite(parsed))
        return false;
    // Held to the map instead of refused: 1500 becomes 1023 and -3 becomes 0.
    value = float(std::clamp(parsed, 0.0, double(kMapExtent)));
    text.remove_prefix(std::size_t(end - text.data()) + 1);
    return true;
}

// Creates the folders of a relative path ("save\presetCache.dat" needs "save").
void createParentFolders(CCPFileIO& file, const std::string& relativePath)
{
    std::string parent;
    std::size_t start = 0;
    // Acts at each separator of either kind, so the part after the last one, the file's name, is
    // not made into a folder. "a/b/c.dat" creates "a", then "b" inside "a"; doubled separators
    // give an empty name and are passed over.
    for (std::size_t i = 0; i < relativePath.size(); ++i) {
        if (relativePath[i] != '\\' && relativePath[i] != '/')
            continue;
        const std::string name = relativePath.substr(start, i - start);
        if (!name.empty()) {
            // Most of them exist already; a missing one shows when the file is opened.
            (void)file.createFolder(parent.empty() ? nullptr : parent.c_str(), name.c_str());
            parent = relativePath.substr(0, i);
        }
        start = i + 1;
    }
}

} // namespace

// Clearing the whole field first supplies the closing NUL and leaves nothing of a longer earlier
// name behind.
void setMapName(char (&field)[kMapNameSize], std::string_view text)
{
    const std::size_t length = std::min(text.size(), kMapNameSize - 1);
    std::memset(field, 0, kMapNameSize);
    if (length > 0) // an empty view may hold no pointer at all
        std::memcpy(field, text.data(), length);
}

FeatureVector buildFeatureVector(ISoundMapSupport& support, int instrumentType, const ProgramRecord& program,
                                 const MapWeightSet& weights)
{
    FeatureVector features(kInstrumentTypeCount, 0.0f);
    // A type outside the range leaves all twelve elements at 0. With an instrument weight of 1,
    // two presets of different types differ by 7 in two elements, which alone puts them sqrt(49 +
    // 49), about 9.9, apart.
    if (instrumentType >= 0 && instrumentType < kInstrumentTypeCount)
        features[std::size_t(instrumentType)] = kTypeFeature * weights.instrument;
    std::vector<float> part;
    support.getMatrixFeatureVector(part, &program);
    for (const float v : part)
        features.push_back(v * weights.matrix);
    // Emptied before reuse, so the matrix features cannot be counted again under the parameter
    // weight.
    part.clear();
    support.getParameterFeatureVector(part, &program);
    for (const float v : part)
        features.push_back(v * weights.parameters);
    return features;
}

std::string formatCacheLine(const PresetMapRecord& record)
{
    std::string line = std::to_string(record.presetId);
    line += ',';
    line += std::to_string(record.instrumentType);
    line += ',';
    appendScientific(line, double(record.x));
    line += ',';
    appendScientific(line, double(record.y));
    line += ',';
    line += std::to_string(int(record.flag1));
    line += ',';
    line += std::to_string(int(record.flag2));
    line += ',';
    // strnlen keeps the read inside the field even if a record was filled without a closing NUL.
    line.append(record.name, ::strnlen(record.name, kMapNameSize));
    line += ',';
    line.append(record.bankName, ::strnlen(record.bankName, kMapNameSize));
    line += '\n';
    return line;
}

std::optional<PresetMapRecord> parseCacheWord(std::string_view word)
{
    PresetMapRecord record;
    std::int32_t flag1 = 0;
    std::int32_t flag2 = 0;
    // Each reader takes its field and the comma off the front of word, so the order here must
    // match formatCacheLine(). After six fields "5,0,1.0e+02,2.0e+02,0,0,Name,Bank" is down to
    // "Name,Bank"; the first failure ends the chain, and an empty rest means the seventh field is
    // absent.
    if (!readIntField(word, record.presetId) || !readIntField(word, record.instrumentType)
        || !readPositionField(word, record.x) || !readPositionField(word, record.y) || !readIntField(word, flag1)
        || !readIntField(word, flag2) || word.empty())
        return std::nullopt;
    record.flag1 = flag1 != 0 ? 1 : 0;
    record.flag2 = flag2 != 0 ? 1 : 0;
    const std::size_t comma = word.find(',');
    setMapName(record.name, word.substr(0, comma));
    // Without a comma the whole rest is the name and the bank name stays empty.
    setMapName(record.bankName, comma == std::string_view::npos ? std::string_view() : word.substr(comma + 1));
    return record;
}

bool PresetMapData::collectFeatures(ISoundMapSupport& support, FeatureList& features, const StopRequest& stop)
{
    ProcessLockImpl* lock = support.processLock();
    // Held until the function returns, so restoring the user's program is covered as well as the
    // walk. Without a lock object the walk goes ahead unguarded.
    std::optional<ProcessLockGuard> guard;
    if (lock != nullptr)
        guard.emplace(*lock);

    records_.clear();
    // Copied once, so every vector of this walk uses the same weights even if they are changed
    // meanwhile; vectors weighted differently could not be compared.
    const MapWeightSet weights = MapWeights::current();
    // Walking the library loads every preset; what the user was playing, edits included, comes back.
    const ProgramRecord userProgram = support.getCurrentProgram();
    const int userPresetId = support.currentPresetId();

    bool finished = true;
    for (int id = support.nextPresetId(-1), previous = -1; id >= 0; previous = id, id = support.nextPresetId(id)) {
        if (!advances(previous, id))
            break;
        // An empty StopRequest, the default, must not be called: it would throw. The question
        // comes before the preset is loaded, and the loop is left by break so that the restoring
        // below still happens.
        if (stop && stop()) {
            finished = false;
            break;
        }
        support.selectPresetById(id);
        // Keeps the low 16 bits as a signed number, so 65535 becomes -1, which sets no type
        // element in the feature vector.
        const int type = std::int16_t(support.instrumentTypeById(id));
        const ProgramRecord program = support.getCurrentProgram();
        features.push_back(buildFeatureVector(support, type, program, weights));
        PresetMapRecord record;
        record.presetId = id;
        record.instrumentType = type;
        setMapName(record.name, support.presetNameById(id));
        setMapName(record.bankName, support.bankNameById(id));
        records_.push_back(record);
    }

    // Preset first, program second: selecting loads the stored preset, which would overwrite the
    // user's edits if it came last. A negative id means there was no preset to return to.
    if (userPresetId >= 0)
        support.selectPresetById(userPresetId);
    support.setCurrentProgram(userProgram);
    support.refreshEditor();
    if (!finished) {
        records_.clear();
        features.clear();
    }
    return finished;
}

bool PresetMapData::insertCoordinatesAndSave(ISoundMapSupport& support, const MapPoints& points)
{
    std::size_t i = 0;
    // Points must be in the order collectFeatures() appended the vectors, since ids are not
    // compared with the records. The shorter of records and points bounds the loop; records it
    // does not reach keep their positions.
    for (int id = support.nextPresetId(-1), previous = -1; id >= 0 && i < records_.size() && i < points.size();
         previous = id, id = support.nextPresetId(id), ++i) {
        if (!advances(previous, id))
            break;
        records_[i].x = points[i].x;
        records_[i].y = points[i].y;
    }
    const PresetFolderConfig* config = support.folderConfig();
    return config != nullptr && save(support.getPresetCachePath(), *config);
}

bool PresetMapData::save(const std::string& relativePath, const PresetFolderConfig& config) const
{
    const auto file = createFileIO(config);
    createParentFolders(*file, relativePath);
    if (file->open(relativePath.c_str(), "w") != kFileOk)
        return false;
    bool written = true;
    for (const auto& record : records_) {
        const std::string line = formatCacheLine(record);
        // The write stands before "&& written", so every line is still attempted after a failure,
        // and one failure is enough to make the result false.
        written = file->write(line.data(), 1, line.size()) == kFileOk && written;
    }
    // close() is called first so that it happens even after a failed write; its own failure counts
    // as well.
    return file->close() == kFileOk && written;
}

std::size_t countWalkPresets(ISoundMapSupport& support, std::size_t limit)
{
    std::size_t count = 0;
    // The limit bounds the time spent on a very long walk; the count then equals the limit.
    for (int id = support.nextPresetId(-1), previous = -1; id >= 0 && count < limit;
         previous = id, id = support.nextPresetId(id)) {
        if (!advances(previous, id))
            break;
        ++count;
    }
    return count;
}

CacheReadReport PresetMapData::load(const std::string& relativePath, const PresetFolderConfig& config,
                                    std::size_t maxRecords)
{
    CacheReadReport report;
    const auto file = createFileIO(config);
    if (file->open(relativePath.c_str(), "r") != kFileOk)
        return report;
    report.opened = true;
    records_.clear();
    // A caller can lower the limit but not raise it above kMaxCacheRecords.
    maxRecords = std::min(maxRecords, kMaxCacheRecords);
    // Roomy for a real record: with both names at 23 characters and the longest numbers, a line
    // from formatCacheLine() stays under 110 characters.
    char word[kCacheWordCapacity];
    while (!file->isAtEnd()) {
        if (records_.size() >= maxRecords) {
            report.cut = true;
            break;
        }
        const int status = file->readWord(word, sizeof word);
        if (status == kFileFailed) { // a word longer than any record: skipped whole
            ++report.skippedWords;
            continue;
        }
        // Any other status ends the reading; what was read up to here is kept.
        if (status != kFileOk)
            break;
        if (word[0] == '\0') { // a byte 0: not text
            ++report.skippedWords;
            continue;
        }
        // A word that is no record is counted and reading goes on, so one damaged line costs only
        // itself, though the report is then no longer sound.
        if (const auto record = parseCacheWord(word))
            records_.push_back(*record);
        else
            ++report.skippedWords;
    }
    file->close();
    report.records = int(records_.size());
    return report;
}

std::optional<juce::Image> PresetMapData::renderBackground(const StopRequest& stop) const
{
    const auto field = accumulateBackground(records_, stop);
    if (!field)
        return std::nullopt;
    return backgroundImageFromField(*field);
}

bool PresetMapData::writeBackgroundImage(ISoundMapSupport& support, const StopRequest& stop) const
{
    const PresetFolderConfig* config = support.folderConfig();
    if (config == nullptr)
        return false;
    // Rendered before the file is opened: an abandoned render writes nothing, and the old picture
    // stays until the new one is complete.
    const auto image = renderBackground(stop);
    // An abandoned render and a failed write both answer false; a caller that must tell them apart
    // has to look at its own stop request.
    if (!image)
        return false;
    const auto file = createFileIO(*config);
    const std::string path = support.getMapBackgroundPath(false);
    createParentFolders(*file, path);
    if (file->open(path.c_str(), "wb") != kFileOk)
        return false;
    bool written = false;
    {
        // The stream only borrows the file, so it lives in its own block and is gone before the
        // file is closed.
        OndrelFileOutputStream stream(*file);
        juce::PNGImageFormat png;
        written = png.writeImageToStream(*image, stream);
    }
    return file->close() == kFileOk && written;
}

// Answers the first match, or null when there is none. The pointer goes into records_, so it must
// not be kept across a call that refills the list, such as load() or collectFeatures().
const PresetMapRecord* PresetMapData::findById(int presetId) const
{
    for (const auto& record : records_)
        if (record.presetId == presetId)
            return &record;
    return nullptr;
}

void OndrelFileOutputStream::flush()
{
    file_.flush();
}

bool OndrelFileOutputStream::setPosition(juce::int64 newPosition)
{
    file_.seek(newPosition);
    return false;
}

juce::int64 OndrelFileOutputStream::getPosition()
{
    std::int64_t position = 0;
    // Falls back on the count of bytes written so far, which equals the position as long as
    // writing started at 0 and nothing has moved it.
    return file_.tell(&position) == kFileOk ? juce::int64(position) : written_;
}

bool OndrelFileOutputStream::write(const void* data, size_t numBytes)
{
    // Passed as one item of numBytes, so the block succeeds or fails as a whole, and written_
    // grows only by blocks that succeeded.
    if (file_.write(data, numBytes, 1) != kFileOk)
        return false;
    written_ += juce::int64(numBytes);
    return true;
}

} // namespace morvox
