/*
 * Keeps a table from MIDI controllers to parameter ranges, and reads and writes it as XML. Two
 * containers mirror each other: a multimap from (type, controller) to ranges, walked when a
 * controller moves, and a map from parameter to its key, which keeps a parameter under one
 * controller at most. Changes to both go through assign, unassignController and clear under one
 * shared lock, while processControl only tries that lock. Learned assignments wait in a ring until
 * drainAssignmentRequests turns them into ordinary assign calls. Loading runs from text through a
 * nesting check and the XML parser to the same assign and range setters, collecting problems
 * rather than stopping at a bad entry.
 */
#include "ControlMap.h"

#include "FileIO.h"
#include "LoadTimeGlobals.h"
#include "RegularFile.h"
#include "XmlNesting.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>

namespace morvox {

namespace {

using Lock = std::lock_guard<CriticalSection>;

// Attribute names match whatever their letter case, as tag names do.
std::optional<juce::String> attribute(const juce::XmlElement& element, const char* name)
{
    // JUCE's own lookup by name is case-sensitive, hence the scan. When two attributes differ only
    // in case, the first one wins.
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName(i).equalsIgnoreCase(name))
            return element.getAttributeValue(i);
    // Nothing, rather than an empty string, lets callers tell a missing attribute from one that is
    // present but empty.
    return std::nullopt;
}

bool hasTag(const juce::XmlElement& element, const char* tag) { return element.getTagName().equalsIgnoreCase(tag); }

// A whole decimal integer, or nothing.
std::optional<int32_t> parseInt(const juce::String& text)
{
    const std::string s = text.trim().toStdString();
    // Without this test empty text would pass as 0, because strtoll converts nothing and leaves
    // end on the terminator.
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The whole text must be used up: "12x" stops at the x and is refused. "3000000000" fits a
    // long long but fails the 32-bit range test.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

std::optional<double> parseNumber(const juce::String& text)
{
    const std::string s = text.trim().toStdString();
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod also accepts "nan" and "inf", and turns "1e999" into infinity. Refusing them here
    // means the range test and clamp in loadControls see finite values only.
    if (*end != '\0' || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The spellings must stay those that loadControls compares against, or a saved map would not load
// again.
const char* typeText(int32_t type)
{
    switch (type) {
    case ControllerCC: return "cc";
    case ControllerNRPN: return "nrpn";
    default: return "none";
    }
}

juce::String where(int32_t type, int32_t controller)
{
    return juce::String(typeText(type)) + " " + juce::String(controller);
}

} // namespace

ControlMap::ControlMap(int32_t id, juce::String name) : id_(id), name_(std::move(name)) {}

ControlMap::ControlMap(const ControlMap& other)
    : entries_(other.entries_), assignments_(other.assignments_), id_(other.id_), name_(other.name_),
      requests_(other.requests_), revision_(other.revision_)
{
}

// The queued requests come along with the entries, so a later drain of this map carries them out
// here too.
ControlMap& ControlMap::operator=(const ControlMap& other)
{
    if (this != &other) {
        // One lock serves all maps, so it covers the source as well as this map, and there is no
        // second lock to take in some order.
        const Lock lock(controlMapLock);
        entries_ = other.entries_;
        assignments_ = other.assignments_;
        id_ = other.id_;
        name_ = other.name_;
        requests_ = other.requests_;
        revision_ = other.revision_;
    }
    return *this;
}

void ControlMap::assign(int32_t type, int32_t controller, int32_t param)
{
    const Lock lock(controlMapLock);
    ++revision_;
    const Key key{type, controller};
    if (auto it = assignments_.find(param); it != assignments_.end()) {
        // Returning before anything is erased is what keeps the range of a parameter that is
        // already in place.
        if (it->second == key)
            return;
        // The old entry must go first, or the parameter would stand under two controllers. The
        // call also erases the node that the iterator points to, so it must not be used
        // afterwards.
        unassignController(it->second.first, it->second.second, param);
    }
    entries_.emplace(key, ControlMapEntry{param, 0.0f, 1.0f}); // after the key's other entries
    assignments_[param] = key;
}

void ControlMap::unassign(int32_t param)
{
    const Lock lock(controlMapLock);
    if (auto it = assignments_.find(param); it != assignments_.end()) {
        const Key key = it->second;
        unassignController(key.first, key.second, param);
    }
}

// Removes matching entries from both containers together. It takes the lock again when called from
// assign or unassign, which relies on the lock being re-entrant.
void ControlMap::unassignController(int32_t type, int32_t controller, int32_t param)
{
    const Lock lock(controlMapLock);
    ++revision_;
    auto [first, last] = entries_.equal_range(Key{type, controller});
    for (auto it = first; it != last;) {
        if (param < 0 || it->second.param == param) {
            // This comes before the erase below because the parameter number is read from the
            // entry that is about to vanish. Erasing from a multimap leaves the end of the range
            // valid.
            assignments_.erase(it->second.param);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// The name, the id and the queued requests stay, so a later drain can still add entries to the
// emptied map.
void ControlMap::clear()
{
    const Lock lock(controlMapLock);
    ++revision_;
    entries_.clear();
    assignments_.clear();
}

const ControlMapEntry* ControlMap::findEntry(int32_t type, int32_t controller, int32_t param) const
{
    // The cast is sound because the lookup itself changes nothing; the result is const again for
    // the caller.
    return const_cast<ControlMap*>(this)->findEntryMutable(type, controller, param);
}

// A negative param matches the first entry under the key, the one assigned earliest. No lock is
// taken here, and the pointer holds only until that entry is erased, so the range getters and
// setters keep the lock while they use it.
ControlMapEntry* ControlMap::findEntryMutable(int32_t type, int32_t controller, int32_t param)
{
    auto [first, last] = entries_.equal_range(Key{type, controller});
    for (auto it = first; it != last; ++it)
        if (param < 0 || it->second.param == param)
            return &it->second;
    return nullptr;
}

int32_t ControlMap::controllerOf(int32_t param) const
{
    const auto it = assignments_.find(param);
    // The fallback is -1 because 0 is a valid control change number.
    return it == assignments_.end() ? -1 : it->second.second;
}

int32_t ControlMap::typeOf(int32_t param) const
{
    const auto it = assignments_.find(param);
    return it == assignments_.end() ? 0 : it->second.first;
}

bool ControlMap::hasParameter(int32_t param) const { return assignments_.count(param) != 0; }

bool ControlMap::isAssigned(int32_t type, int32_t controller, int32_t param) const
{
    const auto it = assignments_.find(param);
    return it != assignments_.end() && it->second == Key{type, controller};
}

float ControlMap::minOf(int32_t type, int32_t controller, int32_t param) const
{
    const Lock lock(controlMapLock);
    const ControlMapEntry* e = findEntry(type, controller, param);
    // Without an entry the getters give 0 and 1, the same full range that a fresh assignment gets.
    return e ? e->min : 0.0f;
}

float ControlMap::maxOf(int32_t type, int32_t controller, int32_t param) const
{
    const Lock lock(controlMapLock);
    const ControlMapEntry* e = findEntry(type, controller, param);
    return e ? e->max : 1.0f;
}

// Without a matching entry no range changes, so assign has to come first. The value is stored as
// given; limiting to 0..1 happens in loadControls only.
void ControlMap::setMin(int32_t type, int32_t controller, int32_t param, float value)
{
    const Lock lock(controlMapLock);
    ++revision_;
    if (ControlMapEntry* e = findEntryMutable(type, controller, param))
        e->min = value;
}

void ControlMap::setMax(int32_t type, int32_t controller, int32_t param, float value)
{
    const Lock lock(controlMapLock);
    ++revision_;
    if (ControlMapEntry* e = findEntryMutable(type, controller, param))
        e->max = value;
}

void ControlMap::pushAssignmentRequest(int32_t type, int32_t controller, int32_t param, float value)
{
    // Takes no lock. The ring has 16 usable slots and the result of push is not looked at, so a
    // seventeenth undrained request is lost without notice.
    requests_.push(AssignmentRequest{type, controller, param, value});
}

void ControlMap::processControl(ParameterSmoother* smoother, int32_t type, int32_t controller, float value)
{
    // Waiting here could stall the audio thread while another thread edits a map. A value that
    // meets a held lock is not kept for later; the targets stay until the next controller value
    // arrives.
    std::unique_lock lock(controlMapLock, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    auto [first, last] = entries_.equal_range(Key{type, controller});
    // With min 1, max 0.25 and value 0.5 the target is 1 + (0.25 - 1) x 0.5 = 0.625, so an
    // inverted range needs no special case.
    for (auto it = first; it != last; ++it)
        if (smoother)
            smoother->setTarget(it->second.param, it->second.min + (it->second.max - it->second.min) * value);
}

void ControlMap::drainAssignmentRequests(ParameterSmoother* smoother)
{
    AssignmentRequest r;
    while (requests_.pop(r)) {
        // assign releases the lock before the next call tries to take it. That call moves every
        // parameter under the controller, not just the newly learned one.
        assign(r.type, r.controller, r.param);
        static_cast<ControlMapInterface*>(this)->processControl(smoother, r.type, r.controller, r.value);
        if (smoother)
            smoother->add(r.param);
    }
}

// --- The file ---------------------------------------------------------------------------------

ControlMapLoadReport ControlMap::load(const juce::File& file)
{
    ControlMapLoadReport report;
    const std::optional<juce::String> read = readXmlText(file);
    if (!read) {
        report.problems.add(file.getFileName() + ": cannot be read");
        return report;
    }
    const juce::String& text = *read;
    // The depth is checked on the plain text, before the parser gets to build a tree from it.
    if (!xmlNestingWithin(text.toStdString())) {
        report.problems.add(file.getFileName() + ": " + xmlTooDeepProblem());
        return report;
    }
    juce::XmlDocument document(text);
    const std::unique_ptr<juce::XmlElement> root = document.getDocumentElement();
    if (!root) {
        report.problems.add(file.getFileName() + ": not XML (" + document.getLastParseError() + ")");
        return report;
    }
    report = loadFromXml(*root);
    // loadFromXml knows no file, so the file name is put before its messages here.
    for (auto& problem : report.problems)
        problem = file.getFileName() + ": " + problem;
    return report;
}

ControlMapLoadReport ControlMap::loadFromXml(const juce::XmlElement& root)
{
    // Held for the whole load, so processControl never sees a half-loaded map; controller values
    // arriving meanwhile are dropped.
    const Lock lock(controlMapLock);
    ControlMapLoadReport report;
    // Says only that there was XML to look at; it stays true when the root is refused below.
    report.parsed = true;
    if (const auto name = attribute(root, "name"))
        name_ = *name;
    if (const auto id = attribute(root, "id")) {
        const auto value = parseInt(*id);
        if (!value)
            report.problems.add("map id \"" + *id + "\" is not a number; 0 taken");
        id_ = value.value_or(0);
    }
    if (!hasTag(root, "map")) {
        report.problems.add("the root element is <" + root.getTagName() + ">, not <map>; nothing loaded");
        return report;
    }
    for (const auto* child : root.getChildIterator()) {
        // Tag and attribute names ignore case, but this value is compared exactly: an inner map
        // named "Map" is skipped and reported.
        const auto name = attribute(*child, "name");
        if (hasTag(*child, "map") && name && *name == "map")
            loadControls(*child, report.problems);
        else if (hasTag(*child, "map"))
            report.problems.add("inner map named \"" + name.value_or(juce::String()) + "\" skipped (only \"map\" is read)");
    }
    return report;
}

void ControlMap::loadControls(const juce::XmlElement& inner, juce::StringArray& problems)
{
    // assign moves a repeated parameter without a word; this set is what lets the repeat be
    // reported.
    std::set<int32_t> loaded;
    for (const auto* control : inner.getChildIterator()) {
        if (!hasTag(*control, "control"))
            continue;
        const juce::String typeName = attribute(*control, "type").value_or(juce::String());
        const int32_t type = typeName == "cc" ? ControllerCC : typeName == "nrpn" ? ControllerNRPN : ControllerNone;
        if (type == ControllerNone) {
            problems.add("control of type \"" + typeName + "\" skipped");
            continue;
        }
        const auto idText = attribute(*control, "id");
        const auto controller = idText ? parseInt(*idText) : std::nullopt;
        // The number must suit its type: "nrpn" with id 5 is skipped, since NRPN numbers start at
        // 128.
        if (!controller || !isValidController(type, *controller)) {
            problems.add("control " + typeName + " with id \"" + idText.value_or(juce::String()) + "\" skipped");
            continue;
        }
        for (const auto* entry : control->getChildIterator()) {
            if (!hasTag(*entry, "entry"))
                continue;
            const auto paramText = attribute(*entry, "param");
            const auto param = paramText ? parseInt(*paramText) : std::nullopt;
            if (!param || *param < 0 || *param >= kMappableParameterCount) {
                problems.add("entry with param \"" + paramText.value_or(juce::String()) + "\" under " + where(type, *controller)
                             + " skipped");
                continue;
            }
            // A range end that is missing is the full range's; one that is broken too, reported.
            auto bound = [&](const char* name, float fallback) {
                const auto text = attribute(*entry, name);
                if (!text)
                    return fallback;
                const auto value = parseNumber(*text);
                if (!value) {
                    problems.add(juce::String(name) + " \"" + *text + "\" of param " + juce::String(*param)
                                 + " is not a number; " + juce::String(fallback) + " taken");
                    return fallback;
                }
                // An end of 1.5 becomes 1 and -0.5 becomes 0, each with a report, and the entry is
                // still loaded.
                if (*value < 0.0 || *value > 1.0) {
                    problems.add(juce::String(name) + " " + *text + " of param " + juce::String(*param)
                                 + " lies outside 0..1; limited");
                    return static_cast<float>(std::clamp(*value, 0.0, 1.0));
                }
                return static_cast<float>(*value);
            };
            const float min = bound("min", 0.0f);
            const float max = bound("max", 1.0f);
            if (!loaded.insert(*param).second)
                problems.add("param " + juce::String(*param) + " is mapped more than once; the last one under "
                             + where(type, *controller) + " holds");
            // assign must precede the setters, as it creates the entry they look up. If the
            // parameter is already under this controller, assign keeps its old range and the
            // setters then replace it.
            assign(type, *controller, *param);
            setMin(type, *controller, *param, min);
            setMax(type, *controller, *param, max);
        }
    }
}

std::unique_ptr<juce::XmlElement> ControlMap::toXml() const
{
    const Lock lock(controlMapLock);
    auto root = std::make_unique<juce::XmlElement>("map");
    root->setAttribute("name", name_);
    root->setAttribute("id", static_cast<int>(id_));
    juce::XmlElement* inner = root->createNewChildElement("map");
    inner->setAttribute("name", "map");
    juce::XmlElement* control = nullptr;
    // Empty until the first entry, so that entry opens a control element whatever its key is.
    std::optional<Key> key;
    // The multimap is sorted by key, so the entries of a controller follow one another and share
    // one element. Parameters 3 and 9 under cc 7 and parameter 4 under nrpn 130 give two controls,
    // the first with two entries in assignment order.
    for (const auto& [k, entry] : entries_) {
        if (!key || *key != k) {
            key = k;
            control = inner->createNewChildElement("control");
            control->setAttribute("type", typeText(k.first));
            control->setAttribute("id", static_cast<int>(k.second));
        }
        juce::XmlElement* e = control->createNewChildElement("entry");
        e->setAttribute("param", static_cast<int>(entry.param));
        e->setAttribute("min", static_cast<double>(entry.min));
        e->setAttribute("max", static_cast<double>(entry.max));
    }
    return root;
}

bool ControlMap::save(const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    // toXml has released the lock when it returns, so the slow write to disk does not hold up
    // processControl.
    return writeXmlWhole(*toXml(), file, format);
}

std::optional<juce::String> readXmlText(const juce::File& file)
{
    // 64 MiB, far below the largest int, so a size within this limit survives the cast below.
    constexpr std::size_t kLargestFile = std::size_t(64) << 20;
    const auto bytes = readRegularFile(file.getFullPathName().toStdString(), kLargestFile);
    if (!bytes)
        return std::nullopt;
    // As JUCE reads a text file: a byte-order mark says UTF-16, otherwise UTF-8.
    return juce::String::createStringFromData(bytes->data(), int(bytes->size()));
}

bool writeXmlWhole(const juce::XmlElement& xml, const juce::File& file, const juce::XmlElement::TextFormat& format)
{
    // As a std::string the text is UTF-8, so its size counts bytes, which is what the write needs.
    const std::string text = xml.toString(format).toStdString();
    auto io = createFileIO(morvoxFolderConfig());
    if (io->openAbsolute(file.getFullPathName().toRawUTF8(), "wb") != kFileOk)
        return false;
    const int written = io->write(text.data(), 1, text.size());
    // The file is closed even after a failed write, since close stands first in the test. Success
    // needs both results, as an error may show up only on closing.
    return io->close() == kFileOk && written == kFileOk;
}

} // namespace morvox
