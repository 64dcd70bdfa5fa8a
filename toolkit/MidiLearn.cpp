/*
 * Shows which MIDI controller a parameter is assigned to and lets the user change it, in a small
 * window opened beside a control. The panel keeps a local copy of the assignment. On idle it is
 * read from the owner and shown, and a choice or button press alters it and sends it back through
 * assign. One integer holds either kind of controller: a plain number for a control change, or
 * kNrpnBase + MSB * 128 + LSB for an NRPN. The window adds a frame and a close button, and closing
 * it ends learning.
 */
#include "MidiLearn.h"

#include "InstrumentInterface.h"
#include "LearnBitmaps.h"

#include <algorithm>
#include <cstdio>

namespace morvox {

namespace {

// Counts from 0, so an entry's index is also the controller number it names; choiceChanged relies
// on this. The format must take exactly one int, and a text longer than 31 characters is cut.
std::vector<std::string> numbered(const char* format, int32_t count)
{
    std::vector<std::string> texts;
    char text[32];
    for (int32_t i = 0; i < count; ++i) {
        std::snprintf(text, sizeof text, format, i);
        texts.emplace_back(text);
    }
    return texts;
}

// For kNrpnBase + 300 the parts are 2 and 44. Codes below the base, including the negative one for
// no controller, give 0 for both, so a change to NRPN starts from zero.
int32_t msbOf(int32_t code) { return code >= AMidiLearnPanel::kNrpnBase ? (code - AMidiLearnPanel::kNrpnBase) / 128 : 0; }
int32_t lsbOf(int32_t code) { return code >= AMidiLearnPanel::kNrpnBase ? (code - AMidiLearnPanel::kNrpnBase) % 128 : 0; }

template <typename T, typename... Args>
T* addAt(APanel& panel, int32_t x, int32_t y, int32_t w, int32_t h, Args&&... args)
{
    T* child = panel.add<T>(std::forward<Args>(args)...);
    child->setBounds(x, y, w, h);
    return child;
}

} // namespace

AMidiLearnPanel::AMidiLearnPanel(InstrumentInterface* owner, int32_t paramId, int32_t minParamId, int32_t maxParamId)
    : APanel(owner, owner != nullptr ? owner->getGuiInterface() : nullptr), paramId_(paramId)
{
    setBounds(0, 0, kWidth, kHeight);
    paramName_ = owner != nullptr ? owner->getParameterLongName(paramId).substr(0, 63) : std::string();
    listFont_ = std::make_unique<CFontDesc>("Arial", 10, kNormalFace);
    CBitmap* listBackground = learnBitmap(LearnBitmap::List);
    // The lists keep plain pointers to the font, so it is made first and held by the panel.
    auto list = [&](const char* format, int32_t count) {
        return std::make_unique<ChoiceList>(numbered(format, count), listFont_.get(), 10, kNormalFace, kWhiteCColor,
                                            kBlackCColor, listBackground);
    };
    controlList_ = list("Control #%d", kControllers);
    msbList_ = list("MSB #%d", 128);
    lsbList_ = list("LSB #%d", 128);
    assignedStyle_ = std::make_unique<ADisplayStyle>(nullptr, 50, 60, 10, kWhiteCColor, ADisplayStyle::Left, kNormalFace);
    unassignedStyle_ = std::make_unique<ADisplayStyle>(nullptr, 50, 60, 10, CColor{127, 127, 127, 255},
                                                       ADisplayStyle::Left, kNormalFace);
    learnButtonLook_ = std::make_unique<ButtonLook>(learnBitmap(LearnBitmap::LearnButton), 64, 20, nullptr, nullptr);
    nrpnButtonLook_ = std::make_unique<ButtonLook>(learnBitmap(LearnBitmap::NrpnButton), 13, 13, nullptr, nullptr);
    rangeSliderLook_ = std::make_unique<SliderLook>(learnBitmap(LearnBitmap::RangeTrack),
                                                    learnBitmap(LearnBitmap::RangeHandle), 22, 61,
                                                    16, 8, 5, 1, 52, 0, nullptr);
    // Sets only the fields, as no child exists yet; the updateControls call at the end of the
    // constructor displays them.
    refresh();

    controlChoice_ = addAt<AChoice>(*this, 8, 68, 91, 21, controlList_.get(), this);
    statusDisplay_ = addAt<ADisplay>(*this, 8, 28, 100, 20, assignedStyle_.get(), "ASSIGNED", false);
    learnButton_ = addAt<AButton>(*this, 133, 28, 64, 20, learnButtonLook_.get(), owner);
    learnButton_->setListener(this);
    learnButton_->setVisible(true);
    learnButton_->setState(0);
    minSlider_ = addAt<ASlider>(*this, 208, 28, 22, 61, rangeSliderLook_.get(), owner, minParamId, false);
    maxSlider_ = addAt<ASlider>(*this, 238, 28, 22, 61, rangeSliderLook_.get(), owner, maxParamId, false);
    nrpnButton_ = addAt<AButton>(*this, 8, 50, 13, 13, nrpnButtonLook_.get(), owner);
    nrpnButton_->setListener(this);
    // Lies on the same rectangle as controlChoice_, so updateControls has to hide one when it
    // shows the other.
    msbChoice_ = addAt<AChoice>(*this, 8, 68, 91, 21, msbList_.get(), this);
    lsbChoice_ = addAt<AChoice>(*this, 108, 68, 91, 21, lsbList_.get(), this);
    updateControls();
}

void AMidiLearnPanel::refresh()
{
    if (owner_ == nullptr)
        return;
    const int32_t code = owner_->controllerOf(paramId_);
    if (code < 0) {
        // The controller type is left alone, so a parameter that loses its assignment stays in the
        // control change or NRPN view it had.
        assignState_ = Unassigned;
    } else {
        assignState_ = Assigned;
        controllerType_ = owner_->controllerTypeOf(paramId_);
    }
    // Limits only the top. A negative code passes through and goes on meaning that there is no
    // controller.
    controller_ = std::min(code, kLargestCode);
    minValue_ = owner_->learnMin(controllerType_, controller_, paramId_);
    maxValue_ = owner_->learnMax(controllerType_, controller_, paramId_);
}

void AMidiLearnPanel::updateControls()
{
    // Stands for all the children, though controlChoice_ is the first one made. The constructor
    // may therefore call this only after the last child is added.
    if (controlChoice_ == nullptr)
        return;
    if (controllerType_ == ControlChange || controllerType_ == Nrpn) {
        const bool nrpn = controllerType_ == Nrpn;
        controlChoice_->setVisible(!nrpn);
        msbChoice_->setVisible(nrpn);
        lsbChoice_->setVisible(nrpn);
    }
    if (assignState_ == Unassigned) {
        statusDisplay_->setStyle(unassignedStyle_.get());
        statusDisplay_->setText("UNASSIGNED");
    } else {
        statusDisplay_->setStyle(assignedStyle_.get());
        statusDisplay_->setText("ASSIGNED");
    }
    if (controllerType_ == ControlChange) {
        controlChoice_->selectId(controller_);
        nrpnButton_->setState(0);
    } else if (controllerType_ == Nrpn) {
        lsbChoice_->selectId(lsbOf(controller_));
        msbChoice_->selectId(msbOf(controller_));
        nrpnButton_->setState(1);
    } else {
        // For any other controller type the sliders keep their values too, since they are set
        // below.
        return;
    }
    minSlider_->setValue(minValue_);
    maxSlider_->setValue(maxValue_);
}

void AMidiLearnPanel::idle()
{
    // Reading before showing makes changes from elsewhere, such as a controller just learned,
    // appear without a notification. It also replaces the local fields, so an edit the owner did
    // not take over disappears at the next idle.
    refresh();
    updateControls();
    APanel::idle();
}

void AMidiLearnPanel::assign()
{
    // After stopLearning the parameter id is -1 and nothing is sent, though the controls are still
    // updated.
    if (owner_ != nullptr && paramId_ >= 0)
        owner_->assignController(controllerType_, controller_, paramId_);
    updateControls();
}

// Each NRPN list replaces its own half of the code and keeps the other. From NRPN 2/44, choosing
// MSB 5 gives kNrpnBase + 5 * 128 + 44, that is 5/44. From control change 7 the same choice gives
// 5/0, as a plain number has no halves to keep.
void AMidiLearnPanel::choiceChanged(AChoice* choice, int32_t index)
{
    const int32_t previous = controller_;
    if (choice == controlChoice_) {
        controllerType_ = ControlChange;
        controller_ = std::clamp(index, 0, kControllers - 1);
    } else if (choice == msbChoice_) {
        controllerType_ = Nrpn;
        controller_ = kNrpnBase + (index % 128) * 128 + lsbOf(previous);
    } else if (choice == lsbChoice_) {
        controllerType_ = Nrpn;
        controller_ = kNrpnBase + msbOf(previous) * 128 + (index % 128);
    } else {
        return;
    }
    // Set before assign, whose updateControls call takes the status text from it.
    assignState_ = Assigned;
    assign();
}

void AMidiLearnPanel::buttonPressed(AButton* button, CButtonState)
{
    if (button == nrpnButton_) {
        // The other kind keeps the number where it can: control change c is NRPN 0/c, and an
        // NRPN becomes the control change of its LSB (at most 119). Either way the code is one
        // the control map can hold.
        const int32_t code = std::max(controller_, 0);
        // State 0 means control change is showing, as updateControls sets the state from the
        // controller type. The button is not flipped here: assign does that once the type has
        // changed.
        if (nrpnButton_->getState() == 0) {
            controllerType_ = Nrpn;
            controller_ = code >= kNrpnBase ? code : kNrpnBase + std::min(code, 127);
        } else {
            controllerType_ = ControlChange;
            // NRPN 2/7 becomes control change 7, while 0/125 is limited to the last controller.
            // The MSB is lost, so switching back gives 0/7 and not 2/7.
            controller_ = code >= kNrpnBase ? std::min(lsbOf(code), kControllers - 1) : std::min(code, kControllers - 1);
        }
        assignState_ = Assigned;
        assign();
    } else if (button == learnButton_) {
        if (owner_ != nullptr && paramId_ >= 0) {
            try {
                owner_->unassignParameter(paramId_);
            } catch (...) {
                // A control-map failure leaves the panel showing the parameter unassigned.
            }
        }
        // Shown at once instead of at the next idle, and also when the owner had nothing to
        // unassign or failed.
        assignState_ = Unassigned;
        updateControls();
        learnButton_->setState(1);
    }
}

void AMidiLearnPanel::buttonReleased(AButton* button)
{
    if (button == learnButton_)
        learnButton_->setState(0);
}

// Does nothing unless the owner is learning. Clearing the id first means that later choices in
// this panel no longer reach the owner's assignments.
void AMidiLearnPanel::stopLearning()
{
    if (owner_ != nullptr && owner_->isLearning()) {
        paramId_ = -1;
        owner_->startLearn(-1);
    }
}

void AMidiLearnPanel::draw(CDrawContext* c, int32_t x, int32_t y)
{
    const CFontDesc font("Arial", 10, kNormalFace);
    c->setFont(&font);
    c->setFontColor(kWhiteCColor);
    c->drawString("Learning:   " + paramName_, CRect(x + 8, y + 8, x + 208, y + 28), false, kLeftText);
    c->drawString("Min", CRect(x + 208, y + 8, x + 238, y + 28), false, kLeftText);
    c->drawString("Max", CRect(x + 233, y + 8, x + 263, y + 28), false, kLeftText);
    c->drawString("Use NRPN", CRect(x + 26, y + 44, x + 190, y + 70), false, kLeftText);
    // The children are drawn last, over the labels.
    APanel::draw(c, x, y);
}

// ---------------------------------------------------------------------------------------------

AMidiLearnWindow::AMidiLearnWindow(InstrumentInterface* owner, int32_t paramId, int32_t minParamId, int32_t maxParamId)
    : AWindow(owner, owner != nullptr ? owner->getGuiInterface() : nullptr),
      background_(learnBitmap(LearnBitmap::Window)),
      closeLook_(std::make_unique<ButtonLook>(learnBitmap(LearnBitmap::Close), 13, 13, nullptr, nullptr))
{
    panel_ = add<AMidiLearnPanel>(owner, paramId, minParamId, maxParamId);
    // Leaves 4 pixels at the left, right and bottom of the panel and 16 above it for the title.
    setBounds(0, 0, panel_->getWidth() + 8, panel_->getHeight() + 20);
    panel_->setPosition(4, 16);
    closeButton_ = add<AButton>(closeLook_.get(), owner);
    closeButton_->setListener(this);
    // Uses the window's width, so it must follow setBounds. The 12 pixel button ends 4 pixels from
    // the right edge.
    closeButton_->setBounds(width_ - 16, 2, 12, 12);
}

AMidiLearnWindow::~AMidiLearnWindow()
{
    // A window destroyed while shown is first taken from its parent, which would otherwise keep a
    // pointer to it. The members are still alive here, so close can use the panel.
    if (shownBy() != nullptr)
        close();
}

void AMidiLearnWindow::draw(CDrawContext* c, int32_t x, int32_t y)
{
    background_->draw(c, CRect(x, y, x + width_, y + height_));
    c->setFontColor(kWhiteCColor);
    const CFontDesc font("Arial", 12, kNormalFace);
    c->setFont(&font);
    c->drawString("MIDI Control Setup", CRect(x, y, x + 132, y + 16), false, kCenterText);
    APanel::draw(c, x, y);
}

void AMidiLearnWindow::buttonPressed(AButton* button, CButtonState)
{
    if (button == closeButton_)
        close();
}

// Removes the window from its parent, if it has one, and ends learning in either case. The object
// itself lives on until the holder of its unique_ptr lets go.
void AMidiLearnWindow::close()
{
    if (APanel* parent = getParentPanel())
        parent->closeWindow(this);
    panel_->stopLearning();
}

// The panel gets a plain pointer and the caller the ownership. Dropping the result closes the
// window at once, so it must be kept for as long as the window should show. Without a panel the
// window is made but not opened.
std::unique_ptr<AMidiLearnWindow> openMidiLearnWindowAt(InstrumentInterface* owner, APanel* panel, int32_t x, int32_t y,
                                                        int32_t paramId, int32_t minParamId, int32_t maxParamId)
{
    auto window = std::make_unique<AMidiLearnWindow>(owner, paramId, minParamId, maxParamId);
    window->setPosition(x, y);
    if (panel != nullptr)
        panel->openWindow(window.get());
    return window;
}

std::unique_ptr<AMidiLearnWindow> openMidiLearnWindowNear(InstrumentInterface* owner, AAssignableComponent* control,
                                                          int32_t paramId, int32_t minParamId, int32_t maxParamId)
{
    auto window = std::make_unique<AMidiLearnWindow>(owner, paramId, minParamId, maxParamId);
    if (control == nullptr)
        return window;
    // The absolute position picks the side, but the result is in the parent's coordinates, where
    // the window is opened. A control at absolute x 480, with x 100 and width 40 in its parent,
    // gets the window at 140; beyond 500 it goes to the left, ending where the control begins. The
    // vertical choice works the same way around 160.
    const int32_t x = control->getAbsoluteX(false) <= 500 ? control->getX() + control->getWidth()
                                                          : control->getX() - window->getWidth();
    const int32_t y = control->getAbsoluteY(false) <= 160 ? control->getY() + control->getHeight()
                                                          : control->getY() - window->getHeight();
    window->setPosition(x, y);
    if (APanel* parent = control->getParentPanel())
        parent->openWindow(window.get());
    control->setMoved(true);
    return window;
}

} // namespace morvox
