#pragma once
// Choices: a text field showing the selected entry of a choice list that pops up an option menu
// of all entries. It reports the chosen index to a listener, or writes the chosen entry's id (as
// a plain number) to a parameter and follows it. AOptionMenu is an option menu with an integer
// tag per entry. [message thread]
#include "AComponent.h"
#include "BoundReceptor.h"
#include "Looks.h"

#include <array>

namespace morvox {

class AChoice : public AComponent, public CControlListener, public BoundReceptor
{
public:
    static constexpr int32_t kItemsPerColumn = 24;

    AChoice(ChoiceList* list, AChoiceListener* listener);
    AChoice(ChoiceList* list, InstrumentInterface* owner, int32_t paramId);
    ~AChoice() override;

    void drawRect(CDrawContext* context, int32_t x, int32_t y, const CRect& clip) override;
    void draw(CDrawContext* context, int32_t x, int32_t y) override;
    bool onMouseDown(int32_t x, int32_t y, CButtonState buttons) override;
    void valueChanged(CControl* control) override;
    void parameterChanged(int32_t id, float value) override;
    void setHighlight(float) override {}

    void setParameterId(int32_t id);
    void setChoiceList(ChoiceList* list);
    void rebuildMenu();
    void selectId(int32_t id);
    void refresh();
    int32_t getSelectedIndex() const { return selected_; }
    // Empty for an empty list.
    std::string getSelectedText() const;
    COptionMenu* getMenu() const { return menu_; }

private:
    void buildMenu();
    void bind();
    void select(int32_t index);
    int32_t count() const { return list_ != nullptr ? list_->count() : 0; }

    InstrumentInterface* owner_ = nullptr;
    int32_t paramId_ = -1;
    AChoiceListener* listener_ = nullptr;
    ChoiceList* list_;
    int32_t selected_ = 0;
    COptionMenu* menu_;
};

class AOptionMenu : public COptionMenu
{
public:
    static constexpr int32_t kMaxTags = 256;

    AOptionMenu(const CRect& rect, int32_t tag, CControlListener* listener, void* userData = nullptr, int32_t userValue = 0);

    // Appends the entry; its tag is kept for the first 256 entries (false beyond).
    bool addEntry(const std::string& text, int32_t tag);
    using COptionMenu::addEntry;
    // -1 when none was kept.
    int32_t getEntryTag(int32_t index) const;
    void* getUserData() const { return userData_; }
    int32_t getUserValue() const { return userValue_; }

private:
    std::array<int32_t, kMaxTags> tags_;
    void* userData_;
    int32_t userValue_;
};

} // namespace morvox
