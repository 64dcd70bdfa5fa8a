#pragma once
// The interfaces through which widgets and their owners talk. None of the pointers passed is
// owned by the callee.
#include <cstdint>

#include "VstGuiTypes.h"

namespace morvox {

class AButton;
class AButtonGroup;
class AChoice;

// A widget bound to parameter ids. [message thread]
class AParameterReceptor
{
public:
    virtual ~AParameterReceptor() = default;
    virtual void parameterChanged(int32_t id, float value) = 0;
    virtual void parameterNotice(int32_t /*id*/, int32_t /*code*/) {}
    // state < 0: no highlight; 0, 1, 2, 3: a one-pixel frame in red, yellow, green or blue.
    virtual void setHighlight(float state) = 0;
};

// The highlight frame colour of a state; false when the state asks for no highlight (any
// negative value, -0.5 included).
bool highlightColour(float state, CColor& colour);

class AButtonListener
{
public:
    virtual ~AButtonListener() = default;
    virtual void buttonPressed(AButton* button, CButtonState buttons) = 0;
    virtual void buttonReleased(AButton* button) = 0;
};

class AHitZoneListener
{
public:
    virtual ~AHitZoneListener() = default;
    virtual void hitZoneClicked(int32_t zoneId) = 0;
};

class AButtonGroupListener
{
public:
    virtual ~AButtonGroupListener() = default;
    virtual void buttonGroupSelected(AButtonGroup* group, AButton* button, CButtonState buttons) = 0;
    virtual void buttonGroupToggled(AButtonGroup* group, AButton* button, CButtonState buttons) = 0;
};

class ACurveToolListener
{
public:
    virtual ~ACurveToolListener() = default;
    virtual void toolChanged(int32_t index) = 0;
    virtual void undoAvailable(bool available) = 0;
    virtual void redoAvailable(bool available) = 0;
};

class AChoiceListener
{
public:
    virtual ~AChoiceListener() = default;
    virtual void choiceChanged(AChoice* choice, int32_t index) = 0;
};

} // namespace morvox
