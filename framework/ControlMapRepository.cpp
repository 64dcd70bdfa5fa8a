#include "ControlMapRepository.h"

#include "LoadTimeGlobals.h"
#include "XmlNesting.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvox {

namespace {

using Lock = std::lock_guard<CriticalSection>;

// The file holds one value the plug-in reads, the default map's name; past this many others the
// rest is damage, not settings, and is neither kept nor written back.
constexpr std::size_t kMostUnknownValues = 1024;

// The defaults as the file holds them, read as JUCE's properties files are in XML; empty when there
// is no file. Null, with the problem, when the file cannot be read (anything but a regular file is
// refused without waiting) or nests too deep to be parsed safely: it is then neither read nor
// written.
std::unique_ptr<juce::PropertySet> openConfigurations(const juce::File& folder, juce::String& problem)
{
    const juce::File file = folder.getChildFile(configurationsFileName);
    auto properties = std::make_unique<juce::PropertySet>();
    if (!file.exists())
        return properties;
    const std::optional<juce::String> text = readXmlText(file);
    if (!text) {
        problem = configurationsFileName + ": cannot be read";
        return nullptr;
    }
    if (!xmlNestingWithin(text->toStdString())) {
        problem = configurationsFileName + ": " + xmlTooDeepProblem();
        return nullptr;
    }
    // A file that is not ours to read gives no defaults, and is written over at the next save.
    juce::XmlDocument document(*text);
    const auto root = document.getDocumentElementIfTagMatches("PROPERTIES");
    if (!root)
        return properties;
    // The property set finds a key by a linear search: the values are gathered through an index
    // first, so that each kept one reaches the set once and reading stays linear in the file.
    std::vector<std::pair<juce::String, juce::String>> kept;
    std::unordered_map<std::string, std::size_t> index;
    std::size_t unknownValues = 0;
    for (const auto* value : root->getChildWithTagNameIterator("VALUE")) {
        const juce::String name = value->getStringAttribute("name");
        if (name.isEmpty())
            continue;
        std::string key = name.toStdString();
        const auto found = index.find(key);
        if (found == index.end() && name != defaultMapKey) {
            if (unknownValues == kMostUnknownValues)
                continue;
            ++unknownValues;
        }
        const juce::XmlElement* inner = value->getFirstChildElement();
        juce::String text = inner ? inner->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                  : value->getStringAttribute("val");
        if (found != index.end()) {
            kept[found->second].second = std::move(text); // the later value wins
            continue;
        }
        index.emplace(std::move(key), kept.size());
        kept.emplace_back(name, std::move(text));
    }
    for (const auto& [name, text] : kept)
        properties->setValue(name, text);
    return properties;
}

} // namespace

ControlMapRepository::~ControlMapRepository()
{
    saveAll();
    maps_.clear();
    sharedEmpty_.reset();
}

bool ControlMapRepository::isValidName(const juce::String& name)
{
    if (name.trim().isEmpty() || name.startsWithChar('.'))
        return false;
    for (const juce::juce_wchar c : name)
        if (c < 0x20 || c == '/' || c == '\\' || c == 0x7F)
            return false;
    return true;
}

void ControlMapRepository::setFolder(const juce::File& folder)
{
    // Instances may be constructed on several threads at once.
    const Lock lock(lock_);
    if (folderSet_ || folder == juce::File())
        return;
    if (!folder.isDirectory() && !folder.createDirectory())
        return;
    if (!folder.isDirectory())
        return;
    folder_ = folder;
    scanFolder();
    folderSet_ = true;
}

void ControlMapRepository::scanFolder()
{
    const Lock lock(lock_);
    maps_.clear();
    current_ = {};
    loadProblems_.clear();
    keptAsRead_.clear();
    // Sorted, so that which of two maps with one id is renumbered does not depend on the disk.
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator(folder_, false, "*", juce::File::findFiles))
        // A hidden file is never a map (the unfinished file of an interrupted save is one).
        if (entry.getFile().getFileExtension().equalsIgnoreCase(".xml") && !entry.isHidden()
            && !entry.getFile().getFileName().startsWithChar('.'))
            files.add(entry.getFile());
    files.sort();
    for (const juce::File& file : files) {
        const juce::String name = file.getFileNameWithoutExtension();
        if (!isValidName(name)) {
            loadProblems_.add(file.getFileName() + ": not a map name; skipped");
            continue;
        }
        ControlMap map(-1, {});
        const ControlMapLoadReport report = map.load(file);
        loadProblems_.addArray(report.problems);
        const std::set<int32_t> used = usedIds();
        // A map without an id, or with one another map has, gets a free one.
        if (map.id() < 0 || used.count(map.id()) != 0)
            map.setId(nextFreeId());
        map.setName(name);
        try {
            add(name, map);
            if (!report.parsed || !report.problems.isEmpty())
                keptAsRead_[name] = maps_.at(name)->revision();
        } catch (const ControlMapAlreadyExists&) {
            loadProblems_.add(file.getFileName() + ": a map of that name is loaded already; skipped");
        }
    }
    juce::String problem;
    const auto configurations = openConfigurations(folder_, problem);
    if (!configurations)
        loadProblems_.add(problem);
    const juce::String wanted = configurations ? configurations->getValue(defaultMapKey) : juce::String();
    if (contains(wanted))
        current_ = wanted;
    else if (!maps_.empty())
        current_ = maps_.begin()->first;
}

ControlMapRepository::MapPtr ControlMapRepository::get(const juce::String& name)
{
    const Lock lock(lock_);
    if (const auto it = maps_.find(name); it != maps_.end())
        return it->second;
    ensureDefaultMap();
    return sharedEmpty_;
}

bool ControlMapRepository::contains(const juce::String& name) const
{
    const Lock lock(lock_);
    return maps_.count(name) != 0;
}

juce::StringArray ControlMapRepository::names() const
{
    const Lock lock(lock_);
    juce::StringArray result;
    for (const auto& [name, map] : maps_)
        result.add(name);
    return result;
}

juce::String ControlMapRepository::nameOfId(int32_t id) const
{
    const Lock lock(lock_);
    for (const auto& [name, map] : maps_)
        if (map->id() == id)
            return name;
    return {};
}

ControlMapRepository::MapPtr ControlMapRepository::current() const
{
    const Lock lock(lock_);
    const auto it = current_.isEmpty() ? maps_.end() : maps_.find(current_);
    return it == maps_.end() ? nullptr : it->second;
}

void ControlMapRepository::setCurrent(const juce::String& name)
{
    const Lock lock(lock_);
    if (contains(name))
        current_ = name;
}

int32_t ControlMapRepository::nextFreeId()
{
    const Lock lock(lock_);
    const std::set<int32_t> used = usedIds();
    int32_t id = 0;
    while (used.count(id) != 0)
        ++id;
    reservedIds_.insert(id);
    return id;
}

std::set<int32_t> ControlMapRepository::usedIds() const
{
    const Lock lock(lock_);
    std::set<int32_t> ids = reservedIds_;
    for (const auto& [name, map] : maps_)
        ids.insert(map->id());
    return ids;
}

void ControlMapRepository::releaseId(int32_t id)
{
    const Lock lock(lock_);
    reservedIds_.erase(id);
}

juce::String ControlMapRepository::freeDefaultName() const
{
    for (int n = 0;; ++n)
        if (const juce::String name = "Default" + juce::String(n); !contains(name))
            return name;
}

void ControlMapRepository::add(const juce::String& name, const ControlMap& map)
{
    const Lock lock(lock_);
    reservedIds_.erase(map.id());
    if (contains(name))
        throw ControlMapAlreadyExists();
    if (!isValidName(name))
        throw ControlMapInvalidName();
    auto stored = std::make_shared<ControlMap>(map);
    stored->setName(name);
    maps_.emplace(name, std::move(stored));
}

void ControlMapRepository::replace(const juce::String& name, const ControlMap& map)
{
    const Lock lock(lock_);
    const auto it = maps_.find(name);
    if (it == maps_.end())
        throw ControlMapNotFound("could not save configuration, does not exists");
    if (it->second.get() != &map) {
        *it->second = map;
        keptAsRead_.erase(name);
    }
    reservedIds_.erase(map.id());
}

void ControlMapRepository::remove(const juce::String& name)
{
    const Lock lock(lock_);
    const auto it = maps_.find(name);
    if (it == maps_.end())
        throw ControlMapNotFound("could not remove configuration, does not exists");
    filesToDelete_.push_back(folder_.getChildFile(name + ".xml"));
    keptAsRead_.erase(name);
    if (current_ == name) {
        auto next = std::next(it);
        if (next == maps_.end())
            next = maps_.begin();
        current_ = next == it ? juce::String() : next->first;
    }
    maps_.erase(it);
}

bool ControlMapRepository::isSharedEmptyMap(const ControlMap* map) const
{
    const Lock lock(lock_);
    return map && map == sharedEmpty_.get();
}

void ControlMapRepository::ensureDefaultMap()
{
    const Lock lock(lock_);
    if (!sharedEmpty_)
        sharedEmpty_ = std::make_shared<ControlMap>(-1, juce::String());
}

void ControlMapRepository::saveAll()
{
    const Lock lock(lock_);
    if (!folderSet_)
        return;
    for (const juce::File& file : filesToDelete_)
        if (file.existsAsFile())
            file.deleteFile();
    filesToDelete_.clear();
    for (const auto& [name, map] : maps_) {
        const auto kept = keptAsRead_.find(name);
        // Often at the host's exit: nobody is there to answer a box, the log says it.
        if ((kept == keptAsRead_.end() || kept->second != map->revision())
            && !map->save(folder_.getChildFile(name + ".xml")))
            juce::Logger::writeToLog("Morvox: cannot save the control map " + name + " in "
                                     + folder_.getFullPathName());
    }
    juce::String problem;
    auto configurations = openConfigurations(folder_, problem);
    if (!configurations)
        return;
    if (!current_.isEmpty())
        configurations->setValue(defaultMapKey, current_);
    const juce::File file = folder_.getChildFile(configurationsFileName);
    if (!writeXmlWhole(*configurations->createXml("PROPERTIES"), file, {}))
        juce::Logger::writeToLog("Morvox: cannot save " + file.getFullPathName());

}

} // namespace morvox
