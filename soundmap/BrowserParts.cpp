/*
 * Draws and drives the controls of a preset browser: a table of records, a column of type filters
 * and a button bar. The table holds pointers to records it does not own and rebuilds its rows when
 * the records, the mask or the sort column are set. Input leaves by three routes: a picked row
 * calls the selector directly, a filter change sends a change message after which the mask is
 * read, and a bar button sends its action string. The static tables are matched to the widgets by
 * index. Each constructor creates its children before setSize, which runs resized and so needs
 * them.
 */
#include "BrowserParts.h"

#include "MapGlobals.h"

#include <algorithm>
#include <cstring>

namespace morvox {

namespace {

constexpr juce::uint32 kPanelColour = 0xff292b2a;
constexpr juce::uint32 kLightText = 0xffdce0df;
// Colours are ARGB, so the alpha here is 0x6c, 108 of 255: the tint covers about 42 percent of the
// picture under the mouse.
constexpr juce::uint32 kOverOverlay = 0x6c49dbab;
constexpr float kOverOpacity = 0.8428f;

// The buttons' pictures: a face with a glyph, lighter when pressed, a dot when a snapshot is held.
juce::Image buttonPicture(int width, int height, const juce::String& glyph, bool down, bool filled)
{
    // The last argument clears the image, so the corners outside the rounded face stay
    // transparent.
    juce::Image picture(juce::Image::ARGB, width, height, true);
    juce::Graphics g(picture);
    const auto area = picture.getBounds().toFloat().reduced(1.0f);
    g.setColour(down ? mapThemeLight.withAlpha(0.35f) : mapThemeDark.brighter(0.25f));
    g.fillRoundedRectangle(area, 3.0f);
    g.setColour(mapThemeLight.withAlpha(0.6f));
    g.drawRoundedRectangle(area, 3.0f, 1.0f);
    g.setColour(mapThemeLight);
    g.setFont(juce::Font(float(height) * 0.55f, juce::Font::bold));
    g.drawText(glyph, picture.getBounds(), juce::Justification::centred, false);
    if (filled) {
        g.setColour(juce::Colour(0xff49dbab));
        // The dot keeps its distance from the right edge: on a picture 38 wide it spans x 29 to 34
        // and y 3 to 8.
        g.fillEllipse(float(width) - 9.0f, 3.0f, 5.0f, 5.0f);
    }
    return picture;
}

void setPictures(juce::ImageButton& button, const juce::Image& normal, const juce::Image& down, bool keepProportions,
                 juce::Colour downOverlay)
{
    // The button keeps the size its parent gives it and scales the picture to that. A fully
    // transparent overlay leaves a picture's own colours alone; the mouse-over state reuses the
    // normal picture with a tint, so callers supply two pictures rather than three.
    button.setImages(false, true, keepProportions, normal, 1.0f, juce::Colour(0x00000000), normal, kOverOpacity,
                     juce::Colour(kOverOverlay), down, 1.0f, downOverlay);
}

int compareBytes(const char* a, const char* b) { return std::strcmp(a, b); } // as unsigned characters

struct TypeToggle
{
    const char* name;
    const char* text;
    const char* tooltip;
    const char* icon;
};

// The index is the instrument type and also the bit in the mask: entry 2, Bass, is governed by bit
// 0x004. Reordering the entries would put the wrong label and icon on a type.
const TypeToggle typeToggles[kInstrumentTypeCount] = {
    { "none button", "Other", "Hide/Show Other Presets", "icn non" },
    { "pad button", "Pad", "Hide/Show Pad Presets", "icn pad" },
    { "bass button", "Bass", "Hide/Show Bass Presets", "icn bass" },
    { "lead button", "Lead", "Hide/Show Lead Presets", "icn lead" },
    { "EFX button", "EFX", "Hide/Show EFX Presets", "icn efx" },
    { "FM button", "FM", "Hide/Show FM Presets", "icn fm" },
    { "brass button", "Brass", "Hide/Show Brass Presets", "icn brass" },
    { "percussive button", "Percussive", "Hide/Show Percussive Presets", "icn perc" },
    { "sequence button", "Sequence", "Hide/Show Sequence/Arp Presets", "icn seq" },
    { "strings button", "Strings", "Hide/Show Strings Presets", "icn strings" },
    { "guitar button", "Guitar", "Hide/Show Guitar Presets", "icn guitar" },
    { "kbd button", "Keyboard", "Hide/Show Keyboard Presets", "icn kbd" },
};

// One button of the bar. The action is both the message sent on a click and, with the filled flag,
// the key by which a button is found; the names repeat between empty and filled buttons and cannot
// serve for that.
struct BarButton
{
    const char* name;
    const char* tooltip;
    // In the bar's coordinates; the size is also that of the drawn picture.
    juce::Rectangle<int> bounds;
    const char* action;
    bool snapshot; // Shift sends the lower-case (store) string
    bool filled;   // covers the empty snapshot button of the same action
    const char* glyph;
};

// The bar's buttons are created in this order and later matched to their entries by index. The
// filled snapshot buttons follow the empty ones because a child added later lies in front, so a
// shown filled button hides its empty twin and takes its clicks. Snapshot buttons are 38 wide but
// 37 apart, so neighbours share a one-pixel edge.
const BarButton barButtons[CPresetBrowserBar::kButtons] = {
    { "snap W", "Save current preset to snapshot memory #1", { 262, 5, 38, 23 }, "FW", true, false, "1" },
    { "snap N", "Save current preset to snapshot memory #2", { 299, 5, 38, 23 }, "FN", true, false, "2" },
    { "snap S", "Save current preset to snapshot memory #3", { 336, 5, 38, 23 }, "FS", true, false, "3" },
    { "snap E", "Save current preset to snapshot memory #4", { 373, 5, 38, 23 }, "FE", true, false, "4" },
    { "snap W", "Load preset from snapshot memory #1 (press \"Shift\" key to save)", { 262, 5, 38, 23 }, "FW", true, true, "1" },
    { "snap N", "Load preset from snapshot memory #2 (press \"Shift\" key to save)", { 299, 5, 38, 23 }, "FN", true, true, "2" },
    { "snap S", "Load preset from snapshot memory #3 (press \"Shift\" key to save)", { 336, 5, 38, 23 }, "FS", true, true, "3" },
    { "snap E", "Load preset from snapshot memory #4 (press \"Shift\" key to save)", { 373, 5, 38, 23 }, "FE", true, true, "4" },
    { "prev", "Load previous preset from navigation history", { 7, 5, 38, 23 }, "<", false, false, "<" },
    { "next", "Load next preset in navigation history", { 44, 5, 38, 23 }, ">", false, false, ">" },
    { "show map", "Show presets using a map", { 521, 5, 38, 23 }, "SM", false, false, "M" },
    { "show list", "Show presets using a traditional list", { 558, 5, 38, 23 }, "SL", false, false, "L" },
    { "show morpher", "Show preset morpher view", { 595, 5, 38, 23 }, "SMo", false, false, "+" },
    { "tool", "", { 446, 2, 24, 24 }, "T", false, false, "T" },
};

} // namespace

// Compares addresses, not contents, and the first matching slot wins: a record held in both N and
// W gets label 2, because N is slot 0 and W is slot 3.
int snapshotLabel(const SnapshotSlots* slots, const PresetMapRecord* record)
{
    static constexpr int labelOfSlot[kMorphSlots] = { 2, 4, 3, 1 }; // N, E, S, W
    if (slots == nullptr || record == nullptr)
        return 0;
    for (int i = 0; i < kMorphSlots; ++i)
        if ((*slots)[std::size_t(i)] == record)
            return labelOfSlot[i];
    return 0;
}

// ---------------------------------------------------------------------------------------------

CPresetListComponent::CPresetListComponent()
{
    table_ = std::make_unique<juce::TableListBox>("preset list", this);
    table_->setName("presets");
    table_->setColour(juce::ListBox::outlineColourId, juce::Colour(0xff808080));
    table_->setOutlineThickness(1);
    const int flags = juce::TableHeaderComponent::defaultFlags;
    auto& header = table_->getHeader();
    // The ids start at 1, which leaves 0 free to mean no sorting and lets a minus sign carry the
    // direction. The starting widths add up to 500 of the table's 512 pixels; 30 is the least
    // width and -1 sets no upper limit.
    header.addColumn("Name", ColumnName, 235, 30, -1, flags);
    header.addColumn("Instrument", ColumnInstrument, 80, 30, -1, flags);
    header.addColumn("Author", ColumnAuthor, 125, 30, -1, flags);
    header.addColumn("Snap", ColumnSnap, 60, 30, -1, flags);
    addAndMakeVisible(*table_);
    setSize(512, 512);
}

// The table is a member and is destroyed after this body, so it is detached first and cannot call
// back into a model that is being torn down.
CPresetListComponent::~CPresetListComponent() { table_->setModel(nullptr); }

// The records are not copied: they must stay alive and in place until another set, or null, is
// given here. Null empties the list.
void CPresetListComponent::setRecords(const PresetMapData* records)
{
    records_ = records;
    rebuildRows();
}

void CPresetListComponent::setFilter(int mask)
{
    mask_ = mask;
    rebuildRows();
}

void CPresetListComponent::setSortColumn(int sortColumn)
{
    sortColumn_ = sortColumn;
    rebuildRows();
}

// Works out the shown rows from scratch: filter by type, sort, then tell the table. Slots are read
// only while sorting, so a change in a snapshot slot moves no row until the next rebuild.
void CPresetListComponent::rebuildRows()
{
    rows_.clear();
    // Limiting the shift count to 0 to 31 keeps the shift defined for odd type values. With mask
    // 0x006 only types 1 and 2 pass.
    if (records_ != nullptr)
        for (const PresetMapRecord& record : records_->records())
            if ((mask_ >> (record.instrumentType & 31)) & 1)
                rows_.push_back(&record);
    // Without a sort column the rows stay in record order. A value of -3 gives column 3 and sign
    // -1, so authors in decreasing order.
    if (sortColumn_ != 0) {
        const int column = std::abs(sortColumn_);
        const int sign = sortColumn_ < 0 ? -1 : 1;
        auto compare = [this, column](const PresetMapRecord* a, const PresetMapRecord* b) {
            switch (column) {
            // Byte order puts capitals before small letters: "Zed" comes before "alpha", as 'Z' is
            // 90 and 'a' is 97.
            case ColumnName: return compareBytes(a->name, b->name);
            case ColumnInstrument: return a->instrumentType < b->instrumentType ? -1 : a->instrumentType > b->instrumentType;
            case ColumnAuthor: return compareBytes(a->bankName, b->bankName);
            // Records in no slot have label 0, so they come first in increasing order and last in
            // decreasing order.
            case ColumnSnap: return snapshotLabel(snapshots_, a) - snapshotLabel(snapshots_, b);
            default: return 0;
            }
        };
        // Equal rows compare as 0 and so are not less in either direction, as std::sort requires.
        // The sort is not stable, so the order among equal rows is not fixed.
        std::sort(rows_.begin(), rows_.end(), [&](const auto* a, const auto* b) { return sign * compare(a, b) < 0; });
    }
    table_->updateContent();
    table_->repaint();
}

void CPresetListComponent::setCurrentPreset(const PresetMapRecord* record)
{
    // This must be set before selectRow, which calls selectedRowsChanged: that finds the record
    // already current and returns, so a selection made by the program is not sent back to the
    // selector.
    current_ = record;
    const auto found = std::find(rows_.begin(), rows_.end(), record);
    // A record hidden by the filter has no row; it still becomes current, and is highlighted once
    // a later rebuild brings it back.
    if (record != nullptr && found != rows_.end())
        table_->selectRow(int(found - rows_.begin()), false, true);
    table_->repaint();
}

// The highlight follows the current record, not the table's selected flag. The table selects by
// row number, which can stand for another record after a sort or a filter change.
void CPresetListComponent::paintRowBackground(juce::Graphics& g, int row, int, int, bool)
{
    if (row >= 0 && row < getNumRows() && rows_[std::size_t(row)] == current_)
        g.fillAll(table_->findColour(juce::ListBox::textColourId));
}

void CPresetListComponent::paintCell(juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (row < 0 || row >= getNumRows())
        return;
    const PresetMapRecord* r = rows_[std::size_t(row)];
    const bool isCurrent = r == current_;
    // The current row swaps the two list colours: its background is filled with the text colour,
    // so its text needs the background colour to be readable.
    const juce::Colour textColour =
        table_->findColour(isCurrent ? juce::ListBox::backgroundColourId : juce::ListBox::textColourId);
    g.setColour(textColour);
    juce::String text;
    int x = 2;
    switch (column) {
    case ColumnName: {
        paintPresetMarker(g, { 2.0f, 4.0f, 12.0f, 12.0f }, r->instrumentType, isCurrent, false, false);
        // Set again so that the text does not depend on the colour the marker's drawing leaves in
        // g.
        g.setColour(textColour);
        text = r->name;
        x = 18;
        break;
    }
    case ColumnInstrument: text = instrumentTypeText(r->instrumentType); break;
    case ColumnAuthor: text = r->bankName; break;
    case ColumnSnap: {
        const int label = snapshotLabel(snapshots_, r);
        text = label > 0 ? "*" + juce::String(label) : juce::String("  ");
        break;
    }
    default: break;
    }
    // The name starts at 18 to clear the marker, which ends at 14. The width left over stops the
    // text two pixels before the cell's edge in each column: 18 + (235 - 20) = 233 of 235.
    g.drawText(text, x, 0, width - (column == ColumnName ? 20 : 4), height, juce::Justification::centredLeft, true);
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}

// Reached both by the user's choice and by selectRow in setCurrentPreset; the comparison with the
// current record tells them apart. A negative row means that nothing is selected.
void CPresetListComponent::selectedRowsChanged(int lastRowSelected)
{
    if (lastRowSelected < 0 || lastRowSelected >= getNumRows())
        return;
    const PresetMapRecord* record = rows_[std::size_t(lastRowSelected)];
    if (record == current_)
        return;
    if (selector_ != nullptr)
        selector_->selectPreset(record);
    // The record was fetched before the selector ran, so even if that call rebuilds the rows, the
    // picked record is the one that becomes current.
    current_ = record;
}

void CPresetListComponent::sortOrderChanged(int newSortColumnId, bool isForwards)
{
    // Folds the header's column and direction into one signed value: column 2 backwards becomes
    // -2.
    setSortColumn(isForwards ? newSortColumnId : -newSortColumnId);
}

void CPresetListComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(kPanelColour)); }
void CPresetListComponent::resized() { table_->setBounds(0, 0, 512, 512); }

// ---------------------------------------------------------------------------------------------

CInstSelectorComponent::CInstSelectorComponent()
{
    all_ = std::make_unique<juce::ImageButton>("all");
    none_ = std::make_unique<juce::ImageButton>("none");
    all_->setTooltip("Select all instrument types");
    none_->setTooltip("Unselect all instrument types");
    setPictures(*all_, buttonPicture(38, 23, "all", false, false), buttonPicture(38, 23, "all", true, false), true,
                juce::Colour(0x00000000));
    setPictures(*none_, buttonPicture(38, 23, "none", false, false), buttonPicture(38, 23, "none", true, false), true,
                juce::Colour(0x00000000));
    for (auto* button : { all_.get(), none_.get() }) {
        button->addListener(this);
        addAndMakeVisible(*button);
    }
    for (int t = 0; t < kInstrumentTypeCount; ++t) {
        auto toggle = std::make_unique<juce::ToggleButton>(typeToggles[t].text);
        toggle->setName(typeToggles[t].name);
        toggle->setTooltip(typeToggles[t].tooltip);
        // All types start on, in step with the initial mask 0xfff.
        toggle->setToggleState(true, juce::dontSendNotification);
        toggle->setColour(juce::ToggleButton::textColourId, juce::Colour(kLightText));
        toggle->setExplicitFocusOrder(t);
        toggle->addListener(this);
        addAndMakeVisible(*toggle);
        toggles_[std::size_t(t)] = std::move(toggle);

        auto icon = std::make_unique<PresetMapButton>(typeToggles[t].icon);
        icon->setType(t);
        // The icon lies over the right end of its toggle, so clicks must pass through it to the
        // toggle below.
        icon->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(*icon);
        icons_[std::size_t(t)] = std::move(icon);
    }
    // Both buttons have the same bounds. With this one in front, hiding it uncovers the select-all
    // button, so the pair acts as one button with two states.
    none_->toFront(false);
    setSize(600, 400);
}

CInstSelectorComponent::~CInstSelectorComponent() = default;

void CInstSelectorComponent::setTogglesFromMask()
{
    // The toggles are set without notification, since a notified change would come back through
    // buttonClicked and alter the mask again.
    for (int t = 0; t < kInstrumentTypeCount; ++t)
        toggles_[std::size_t(t)]->setToggleState(((mask_ >> t) & 1) != 0, juce::dontSendNotification);
    // The unselect-all button is offered while any type is on.
    none_->setVisible(mask_ != 0);
}

// The mask is the master state and the toggles are redrawn from it. Shift is read at the time of
// the call and then outweighs the on argument.
void CInstSelectorComponent::setTypeEnabled(int type, bool on)
{
    if (type < 0 || type >= kInstrumentTypeCount)
        return;
    // A Shift click on a type that is already on has just flipped its toggle off. With mask 0x006
    // and type 2 the mask becomes 0x004, and the refresh below turns that toggle on again.
    if (juce::ModifierKeys::currentModifiers.isShiftDown())
        mask_ = 1 << type;
    else if (on)
        mask_ |= 1 << type;
    else
        mask_ &= ~(1 << type);
    setTogglesFromMask();
    // JUCE delivers this later and may merge several into one, so a listener should read the mask
    // then rather than count messages.
    sendChangeMessage();
}

void CInstSelectorComponent::buttonClicked(juce::Button* button)
{
    if (button == all_.get() || button == none_.get()) {
        mask_ = button == all_.get() ? 0xfff : 0;
        setTogglesFromMask();
        sendChangeMessage();
        return;
    }
    // The toggle has already changed when its listener is called, so its state is the one the user
    // wants.
    for (int t = 0; t < kInstrumentTypeCount; ++t)
        if (button == toggles_[std::size_t(t)].get())
            setTypeEnabled(t, button->getToggleState());
}

void CInstSelectorComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colour(kPanelColour)); }

void CInstSelectorComponent::resized()
{
    all_->setBounds(42, 307, 38, 23);
    none_->setBounds(42, 307, 38, 23);
    for (int t = 0; t < kInstrumentTypeCount; ++t) {
        // Rows are 24 high and start at 8; the 12-pixel icon is set 6 lower to centre it. The last
        // row, type 11, ends at 296, above the button at 307.
        toggles_[std::size_t(t)]->setBounds(8, 8 + 24 * t, 112, 24);
        icons_[std::size_t(t)]->setBounds(107, 14 + 24 * t, 12, 12);
    }
}

// ---------------------------------------------------------------------------------------------

CPresetBrowserBar::CPresetBrowserBar()
{
    for (const BarButton& entry : barButtons) {
        auto button = std::make_unique<juce::ImageButton>(entry.name);
        if (*entry.tooltip != 0)
            button->setTooltip(entry.tooltip);
        const int w = entry.bounds.getWidth(), h = entry.bounds.getHeight();
        const juce::Image normal = buttonPicture(w, h, entry.glyph, false, entry.filled);
        const juce::String action(entry.action);
        // This button has no pressed picture and shows the press by an overlay with alpha 0x8f.
        // The others pass alpha 0 and rely on their pressed picture instead.
        if (action == "T")
            setPictures(*button, normal, normal, true, juce::Colour(0x8fdf3e25));
        else
            setPictures(*button, normal, buttonPicture(w, h, entry.glyph, true, false), action != "SL",
                        juce::Colour(entry.snapshot ? 0x00000000 : 0x00df3e25));
        button->addListener(this);
        // A filled button starts hidden, so each slot looks empty until showSnapshotFilled is
        // called for it.
        if (entry.filled)
            addChildComponent(*button);
        else
            addAndMakeVisible(*button);
        buttons_.push_back(std::move(button));
    }
    name_ = std::make_unique<juce::TextEditor>("preset");
    name_->setTooltip("Current preset name");
    name_->setMultiLine(false, false);
    name_->setReturnKeyStartsNewLine(false);
    name_->setReadOnly(true);
    name_->setScrollbarsShown(false);
    name_->setCaretVisible(false);
    name_->setPopupMenuEnabled(false);
    // The colours come before setText because a JUCE text editor applies its text colour to text
    // added afterwards. The clear background lets the black field of the bar's picture show
    // through.
    name_->setColour(juce::TextEditor::textColourId, juce::Colour(0xff00ff00));
    name_->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffff));
    name_->setColour(juce::TextEditor::shadowColourId, juce::Colour(0x00000000));
    name_->setColour(juce::TextEditor::outlineColourId, juce::Colour(0x00000000));
    name_->setText("<preset>", false);
    addAndMakeVisible(*name_);

    background_ = juce::Image(juce::Image::RGB, 640, 30, true);
    {
        // The block ends g, and with it the drawing, before the image is used.
        juce::Graphics g(background_);
        g.setGradientFill(juce::ColourGradient(mapThemeDark.brighter(0.2f), 0.0f, 0.0f, mapThemeDark, 0.0f, 30.0f, false));
        g.fillAll();
        g.setColour(juce::Colours::black);
        // The name field sits two pixels inside this shape, at 87, 7 with a size of 137 by 19.
        g.fillRoundedRectangle(85.0f, 5.0f, 141.0f, 23.0f, 3.0f);
    }
    setSize(640, 30);
}

CPresetBrowserBar::~CPresetBrowserBar() = default;

// The match is case-sensitive, and both keys must fit: "FW" alone gives the empty button at index
// 0, with filled set the one at index 4. The result is null when nothing fits, and the bar keeps
// ownership.
juce::ImageButton* CPresetBrowserBar::button(const juce::String& action, bool filled)
{
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (action == barButtons[i].action && filled == barButtons[i].filled)
            return buttons_[i].get();
    return nullptr;
}

void CPresetBrowserBar::buttonClicked(juce::Button* button)
{
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (button == buttons_[i].get()) {
            const juce::String action(barButtons[i].action);
            // Shift is read now because the message arrives later, when the key may be up. "FW" is
            // then sent as "fw". The empty and filled buttons of a slot send the same strings, so
            // the receiver cannot tell which one was pressed.
            const bool store = barButtons[i].snapshot && juce::ModifierKeys::currentModifiers.isShiftDown();
            sendActionMessage(store ? action.toLowerCase() : action);
            return;
        }
}

// Unknown strings are ignored, including the lower-case store forms. Filled snapshot buttons keep
// their state, since the lookup asks for the unfilled one.
void CPresetBrowserBar::setButtonEnabled(const juce::String& action, bool enabled)
{
    static const char* const enableable[] = { "<", ">", "SM", "SL", "SMo", "FW", "FN", "FS", "FE", "T" };
    for (const char* name : enableable)
        if (action == name) {
            if (auto* b = button(action))
                b->setEnabled(enabled);
            return;
        }
}

// Only the covering button is shown or hidden; the empty one beneath stays visible and is
// uncovered again when the slot is shown as empty.
void CPresetBrowserBar::showSnapshotFilled(const juce::String& action, bool shown)
{
    if (action.length() == 2 && action[0] == 'F')
        if (auto* b = button(action, true))
            b->setVisible(shown);
}

// Unlike the placeholder set in the constructor, this text is announced to the editor's listeners.
void CPresetBrowserBar::setPresetName(const juce::String& text) { name_->setText(text, true); }
juce::String CPresetBrowserBar::presetName() const { return name_->getText(); }

void CPresetBrowserBar::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff8c8c8c));
    g.drawImage(background_, { 0.0f, 0.0f, 640.0f, 30.0f });
}

void CPresetBrowserBar::resized()
{
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setBounds(barButtons[i].bounds);
    name_->setBounds(87, 7, 137, 19);
}

} // namespace morvox
