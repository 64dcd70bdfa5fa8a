#pragma once
// Three parts of the sound-map browser: the sortable preset list, the column of instrument-type
// toggles whose 12-bit mask filters the map and the list, and the bar above the views that sends
// the browser its action strings. [message thread]
#include "MapView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

namespace morvox {

using SnapshotSlots = std::array<const PresetMapRecord*, kMorphSlots>; // N, E, S, W

// The label #1..#4 of a record held in a snapshot slot (W, N, S, E from left to right on the
// bar), 0 when it is in none.
int snapshotLabel(const SnapshotSlots* slots, const PresetMapRecord* record);

class CPresetListComponent final : public juce::Component, public juce::TableListBoxModel
{
public:
    enum Column { ColumnName = 1, ColumnInstrument = 2, ColumnAuthor = 3, ColumnSnap = 4 };

    CPresetListComponent();
    ~CPresetListComponent() override;

    void setSelector(IPresetSelector* selector) { selector_ = selector; }
    void setRecords(const PresetMapData* records);
    void setSnapshots(const SnapshotSlots* snapshots) { snapshots_ = snapshots; }
    void setFilter(int mask);
    void setCurrentPreset(const PresetMapRecord* record);
    // Column id, negative for decreasing order, 0 for record order.
    void setSortColumn(int sortColumn);

    const std::vector<const PresetMapRecord*>& rows() const { return rows_; }
    juce::TableListBox& table() { return *table_; }

    int getNumRows() override { return int(rows_.size()); }
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void sortOrderChanged(int newSortColumnId, bool isForwards) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildRows();

    IPresetSelector* selector_ = nullptr;
    int mask_ = 0xfff;
    int sortColumn_ = 0;
    const PresetMapData* records_ = nullptr;
    std::vector<const PresetMapRecord*> rows_;
    const PresetMapRecord* current_ = nullptr;
    const SnapshotSlots* snapshots_ = nullptr;
    std::unique_ptr<juce::TableListBox> table_;
};

class CInstSelectorComponent final : public juce::Component,
                                     public juce::ChangeBroadcaster,
                                     public juce::Button::Listener
{
public:
    CInstSelectorComponent();
    ~CInstSelectorComponent() override;

    int getMask() const { return mask_; }
    // With Shift held at the click only type t stays on.
    void setTypeEnabled(int type, bool on);

    void buttonClicked(juce::Button* button) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::ToggleButton& toggle(int type) { return *toggles_[std::size_t(type)]; }
    juce::ImageButton& selectAllButton() { return *all_; }
    juce::ImageButton& unselectAllButton() { return *none_; }

private:
    void setTogglesFromMask();

    int mask_ = 0xfff;
    std::unique_ptr<juce::ImageButton> all_, none_;
    std::array<std::unique_ptr<juce::ToggleButton>, kInstrumentTypeCount> toggles_;
    std::array<std::unique_ptr<PresetMapButton>, kInstrumentTypeCount> icons_;
};

class CPresetBrowserBar final : public juce::Component, public juce::ActionBroadcaster, public juce::Button::Listener
{
public:
    static constexpr int kButtons = 14;

    CPresetBrowserBar();
    ~CPresetBrowserBar() override;

    void buttonClicked(juce::Button* button) override;
    // "<", ">", "SM", "SL", "SMo", "T" and the empty snapshot buttons "FW", "FN", "FS", "FE".
    void setButtonEnabled(const juce::String& action, bool enabled);
    // The filled snapshot button of "FW", "FN", "FS" or "FE".
    void showSnapshotFilled(const juce::String& action, bool shown);
    void setPresetName(const juce::String& text);
    juce::String presetName() const;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // The button of an action: the filled snapshot button when filled is set.
    juce::ImageButton* button(const juce::String& action, bool filled = false);
    juce::TextEditor& nameField() { return *name_; }

private:
    std::vector<std::unique_ptr<juce::ImageButton>> buttons_;
    std::unique_ptr<juce::TextEditor> name_;
    juce::Image background_;
};

} // namespace morvox
