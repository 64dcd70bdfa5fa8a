/*
 * Keeps its answers and its log in public maps and fields, which a test fills before the widget
 * runs and reads afterwards. Requests that are logged go into calls in the order they arrive; a
 * parameter write also passes through store, so getParameter returns it from then on. Map lookups
 * fall back to a default for ids that have no entry. Nothing is locked.
 */
#pragma once
// For the toolkit's tests: the plug-in side of every widget call, with a parameter store, a log
// of what the widgets asked, texts and answers a test sets, and the plug-in's notice: every
// parameter write is posted to the notice table as the plug-in core does.
#include "InstrumentInterface.h"
#include "ParameterNotices.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace morvox {

class FakeInstrumentInterface : public InstrumentInterface
{
public:
    struct Call
    {
        std::string what; // "set", "begin", "end", "note", "size", "assign", ...
        int32_t id = 0;
        float value = 0.0f;
        // Compares all three members, value exactly, so a test can match a whole sequence of calls
        // at once.
        bool operator==(const Call&) const = default;
        friend void PrintTo(const Call& c, std::ostream* os) { *os << c.what << "(" << c.id << ", " << c.value << ")"; }
    };

    // Without a notice table, writes are stored but not posted. The table is not owned, so it has
    // to outlive the fake's writes or be replaced through setNotices.
    explicit FakeInstrumentInterface(ParameterNotices* notices = nullptr) : InstrumentInterface(nullptr), notices_(notices) {}

    void setNotices(ParameterNotices* notices) { notices_ = notices; }

    void setParameterAutomated(int32_t id, float value) override
    {
        calls.push_back({"set", id, value});
        store(id, value);
    }
    // A write that does not come from the widgets (host automation, the audio thread): stored
    // and posted, not logged. [any thread, when the test keeps the store untouched elsewhere]
    void store(int32_t id, float value)
    {
        // Stored before it is posted, so a reader that acts on the notice finds the new value.
        values[id] = value;
        if (notices_ != nullptr)
            notices_->values.post(id, value);
    }
    void parameterHook() override {}
    float getParameter(int32_t id) override
    {
        // find, unlike operator[], adds no entry for an id that is merely asked about, so values
        // holds only ids that were written.
        const auto it = values.find(id);
        return it == values.end() ? 0.0f : it->second;
    }
    int queryHook() override { return 0; }
    float getParameterInto(int32_t id, float& value, uint8_t& flag) override
    {
        // Only the key counts, not the mapped bool: an id stays dimmed until its entry is erased.
        // unassignable works the same way.
        flag = dimmed.count(id) ? 1 : 0;
        value = getParameter(id);
        return value;
    }
    int getLightState(int lamp) override
    {
        const auto it = lamps.find(lamp);
        return it == lamps.end() ? 0 : it->second;
    }
    // A release is logged as the same kind of call with value 0; the last argument of both is
    // dropped.
    void playNote(int note, int velocity, int) override { calls.push_back({"note", note, float(velocity)}); }
    void releaseNote(int note, int) override { calls.push_back({"note", note, 0.0f}); }
    std::string getParameterLongName(int32_t id) override { return longNames.count(id) ? longNames[id] : std::string(); }
    std::string getParameterValueText(int32_t id) override { return valueTexts.count(id) ? valueTexts[id] : std::string(); }
    bool sizeWindow(int32_t width, int32_t height) override
    {
        calls.push_back({"size", width, float(height)});
        return true;
    }
    bool isParameterAssignable(int32_t id) override { return !unassignable.count(id); }
    void setMidiLearnParameter(int32_t id) override { calls.push_back({"learnParameter", id, 0.0f}); }
    void noteHook() override {}

    void assignController(int type, int controller, int32_t param) override
    {
        // A parameter keeps one controller, the latest. The log packs both numbers into the value:
        // type 1 with controller 7 gives 100007.
        assigned[param] = {type, controller};
        calls.push_back({"assign", param, float(type * 100000 + controller)});
    }
    void unassignParameter(int32_t param) override
    {
        assigned.erase(param);
        calls.push_back({"unassign", param, 0.0f});
    }
    // An unassigned parameter answers type 0 here and controller -1 below.
    int controllerTypeOf(int32_t param) override { return assigned.count(param) ? assigned[param].first : 0; }
    int controllerOf(int32_t param) override { return assigned.count(param) ? assigned[param].second : -1; }
    void setLearnMin(float value) override { learnMinValue = value; }
    void setLearnMax(float value) override { learnMaxValue = value; }
    // One range serves every type, controller and parameter; the arguments are ignored.
    float learnMin(int, int, int32_t) override { return learnMinValue; }
    float learnMax(int, int, int32_t) override { return learnMaxValue; }
    bool isLearning() override { return learning; }
    void startLearn(int32_t param) override
    {
        learning = true;
        calls.push_back({"startLearn", param, 0.0f});
    }
    void stopLearn() override
    {
        learning = false;
        calls.push_back({"stopLearn", 0, 0.0f});
    }
    void openMidiLearnWindowAt(APanel*, int x, int, int32_t param) override { calls.push_back({"learnWindowAt", param, float(x)}); }
    void openMidiLearnWindowNear(AComponent*, int32_t param) override { calls.push_back({"learnWindowNear", param, 0.0f}); }
    void closeMidiLearnWindow() override { calls.push_back({"closeLearnWindow", 0, 0.0f}); }

    int hostType() override { return 0; }
    int getKnobMode() override { return knobMode; }
    bool beginEdit(int32_t id) override
    {
        calls.push_back({"begin", id, 0.0f});
        return true;
    }
    bool endEdit(int32_t id) override
    {
        calls.push_back({"end", id, 0.0f});
        return true;
    }
    bool tooltipsEnabled() override { return tooltips; }
    bool valuePopupsEnabled() override { return valuePopups; }

    std::map<int32_t, float> values;
    std::map<int32_t, std::string> longNames;
    std::map<int32_t, std::string> valueTexts;
    std::map<int, int> lamps;
    std::map<int32_t, bool> dimmed;
    std::map<int32_t, bool> unassignable;
    std::map<int32_t, std::pair<int, int>> assigned;
    // Nothing here empties this, so a test that checks a single step clears it first.
    std::vector<Call> calls;
    float learnMinValue = 0.0f;
    float learnMaxValue = 1.0f;
    bool learning = false;
    int knobMode = 2;
    bool tooltips = true;
    bool valuePopups = true;

private:
    ParameterNotices* notices_;
};

} // namespace morvox
