#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/CellSelection.h"
#include "platform/ui/View.h"

namespace ui {

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, Checkmark };
enum class TableViewCellEditingStyle { None, Delete, Insert };

// One row of a table: a content view that the owner fills (or the standard text, detail and
// image views of its style, made on first use), background and selected-background views,
// an accessory, and highlighted, selected and editing states that the table sets. The table
// draws the separator under it and slides it to show a delete button on a swipe.
//   auto cell = std::static_pointer_cast<TableViewCell>(table.dequeueReusableCellWithIdentifier("Row"));
//   if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Row");
//   cell->textLabel()->setText(title);
// Main thread only. The table holds the cells it shows and the ones waiting for reuse.
class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    TableViewCellStyle cellStyle() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    const std::shared_ptr<View>& contentView() const { return m_contentView; }
    // The standard views, made in the content view on first use; the detail label is null in
    // the default style.
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();
    std::shared_ptr<ImageView> imageView();

    const std::shared_ptr<View>& backgroundView() const { return m_selection.backgroundView(); }
    void setBackgroundView(std::shared_ptr<View> view) { m_selection.setBackgroundView(std::move(view)); }
    // Shown while highlighted or selected; a grey view is made when none was set.
    std::shared_ptr<View> selectedBackgroundView();
    void setSelectedBackgroundView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style);
    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A view in place of the standard accessory.
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);

    bool isSelected() const { return m_selection.isSelected(); }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_selection.isHighlighted(); }
    virtual void setHighlighted(bool highlighted, bool animated = false);
    bool isEditing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated = false);
    bool isShowingDeleteConfirmation() const { return m_deleteButton && m_swipeOffset < 0; }

    // Called when the table hands the cell out again: clears the states the table sets.
    // Subclasses clear their own data and call this.
    virtual void prepareForReuse();

    void layoutSubviews() override;

private:
    friend class TableView;
    void updateSelectionLook();
    void setSeparator(bool visible, const Color& color, double leftInset);
    // How far the content has slid left to uncover the delete button.
    void setSwipeOffset(double offset);
    double swipeOffset() const { return m_swipeOffset; }
    // The delete button's width, made with its title and action on first use.
    double prepareDeleteButton(const std::string& title, std::function<void()> action);

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    CellSelection m_selection{*this};
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<View> m_standardAccessory;
    std::shared_ptr<View> m_separator;
    std::shared_ptr<Button> m_deleteButton;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Default;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    double m_separatorInset = 15;
    double m_swipeOffset = 0;
    bool m_editing = false;
};

} // namespace ui
