/*
 * Connects a popup menu to a list of entries and keeps the shown selection in step with it. A
 * press hands the menu to the frame; the pick comes back through valueChanged(), which stores the
 * index and then tells the listener or writes the entry's id to the parameter. Parameter changes
 * come in through parameterChanged() and selectId(), which only move the selection and repaint, so
 * following a parameter never writes it back. Menu rows and list indices must match one to one, so
 * a changed list needs its menu rebuilt.
 */
#include "AChoice.h"

#include "AFrame.h"
#include "InstrumentInterface.h"

#include <algorithm>
#include <cmath>

namespace morvox {

namespace {
COptionMenu* makeMenu(CControlListener* listener)
{
    auto* menu = new COptionMenu(CRect(), listener, 0, nullptr, nullptr, 0);
    menu->setNbItemsPerColumn(AChoice::kItemsPerColumn);
    return menu;
}

// Parameter values hold entry ids as plain numbers; a broken value selects the first entry.
int32_t idOf(float value) { return std::isfinite(value) && std::fabs(value) < 1e9f ? int32_t(value) : -1; }
} // namespace

AChoice::AChoice(ChoiceList* list, AChoiceListener* listener) : listener_(listener), list_(list), menu_(makeMenu(this))
{
    buildMenu();
}

AChoice::AChoice(ChoiceList* list, InstrumentInterface* owner, int32_t paramId)
    : owner_(owner), paramId_(paramId), list_(list), menu_(makeMenu(this))
{
    // bind() also reads the parameter's present value, so the field starts on the right entry
    // without waiting for a change.
    buildMenu();
    bind();
}

AChoice::~AChoice()
{
    if (AFrame* frame = getFrame())
        if (frame->getPopupMenu() == menu_)
            frame->closePopupMenu(false);
    // Gives up the reference that came with the new menu in makeMenu().
    menu_->forget();
}

void AChoice::buildMenu()
{
    for (int32_t i = 0; i < count(); ++i) {
        const std::string text = list_->itemText(i);
        // The prefix marks a heading: "-GFilters" becomes the disabled row "Filters". It still
        // takes a row, so later entries keep their list index.
        if (text.rfind("-G", 0) == 0) {
            menu_->addEntry(text.substr(2));
            menu_->setEntryEnabled(menu_->getNbEntries() - 1, false);
        } else {
            menu_->addEntry(text);
        }
    }
}

void AChoice::select(int32_t index)
{
    // The inner max keeps the range valid for an empty list, where it becomes 0 to 0.
    const int32_t clamped = std::clamp(index, 0, std::max(count() - 1, 0));
    if (clamped == selected_)
        return;
    selected_ = clamped;
    invalidate();
}

void AChoice::bind()
{
    if (owner_ == nullptr)
        return;
    bindTo(owner_, paramId_);
    selected_ = list_ != nullptr ? std::clamp(list_->indexOfId(idOf(owner_->getParameter(paramId_))), 0, std::max(count() - 1, 0)) : 0;
}

void AChoice::setParameterId(int32_t id)
{
    // Must come before the assignment, because unbinding needs the old id.
    unbind(paramId_);
    paramId_ = id;
    bind();
    invalidate();
}

void AChoice::setChoiceList(ChoiceList* list)
{
    list_ = list;
    menu_->removeAllEntry();
    buildMenu();
    // The position is kept, not the entry: index 7 becomes 3 in a list of four.
    selected_ = std::clamp(selected_, 0, std::max(count() - 1, 0));
    invalidate();
}

void AChoice::rebuildMenu()
{
    menu_->removeAllEntry();
    buildMenu();
}

void AChoice::selectId(int32_t id)
{
    if (list_ != nullptr && list_->indexOfId(id) != selected_)
        select(list_->indexOfId(id));
}

void AChoice::refresh()
{
    if (owner_ != nullptr)
        selectId(idOf(owner_->getParameter(paramId_)));
}

std::string AChoice::getSelectedText() const { return count() > 0 ? list_->itemText(selected_) : std::string(); }

void AChoice::parameterChanged(int32_t, float value) { selectId(idOf(value)); }

bool AChoice::onMouseDown(int32_t, int32_t, CButtonState)
{
    // A disabled field still takes the press, so it does not fall through to a widget underneath.
    if (!enabled_)
        return true;
    const int32_t ax = getAbsoluteX(false);
    const int32_t ay = getAbsoluteY(false);
    // An empty rectangle at the field's top left corner serves as the menu's anchor, in root-panel
    // coordinates.
    menu_->setViewSize(CRect(ax, ay, ax, ay), true);
    menu_->setMouseableArea(CRect(ax, ay, ax, ay));
    if (AFrame* frame = getFrame())
        frame->showPopupMenu(menu_);
    return true;
}

void AChoice::valueChanged(CControl* control)
{
    AFrame* frame = getFrame();
    if (control == nullptr) {
        if (frame != nullptr)
            frame->closePopupMenu(false);
        return;
    }
    const float value = control->getValue();
    // The menu reports the row as a float; a NaN or infinity becomes -1 and is rejected below,
    // after the popup has closed.
    const int32_t index = std::isfinite(value) ? int32_t(value) : -1;
    if (frame != nullptr)
        frame->closePopupMenu(false);
    if (index < 0 || index >= count())
        return;
    // Stored before anyone is told, so a listener that asks for the selection sees the new one.
    selected_ = index;
    if (listener_ != nullptr)
        listener_->choiceChanged(this, index);
    if (owner_ != nullptr)
        owner_->setParameterAutomated(paramId_, float(list_->itemId(index)));
    invalidate();
}

void AChoice::draw(CDrawContext* c, int32_t x, int32_t y) { drawRect(c, x, y, CRect(x, y, x + width_ - 1, y + height_ - 1)); }

void AChoice::drawRect(CDrawContext* c, int32_t x, int32_t y, const CRect& clip)
{
    if (!visible_ || list_ == nullptr)
        return;
    const CRect r(x, y, x + width_ - 1, y + height_ - 1);
    c->setFontColor(enabled_ ? list_->textColour : list_->disabledColour);
    c->setFrameColor(kBlackCColor);
    if (list_->font != nullptr)
        c->setFont(list_->font, list_->fontSize, list_->fontStyle);
    APanel* parent = getParentPanel();
    if (list_->background != nullptr)
        list_->background->draw(c, clip, CPoint(clip.left - x, clip.top - y));
    else if (parent != nullptr)
        parent->drawBackground(c, clip, CPoint(x_, y_), 255);
    else
        c->drawRect(r);
    // r stops at the last pixel inside the field, so the text box adds one to right and bottom to
    // span the full size.
    if (count() > 0)
        c->drawString(getSelectedText(), CRect(r.left, r.top, r.right + 1, r.bottom + 1), false, kCenterText);
}

AOptionMenu::AOptionMenu(const CRect& rect, int32_t tag, CControlListener* listener, void* userData, int32_t userValue)
    : COptionMenu(rect, listener, tag, nullptr, nullptr, 0), userData_(userData), userValue_(userValue)
{
    // Entries added without a tag must read as -1.
    tags_.fill(-1);
}

bool AOptionMenu::addEntry(const std::string& text, int32_t tag)
{
    COptionMenu::addEntry(text);
    const int32_t n = getNbEntries();
    // The entry is already in the menu, so false concerns the tag alone: entry 256 uses slot 255,
    // entry 257 has no slot.
    if (n < 1 || n > kMaxTags)
        return false;
    tags_[size_t(n - 1)] = tag;
    return true;
}

int32_t AOptionMenu::getEntryTag(int32_t index) const
{
    return index >= 0 && index < kMaxTags && index < getNbEntries() ? tags_[size_t(index)] : -1;
}

} // namespace morvox
