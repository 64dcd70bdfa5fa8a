/*
 * Hands the editor's requests on through plugin_ and returns the answers as they come, with no
 * state or range check of its own. The exceptions are a release, sent as a note of velocity 0, a
 * parameter read that first clears its flag byte, and the host query, which turns a vendor string
 * into a number. Every method here goes through plugin_, so it must point to a live object
 * whenever a call arrives.
 */
#include "InstrumentInterface.h"

#include "FrameworkBase.h"

#include <cstring>
#include <string_view>

namespace morvox {

void InstrumentInterface::setParameterAutomated(int32_t index, float value)
{
    plugin_->setParameterAutomated(index, value);
}

void InstrumentInterface::parameterHook() { plugin_->parameterHook11(); }

float InstrumentInterface::getParameter(int32_t index) { return plugin_->getParameter(index); }

int InstrumentInterface::queryHook() { return plugin_->queryHook12(); }

float InstrumentInterface::getParameterInto(int32_t index, float& value, uint8_t& flag)
{
    flag = 0;
    value = plugin_->getParameter(index);
    return value;
}

int InstrumentInterface::getLightState(int kind) { return plugin_->getLightState(kind); }

void InstrumentInterface::playNote(int note, int velocity, int channel) { plugin_->playNote(note, velocity, channel); }

void InstrumentInterface::releaseNote(int note, int channel) { plugin_->playNote(note, 0, channel); }

std::string InstrumentInterface::getParameterLongName(int32_t index) { return plugin_->getParameterLongName(index); }

std::string InstrumentInterface::getParameterValueText(int32_t index) { return plugin_->getParameterValueText(index); }

bool InstrumentInterface::sizeWindow(int32_t width, int32_t height) { return plugin_->sizeWindow(width, height); }

bool InstrumentInterface::isParameterAssignable(int32_t index) { return plugin_->isParameterAssignable(index); }

void InstrumentInterface::setMidiLearnParameter(int32_t index) { plugin_->setMidiLearnParameter(index); }

void InstrumentInterface::noteHook() { plugin_->noteHook17(); }

bool InstrumentInterface::beginEdit(int32_t index) { return plugin_->beginEdit(index); }

bool InstrumentInterface::endEdit(int32_t index) { return plugin_->endEdit(index); }

int InstrumentInterface::hostType()
{
    // The position in this list plus one is the number returned, so the order must stay: "ProTools
    // 11.3" matches index 1 and gives 2.
    static constexpr std::string_view kPrefixes[] = {
        "OndrelAudioUnit", "ProTools", "Image-Line", "FXpansion Audio", "DigitalPerformer", "Logic", "Ondrel Patchfolio",
    };
    // Zeroed first: a host that fails the request and writes nothing leaves an empty string.
    char vendor[128] = {};
    plugin_->getHostVendorString(vendor);
    // A vendor string that fills all 128 bytes has no terminator, and the string_view built next
    // would read past the array.
    vendor[sizeof vendor - 1] = 0;
    const std::string_view text(vendor);
    // The match is case-sensitive and looks at the beginning only, so a version after the name
    // does not matter.
    for (size_t i = 0; i < std::size(kPrefixes); ++i)
        if (text.starts_with(kPrefixes[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

} // namespace morvox
