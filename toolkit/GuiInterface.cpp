/*
 * Sends parameter changes, notices and highlights to the receptors registered under an id, and
 * hands out look records from tables built on first use. Changes posted to a ParameterNotices
 * table enter through deliverNotices(), which drains it into the notify methods; these share
 * dispatch() and with it one rule for receptors that rebind while they hear.
 */
#include "GuiInterface.h"

#include <algorithm>

namespace morvox {

GuiInterface::~GuiInterface() = default;

template <typename Receive>
void GuiInterface::dispatch(int32_t id, Receive&& receive)
{
    auto [first, last] = receptors_.equal_range(id);
    if (first == last)
        return;
    // A receptor may rebind (register or unregister) while it hears the change: walk a copy and
    // skip those that left meanwhile.
    std::vector<AParameterReceptor*> heard;
    // A receptor added by a callback is not in this copy and first hears the next change.
    for (auto it = first; it != last; ++it)
        heard.push_back(it->second);
    for (size_t i = 0; i < heard.size(); ++i) {
        // The first entry needs no check, as no callback has run yet. Later ones are looked up
        // afresh and compared by pointer only, since a callback may have erased the old range or
        // destroyed a receptor it unregistered.
        if (i > 0) {
            auto [f, l] = receptors_.equal_range(id);
            if (std::none_of(f, l, [&](const auto& entry) { return entry.second == heard[i]; }))
                continue;
        }
        receive(heard[i]);
    }
}

void GuiInterface::notifyParameterChanged(int32_t id, float value)
{
    dispatch(id, [&](AParameterReceptor* r) { r->parameterChanged(id, value); });
}

void GuiInterface::notifyParameterNotice(int32_t id, int32_t code)
{
    dispatch(id, [&](AParameterReceptor* r) { r->parameterNotice(id, code); });
}

void GuiInterface::notifyHighlight(int32_t id, float state)
{
    dispatch(id, [&](AParameterReceptor* r) { r->setHighlight(state); });
}

int32_t GuiInterface::deliverNotices(ParameterNotices& notices)
{
    // Values go out before highlights, and both count: one of each for the same id makes 2.
    int32_t count = notices.values.drain([this](int32_t id, float value) { notifyParameterChanged(id, value); });
    count += notices.highlights.drain([this](int32_t id, float state) { notifyHighlight(id, state); });
    return count;
}

void GuiInterface::registerReceptor(int32_t id, AParameterReceptor* receptor)
{
    // With upper_bound() as the hint the new entry lands behind its equals, which gives dispatch()
    // its registration order.
    receptors_.emplace_hint(receptors_.upper_bound(id), id, receptor);
}

void GuiInterface::unregisterReceptor(int32_t id, AParameterReceptor* receptor)
{
    // One entry goes per call, so a receptor registered twice under an id needs two calls.
    for (auto it = receptors_.begin(); it != receptors_.end(); ++it)
        if (it->first == id && it->second == receptor) {
            receptors_.erase(it);
            return;
        }
}

namespace {
template <typename Look>
Look* lookAt(std::vector<Look>& table, int32_t index)
{
    // The sign is tested before the cast, because -1 as size_t would be a huge index.
    return index >= 0 && size_t(index) < table.size() ? &table[size_t(index)] : nullptr;
}
} // namespace

SliderLook* GuiInterface::getSliderLook(int32_t index)
{
    // Empty stands for not built yet, so a builder that adds nothing runs again on each call.
    if (sliderLooks_.empty())
        buildSliderLooks();
    return lookAt(sliderLooks_, index);
}

KnobLook* GuiInterface::getKnobLook(int32_t index)
{
    if (knobLooks_.empty())
        buildKnobLooks();
    return lookAt(knobLooks_, index);
}

SwitchLook* GuiInterface::getSwitchLook(int32_t index)
{
    if (switchLooks_.empty())
        buildSwitchLooks();
    return lookAt(switchLooks_, index);
}

JackLook* GuiInterface::getJackLook(int32_t index)
{
    if (jackLooks_.empty())
        buildJackLooks();
    return lookAt(jackLooks_, index);
}

ButtonLook* GuiInterface::getButtonLook(int32_t index)
{
    if (buttonLooks_.empty())
        buildButtonLooks();
    return lookAt(buttonLooks_, index);
}

ADisplayStyle* GuiInterface::getDisplayStyle(int32_t index)
{
    if (displayStyles_.empty())
        buildDisplayStyles();
    return lookAt(displayStyles_, index);
}

ChoiceList* GuiInterface::getChoiceList(int32_t index)
{
    if (choiceLists_.empty())
        buildChoiceLists();
    return lookAt(choiceLists_, index);
}

} // namespace morvox
