#pragma once
// One named MIDI control map: which controllers move which parameters, over which range.
//
// Controllers are numbered by type: type 1 is a control change 0..127, type 2 an NRPN numbered
// MSB x 128 + LSB + 128 (128..16511). A parameter stands under at most one controller; a
// controller may move several parameters, in the order they were assigned. A controller value v
// (0..1) becomes min + (max - min) x v for each of them; min may exceed max (an inverted range).
//
// Threads. Every change of the entries holds controlMapLock (one re-entrant lock for all maps).
// The audio thread calls only processControl (it tries the lock and drops the value when busy),
// pushAssignmentRequest and isAssigned. Learned assignments travel from the audio thread to the
// GUI thread through the map's request ring: one producer (audio), one consumer (GUI).
//
// The file: <map name id> <map name="map"> <control type="cc|nrpn" id> <entry param min max/>...
#include "ParameterSmoother.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

namespace morvox {

enum ControllerType : int32_t { ControllerNone = 0, ControllerCC = 1, ControllerNRPN = 2 };

inline constexpr int32_t kNrpnControllerBase = 128;
inline constexpr int32_t kLastNrpnController = 127 * 128 + 127 + kNrpnControllerBase; // 16511
// The instrument's stored parameters are 0..264; a map assigns nothing else.
inline constexpr int32_t kMappableParameterCount = 265;

// Whether (type, controller) names a controller the MIDI input can send.
constexpr bool isValidController(int32_t type, int32_t controller)
{
    return (type == ControllerCC && controller >= 0 && controller < kNrpnControllerBase)
        || (type == ControllerNRPN && controller >= kNrpnControllerBase && controller <= kLastNrpnController);
}

struct ControlMapEntry {
    int32_t param = 0;
    float min = 0.0f;
    float max = 1.0f;
};

// A single-producer, single-consumer ring of Size usable slots (one more is kept free).
template <typename T, int Size>
class CircularFifo
{
public:
    CircularFifo() = default;
    virtual ~CircularFifo() = default;
    // [main thread] A copy takes the indexes and slots as they stand.
    CircularFifo(const CircularFifo& other) { *this = other; }
    CircularFifo& operator=(const CircularFifo& other)
    {
        slots_ = other.slots_;
        write_.store(other.write_.load(std::memory_order_acquire), std::memory_order_relaxed);
        read_.store(other.read_.load(std::memory_order_acquire), std::memory_order_release);
        return *this;
    }

    // [producer] False (and the element dropped) when full.
    bool push(const T& element)
    {
        const int w = write_.load(std::memory_order_relaxed);
        const int next = (w + 1) % kSlots;
        if (next == read_.load(std::memory_order_acquire))
            return false;
        slots_[static_cast<size_t>(w)] = element;
        write_.store(next, std::memory_order_release);
        return true;
    }
    // [consumer] False when empty.
    bool pop(T& element)
    {
        const int r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire))
            return false;
        element = slots_[static_cast<size_t>(r)];
        read_.store((r + 1) % kSlots, std::memory_order_release);
        return true;
    }
    bool empty() const { return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire); }

    static constexpr int kSlots = Size + 1;

private:
    std::atomic<int> write_{0};
    std::array<T, kSlots> slots_{};
    std::atomic<int> read_{0};
};

class ControlMapInterface
{
public:
    // [audio thread] Queues a learned assignment; dropped when the ring is full.
    virtual void pushAssignmentRequest(int32_t type, int32_t controller, int32_t param, float value) = 0;
    // [audio thread] Sets the smoother targets of the parameters of (type, controller).
    virtual void processControl(ParameterSmoother* smoother, int32_t type, int32_t controller, float value) = 0;
    // [main thread] Carries out the queued assignments in the order they were pushed.
    virtual void drainAssignmentRequests(ParameterSmoother* smoother) = 0;

protected:
    ~ControlMapInterface() = default;
};

// What a map file held that could not be taken: each problem in a line, the rest was loaded.
struct ControlMapLoadReport {
    bool parsed = false;    // the file was read and is XML; false leaves the map unchanged
    juce::StringArray problems;
};

class SaveableInterface
{
public:
    virtual ControlMapLoadReport load(const juce::File& file) = 0;
    // False when the file could not be written.
    virtual bool save(const juce::File& file) = 0;

protected:
    ~SaveableInterface() = default;
};

class ControlMap : public ControlMapInterface, public SaveableInterface
{
public:
    struct AssignmentRequest {
        int32_t type = 0;
        int32_t controller = 0;
        int32_t param = 0;
        float value = 0.0f;
    };
    using Key = std::pair<int32_t, int32_t>; // (type, controller)
    using Entries = std::multimap<Key, ControlMapEntry>;

    static constexpr int kRequestSlots = 16;

    ControlMap(int32_t id, juce::String name);
    ControlMap(const ControlMap& other);
    ControlMap& operator=(const ControlMap& other);

    // [main thread] The parameter moves to (type, controller) with the range 0..1; one already
    // there keeps its range.
    void assign(int32_t type, int32_t controller, int32_t param);
    void unassign(int32_t param);
    // With param >= 0 that parameter's entry under the key; with a negative param every entry.
    void unassignController(int32_t type, int32_t controller, int32_t param);
    void clear();

    const ControlMapEntry* findEntry(int32_t type, int32_t controller, int32_t param) const;
    int32_t controllerOf(int32_t param) const;
    int32_t typeOf(int32_t param) const;
    bool hasParameter(int32_t param) const;
    // [any thread] No lock: the caller keeps changes of this map away.
    bool isAssigned(int32_t type, int32_t controller, int32_t param) const;
    float minOf(int32_t type, int32_t controller, int32_t param) const;
    float maxOf(int32_t type, int32_t controller, int32_t param) const;
    void setMin(int32_t type, int32_t controller, int32_t param, float value);
    void setMax(int32_t type, int32_t controller, int32_t param, float value);

    void pushAssignmentRequest(int32_t type, int32_t controller, int32_t param, float value) override;
    void processControl(ParameterSmoother* smoother, int32_t type, int32_t controller, float value) override;
    void drainAssignmentRequests(ParameterSmoother* smoother) override;

    ControlMapLoadReport load(const juce::File& file) override;
    bool save(const juce::File& file) override;
    // The same from and to text, for files read or written elsewhere.
    ControlMapLoadReport loadFromXml(const juce::XmlElement& root);
    std::unique_ptr<juce::XmlElement> toXml() const;

    int32_t id() const { return id_; }
    void setId(int32_t id) { id_ = id; }
    const juce::String& name() const { return name_; }
    void setName(const juce::String& name) { name_ = name; }
    const Entries& entries() const { return entries_; }
    bool hasPendingRequests() const { return requests_.empty() == false; }
    // Counts the changes of the entries, so that a map read with problems is not rewritten unchanged.
    uint32_t revision() const { return revision_; }

private:
    void loadControls(const juce::XmlElement& inner, juce::StringArray& problems);
    ControlMapEntry* findEntryMutable(int32_t type, int32_t controller, int32_t param);

    Entries entries_;
    std::map<int32_t, Key> assignments_; // param -> its key
    int32_t id_;
    juce::String name_;
    CircularFifo<AssignmentRequest, kRequestSlots> requests_;
    uint32_t revision_ = 0;
};

// Writes the element as a whole file through the file layer: its unfinished file has a hidden
// name, so a write stopped half way never leaves a file that a scan of "*.xml" takes for a map,
// and the old file stays as it was when the write fails.
bool writeXmlWhole(const juce::XmlElement& xml, const juce::File& file, const juce::XmlElement::TextFormat& format);

// The text of an XML file of the data folder: nothing when it is not a regular file (a FIFO is
// never waited for), cannot be read or is larger than any file of ours.
std::optional<juce::String> readXmlText(const juce::File& file);

} // namespace morvox
