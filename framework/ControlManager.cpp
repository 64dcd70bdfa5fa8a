/*
 * Turns MIDI controller messages into gliding parameter writes through a selected control map, and
 * lets a learn add assignments to that map. RPN and NRPN sequences are decoded first and reported
 * to a listener. Other controller values go through processControl, where the map sets targets in
 * the smoother, and smoothParameters later steps the glides towards them. Selection, assignment
 * and learn state share controlManagerLock: the editing side waits for it, the audio side only
 * tries it. When a try fails, values are parked, elapsed frames stay counted, and a learn message
 * is skipped.
 */
#include "ControlManager.h"

#include "LoadTimeGlobals.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace morvox {

namespace {

using Lock = std::lock_guard<CriticalSection>;

// One glide step lasts one engine block at the rate the glide constants were made for.
constexpr double kStepSeconds = 44.0 / 44100.0;
// Past this many steps every glide has landed; a longer gap is not worth catching up on.
constexpr int kMostSteps = 4096;

// Every manager of the process, so that removing a map re-points those that selected it.
// Guarded by controlManagerLock.
std::vector<ControlManager*>& managers()
{
    // Built on the first call, so a manager constructed during static initialisation still finds
    // the list ready.
    static std::vector<ControlManager*> all;
    return all;
}

} // namespace

// --- RPN and NRPN -------------------------------------------------------------------------------

bool MidiNRPNHandler::handleControlChange(int controller, int value)
{
    // Seven bits keep each stored half in 0..127. 127 doubles as kNull, so sending 127 on both 101
    // and 100 leaves nothing selected and later data entries are swallowed without a report.
    const auto v = static_cast<uint8_t>(value & 0x7F);
    switch (controller) {
    case 99: // NRPN MSB, LSB: an NRPN selection ends the RPN's
    case 98:
        (controller == 99 ? nrpnMsb_ : nrpnLsb_) = v;
        rpnMsb_ = rpnLsb_ = kNull;
        return true;
    case 101: // RPN MSB, LSB, and the other way round
    case 100:
        (controller == 101 ? rpnMsb_ : rpnLsb_) = v;
        nrpnMsb_ = nrpnLsb_ = kNull;
        return true;
    case 6:
        // An NRPN counts only while both RPN halves are null. MSB 1 and LSB 3 give 1 * 128 + 3 =
        // 131. The selection is not cleared by a data entry, so several can follow one selection.
        if (rpnMsb_ == kNull && rpnLsb_ == kNull) {
            if (nrpnMsb_ != kNull || nrpnLsb_ != kNull)
                listener_.nrpnReceived(nrpnMsb_ * 128 + nrpnLsb_, v);
        } else if (rpnMsb_ == 0 && rpnLsb_ == 0) {
            // RPN 0/0 is the bend range; a value of 100 is reported as 96. Other RPNs are consumed
            // without a report.
            listener_.pitchBendRangeReceived(std::min<int>(v, 96));
        }
        return true;
    case 38:
        return true;
    default:
        return false;
    }
}

// --- Construction and the repository ----------------------------------------------------------

ControlManager::RepositoryPtr ControlManager::repository()
{
    // Taken and released under the lock, so that no reference is taken on an object whose last
    // reference is being dropped.
    const Lock lock(repositorySingletonLock);
    if (!SharedControlMapRepository::instance)
        SharedControlMapRepository::instance = new SharedControlMapRepository();
    return RepositoryPtr(SharedControlMapRepository::instance);
}

// The repository is fetched in the initialiser list, so its singleton lock is already released
// when the body takes controlManagerLock; the two are not nested here.
ControlManager::ControlManager(MidiNRPNListener& listener) : MidiNRPNHandler(listener), repository_(repository())
{
    const Lock lock(controlManagerLock);
    managers().push_back(this);
}

ControlManager::~ControlManager()
{
    {
        // Leaving the list first means a deleteCurrentMap on another manager can no longer
        // re-point this object while it is being torn down.
        const Lock lock(controlManagerLock);
        auto& all = managers();
        all.erase(std::remove(all.begin(), all.end(), this), all.end());
        currentMap_.reset();
        ownMap_ = false;
        smoother_.clear();
    }
    // The last reference writes every map; the singleton lock is taken alone.
    const Lock lock(repositorySingletonLock);
    // Dropped by hand because the member's own destructor would run after this lock has been
    // released.
    repository_ = nullptr;
}

int32_t ControlManager::currentMapId() const { return currentMapId_.load(std::memory_order_acquire); }

int32_t ControlManager::repositoryCurrentMapId() const
{
    const auto map = repository_->current();
    return map ? map->id() : -1;
}

// --- Selection ----------------------------------------------------------------------------------

void ControlManager::selectLocked(ControlMapRepository::MapPtr map)
{
    // The caller holds controlManagerLock. The id, the own-map flag and the smoother all follow
    // from the map and must change with it; the id is also stored atomically for readers without
    // the lock. A null map gives id -1 and no own map.
    currentMap_ = std::move(map);
    currentMapId_.store(currentMap_ ? currentMap_->id() : -1, std::memory_order_release);
    ownMap_ = currentMap_ && !repository_->isSharedEmptyMap(currentMap_.get());
    smoother_.resetFromMap(currentMap_.get());
}

void ControlManager::selectMap(const juce::String& name)
{
    const Lock lock(controlManagerLock);
    selectLocked(repository_->get(name));
}

void ControlManager::selectMapAt(int32_t id)
{
    const Lock lock(controlManagerLock);
    selectLocked(repository_->get(repository_->nameOfId(id)));
}

void ControlManager::selectMapOrCreate(const juce::String& name)
{
    // nextFreeId reserves the id, so it is handed back when the name already exists. Otherwise the
    // next new map would skip that number.
    const int32_t id = repository_->nextFreeId();
    if (!repository_->contains(name))
        repository_->add(name, ControlMap(id, name));
    else
        repository_->releaseId(id);
    const Lock lock(controlManagerLock);
    selectLocked(repository_->get(name));
    currentMap_->clear();
    smoother_.clear();
}

void ControlManager::saveMapAs(const juce::String& name)
{
    // Held for the copy too: it takes the map's request ring, which the audio thread fills.
    const Lock lock(controlManagerLock);
    const int32_t id = repository_->nextFreeId();
    ControlMap copy = currentMap_ ? *currentMap_ : ControlMap(-1, {});
    copy.setId(id);
    copy.setName(name);
    // When this throws, the selection has not been touched yet and stays as it was.
    repository_->add(name, copy); // throws ControlMapAlreadyExists or ControlMapInvalidName
    selectLocked(repository_->get(name));
}

void ControlManager::deleteCurrentMap()
{
    const Lock lock(controlManagerLock);
    if (!currentMap_)
        return;
    // This extra reference keeps the removed map alive after the repository lets go of it, so the
    // loop below can still compare against it. The loop covers this manager too.
    const ControlMapRepository::MapPtr removed = currentMap_;
    repository_->remove(removed->name()); // throws ControlMapNotFound
    ControlMapRepository::MapPtr next = repository_->current();
    if (!next)
        next = repository_->get({});
    for (ControlManager* manager : managers())
        if (manager->currentMap_ == removed)
            manager->selectLocked(next);
}

void ControlManager::saveCurrentMap()
{
    const Lock lock(controlManagerLock);
    // A selected map whose name the repository does not hold is skipped silently.
    if (currentMap_ && repository_->contains(currentMap_->name()))
        repository_->replace(currentMap_->name(), *currentMap_);
}

// The caller holds controlManagerLock. If the repository holds only a map "A" with id 0, the new
// map is called "Default0" and gets another id.
void ControlManager::ensureOwnMap()
{
    if (hasOwnMap())
        return;
    const juce::String name = repository_->freeDefaultName();
    repository_->add(name, ControlMap(repository_->nextFreeId(), name));
    selectLocked(repository_->get(name));
}

// --- Assignments and learn ------------------------------------------------------------------

void ControlManager::assign(int32_t type, int32_t controller, int32_t param)
{
    const Lock lock(controlManagerLock);
    ensureOwnMap();
    currentMap_->assign(type, controller, param);
    // Remembering the controller stops onLearnControl from queueing a request for the one just
    // assigned.
    learnController_ = controller;
    learnType_ = type;
    smoother_.add(param);
}

void ControlManager::unassign(int32_t param)
{
    const Lock lock(controlManagerLock);
    if (!currentMap_)
        return;
    currentMap_->unassign(param);
    // With -1 and 0 here, setLearnBound writes the default range again until a new assignment is
    // made.
    learnController_ = -1;
    learnType_ = 0;
    smoother_.remove(param);
}

int32_t ControlManager::controllerOf(int32_t param) const
{
    const Lock lock(controlManagerLock);
    return currentMap_ ? currentMap_->controllerOf(param) : -1;
}

int32_t ControlManager::controllerTypeOf(int32_t param) const
{
    const Lock lock(controlManagerLock);
    return currentMap_ ? currentMap_->typeOf(param) : 0;
}

void ControlManager::setLearnParameter(int32_t param)
{
    const Lock lock(controlManagerLock);
    // With nothing selected yet the parameter is remembered for a learn, which makes a map.
    if (!currentMap_)
        selectLocked(repository_->get({}));
    // Loading the parameter's present assignment makes setLearnBound edit that entry's range. A
    // negative parameter keeps onLearnControl from queueing anything.
    learnParameter_ = param;
    learnController_ = currentMap_->controllerOf(param);
    learnType_ = currentMap_->typeOf(param);
}

void ControlManager::setLearning(bool on)
{
    if (on) {
        const Lock lock(controlManagerLock);
        // The map is made before the flag goes up. onLearnControl checks for an own map again
        // under the lock, so the flag itself can be relaxed.
        ensureOwnMap();
    }
    learning_.store(on, std::memory_order_relaxed);
}

float ControlManager::learnBound(int32_t type, int32_t controller, int32_t param, bool max) const
{
    const Lock lock(controlManagerLock);
    // Type 0 or a negative controller or parameter means no assignment, and the default range is
    // returned.
    if (currentMap_ && type != 0 && controller >= 0 && param >= 0)
        return max ? currentMap_->maxOf(type, controller, param) : currentMap_->minOf(type, controller, param);
    return max ? defaultMax_ : defaultMin_;
}

void ControlManager::setLearnBound(float value, bool max)
{
    const Lock lock(controlManagerLock);
    if (!currentMap_)
        return;
    if (learnType_ == 0 || learnController_ < 0)
        (max ? defaultMax_ : defaultMin_) = value;
    else if (max)
        currentMap_->setMax(learnType_, learnController_, learnParameter_, value);
    else
        currentMap_->setMin(learnType_, learnController_, learnParameter_, value);
}

void ControlManager::drainAssignmentRequests()
{
    const Lock lock(controlManagerLock);
    // The smoother is passed along so that a newly assigned parameter can glide from its next
    // controller value.
    if (currentMap_)
        static_cast<ControlMapInterface&>(*currentMap_).drainAssignmentRequests(&smoother_);
}

// --- Audio thread -------------------------------------------------------------------------------

void ControlManager::onLearnControl(int32_t type, int32_t controller, float value)
{
    std::unique_lock lock(controlManagerLock, std::try_to_lock);
    if (!lock.owns_lock() || !hasOwnMap())
        return;
    // The map shows the assignment only after the drain, so the controller is recorded at once.
    // Five messages from CC 7 then queue one request instead of filling the ring.
    if (learning_.load(std::memory_order_relaxed) && learnParameter_ >= 0
        && !currentMap_->isAssigned(type, controller, learnParameter_) && controller != learnController_) {
        static_cast<ControlMapInterface&>(*currentMap_).pushAssignmentRequest(type, controller, learnParameter_, value);
        learnController_ = controller;
        learnType_ = type;
    }
}

void ControlManager::processControl(int32_t type, int32_t controller, float value)
{
    std::unique_lock lock(controlManagerLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        keepDropped(type, controller, value);
        return;
    }
    // Parked values are older than this one and go first, or they would overwrite it.
    routeDropped();
    if (currentMap_)
        static_cast<ControlMapInterface&>(*currentMap_).processControl(&smoother_, type, controller, value);
}

// Keeps one entry per type and controller: 0.2 and then 0.6 from CC 7 leaves only 0.6. Once all 16
// entries are taken, a further controller's value is not kept.
void ControlManager::keepDropped(int32_t type, int32_t controller, float value)
{
    for (int i = 0; i < droppedCount_; ++i) {
        Dropped& d = dropped_[static_cast<size_t>(i)];
        if (d.type == type && d.controller == controller) {
            d.value = value;
            return;
        }
    }
    if (droppedCount_ < static_cast<int>(dropped_.size()))
        dropped_[static_cast<size_t>(droppedCount_++)] = Dropped{type, controller, value};
}

void ControlManager::routeDropped()
{
    if (currentMap_)
        for (int i = 0; i < droppedCount_; ++i) {
            const Dropped& d = dropped_[static_cast<size_t>(i)];
            static_cast<ControlMapInterface&>(*currentMap_).processControl(&smoother_, d.type, d.controller, d.value);
        }
    // Reset even without a map, so stale values do not reach a map selected later.
    droppedCount_ = 0;
}

// A step that finds the lock busy is skipped and not made up, unlike in the overload that counts
// frames.
void ControlManager::smoothSteps(ControlMapHandler& handler, int steps)
{
    std::unique_lock lock(controlManagerLock, std::try_to_lock);
    if (lock.owns_lock() && currentMap_)
        smoother_.step(&handler, steps);
}

void ControlManager::smoothParameters(ControlMapHandler& handler, int frames)
{
    const double samplesPerStep = static_cast<double>(sampleRate_.load(std::memory_order_relaxed)) * kStepSeconds;
    // A step is 44 samples at 44100 Hz. Blocks of 64 frames give 1, 1 and 2 steps, with 20, 40 and
    // 16 samples carried over. Negative frame counts add nothing, and the cap bounds the step
    // count after a long gap.
    pendingSamples_ = std::min(pendingSamples_ + std::max(frames, 0), samplesPerStep * kMostSteps);
    const int steps = static_cast<int>(pendingSamples_ / samplesPerStep);
    if (steps == 0)
        return;
    std::unique_lock lock(controlManagerLock, std::try_to_lock);
    if (!lock.owns_lock())
        return; // the time is kept for the next try
    // Subtracted only once the lock is held, and only for whole steps, so the remainder carries
    // into the next block.
    pendingSamples_ -= steps * samplesPerStep;
    // Parked values set their targets before the glide moves, so they take effect in this block.
    routeDropped();
    if (currentMap_)
        smoother_.step(&handler, steps);
}

void ControlManager::setSampleRate(float rate)
{
    // NaN, infinity and rates below 1 fall back to 44100, which keeps the samples per step above
    // zero for the division in smoothParameters.
    sampleRate_.store(std::isfinite(rate) && rate >= 1.0f ? rate : 44100.0f, std::memory_order_relaxed);
}

} // namespace morvox
