#pragma once
// The editor's binding object: widgets register under the parameter ids they show and hear every
// change of them; the same object hands out the widgets' looks from seven tables, which a
// subclass fills on first use.
//
// Threads: registration, dispatch and the look tables are [message thread]. The plug-in's notices from any
// thread go into a ParameterNotices table (post), and deliverNotices() dispatches them on the GUI
// thread, so the receptor map is never read beside a change of it.
#include "Looks.h"
#include "ParameterNotices.h"
#include "Receptors.h"

#include <map>
#include <vector>

namespace morvox {

class APanel;
class InstrumentInterface;

class GuiInterface
{
public:
    GuiInterface() = default;
    GuiInterface(const GuiInterface&) = delete;
    GuiInterface& operator=(const GuiInterface&) = delete;

    // Fill the table of their kind; the base builds nothing. Each table is filled once,
    // completely, before its first record is handed out.
    virtual void buildSliderLooks() {}
    virtual void buildKnobLooks() {}
    virtual void buildSwitchLooks() {}
    virtual void buildJackLooks() {}
    virtual void buildButtonLooks() {}
    virtual void buildDisplayStyles() {}
    virtual void buildChoiceLists() {}
    virtual ~GuiInterface();

    virtual void setInstrumentInterface(InstrumentInterface* instrument) { instrument_ = instrument; }
    virtual InstrumentInterface* getInstrumentInterface() { return instrument_; }

    // [message thread] Every receptor of id, in registration order.
    virtual void notifyParameterChanged(int32_t id, float value);
    virtual void notifyParameterNotice(int32_t id, int32_t code);
    virtual void notifyHighlight(int32_t id, float state);

    // [message thread] Dispatches what the plug-in posted since the last call; answers how many.
    int32_t deliverNotices(ParameterNotices& notices);

    // Null for an index outside the table.
    virtual SliderLook* getSliderLook(int32_t index);
    virtual KnobLook* getKnobLook(int32_t index);
    virtual SwitchLook* getSwitchLook(int32_t index);
    virtual JackLook* getJackLook(int32_t index);
    virtual ButtonLook* getButtonLook(int32_t index);
    virtual ADisplayStyle* getDisplayStyle(int32_t index);
    virtual ChoiceList* getChoiceList(int32_t index);

    // After the entries with the same id.
    void registerReceptor(int32_t id, AParameterReceptor* receptor);
    // The first entry equal to (id, receptor); nothing when there is none.
    void unregisterReceptor(int32_t id, AParameterReceptor* receptor);
    size_t receptorCount(int32_t id) const { return receptors_.count(id); }
    size_t receptorCount() const { return receptors_.size(); }

    void setRootPanel(APanel* panel) { rootPanel_ = panel; }
    APanel* getRootPanel() const { return rootPanel_; }

protected:
    template <typename Receive>
    void dispatch(int32_t id, Receive&& receive);

    std::multimap<int32_t, AParameterReceptor*> receptors_;
    InstrumentInterface* instrument_ = nullptr;
    APanel* rootPanel_ = nullptr;
    std::vector<SliderLook> sliderLooks_;
    std::vector<KnobLook> knobLooks_;
    std::vector<SwitchLook> switchLooks_;
    std::vector<JackLook> jackLooks_;
    std::vector<ButtonLook> buttonLooks_;
    std::vector<ADisplayStyle> displayStyles_;
    std::vector<ChoiceList> choiceLists_;
};

} // namespace morvox
