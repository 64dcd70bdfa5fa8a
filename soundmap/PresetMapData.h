#pragma once
// The sound map's record per preset, the list of them, the feature vectors they are placed by,
// and the two files kept from one use of the plug-in to the next: "presetCache.dat" (the records
// as text) and "mapBackground.png" (a picture tinted by the records' types).
//
// Everything reaches the plug-in through ISoundMapSupport and the files through CCPFileIO. Each
// file is written beside its old version and moved over it only when complete, so a failed or
// abandoned write leaves the old file whole.
#include "MapWeights.h"
#include "SoundMapSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvox {

class CCPFileIO;

inline constexpr int kMapSize = 1024;          // the map is kMapSize x kMapSize map units
inline constexpr float kMapExtent = 1023.0f;   // positions lie in 0..kMapExtent
inline constexpr std::size_t kMapNameSize = 24; // 23 characters and the NUL
inline constexpr std::size_t kCacheWordCapacity = 256;

struct PresetMapRecord
{
    std::int32_t presetId = 0;
    std::int32_t instrumentType = 0; // 0..11; another value (an edited file) is kept and drawn as 0
    float x = 0.0f;                  // 0..1023
    float y = 0.0f;                  // 0..1023, growing downwards
    std::uint8_t flag1 = 0;          // reserved: 0 or 1
    std::uint8_t flag2 = 0;
    char name[kMapNameSize] = {};
    char bankName[kMapNameSize] = {};
};

// Copies text into a record's name field, cut to 23 characters.
void setMapName(char (&field)[kMapNameSize], std::string_view text);

using FeatureVector = std::vector<float>;
using FeatureList = std::vector<FeatureVector>;

struct MapPoint
{
    float x = 0.0f;
    float y = 0.0f;
};
using MapPoints = std::vector<MapPoint>;

// Asked between units of work (a preset, a record): true abandons the step.
using StopRequest = std::function<bool()>;

// A preset's feature vector: twelve type elements (7 x the instrument weight on the preset's
// type), the matrix features x the matrix weight, the parameter features x the parameter weight.
FeatureVector buildFeatureVector(ISoundMapSupport& support, int instrumentType, const ProgramRecord& program,
                                 const MapWeightSet& weights);

// One cache line, "%d,%d,%e,%e,%d,%d,%s,%s\n" in the C locale's form whatever the process locale.
std::string formatCacheLine(const PresetMapRecord& record);

// A record from one word of the cache file, or none when the word is not one: seven fields, the
// integers within their range, the positions finite (and then held to the map). The seventh field
// splits at its first comma into the name and the bank name.
std::optional<PresetMapRecord> parseCacheWord(std::string_view word);

// What reading the cache found; a caller rebuilds the map when it is not sound.
struct CacheReadReport
{
    bool opened = false;
    int records = 0;
    int skippedWords = 0; // words that gave no record, over-long ones included
    bool cut = false;     // more records than the reader takes: the rest was not read

    bool sound() const { return opened && skippedWords == 0 && !cut; }
};

// The most records a cache is read for, well above the 5,000 presets a library is made for: a
// damaged cache of many more never holds the window up for long. A map reads at most as many
// records as the library has presets, within this.
inline constexpr std::size_t kMaxCacheRecords = 20000;

// The presets of the walk, counted up to limit.
std::size_t countWalkPresets(ISoundMapSupport& support, std::size_t limit = kMaxCacheRecords);

class PresetMapData
{
public:
    const std::vector<PresetMapRecord>& records() const { return records_; }
    std::vector<PresetMapRecord>& records() { return records_; }
    std::size_t size() const { return records_.size(); }
    const PresetMapRecord& operator[](std::size_t i) const { return records_[i]; }

    // Replaces the records with one per preset and appends one feature vector per preset, in the
    // walk's order, loading every preset under the process lock. The program and preset that were
    // current before come back afterwards. False when stop asked to abandon the walk: the records
    // and features are then emptied. [the builder's worker, or the message thread]
    bool collectFeatures(ISoundMapSupport& support, FeatureList& features, const StopRequest& stop = {});

    // Writes the points into the records by position along the preset walk, then saves the cache.
    // False when the file could not be written.
    bool insertCoordinatesAndSave(ISoundMapSupport& support, const MapPoints& points);

    bool save(const std::string& relativePath, const PresetFolderConfig& config) const;
    // Replaces the records with those read, at most maxRecords of them; a file that cannot be
    // opened leaves them as they were.
    CacheReadReport load(const std::string& relativePath, const PresetFolderConfig& config,
                         std::size_t maxRecords = kMaxCacheRecords);

    // The picture of the records (the exact fast render), or none when stop abandoned it.
    std::optional<juce::Image> renderBackground(const StopRequest& stop = {}) const;

    // Renders and writes "mapBackground.png". False when abandoned or not written.
    bool writeBackgroundImage(ISoundMapSupport& support, const StopRequest& stop = {}) const;

    const PresetMapRecord* findById(int presetId) const;

private:
    std::vector<PresetMapRecord> records_;
};

// A juce::OutputStream over an open file object that it does not own.
class OndrelFileOutputStream final : public juce::OutputStream
{
public:
    explicit OndrelFileOutputStream(CCPFileIO& file) : file_(file) {}

    void flush() override;
    bool setPosition(juce::int64 newPosition) override; // seeks, and answers false
    juce::int64 getPosition() override;
    bool write(const void* data, size_t numBytes) override;

private:
    CCPFileIO& file_;
    juce::int64 written_ = 0; // the position when the file object cannot tell (a file being written)
};

} // namespace morvox
