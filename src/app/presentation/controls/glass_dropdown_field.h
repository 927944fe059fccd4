#pragma once

#include "presentation/controls/delivery_field_decoration.h"
#include "presentation/controls/glass_dropdown_entry.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <functional>

/** The drop-down field of every form. It shows the entry whose value is the selected one (on one
 *  line, cut with an ellipsis) inside the field decoration, and opens a `GlassChoicePanel` on the
 *  window's root navigator. It is controlled: a pick goes to the change callback, and the owner
 *  sets the new value. Without a change callback the field is disabled. */
class GlassDropdownField : public QAbstractButton {
    Q_OBJECT

public:
    using ChangeCallback = std::function<void(const QVariant&)>;

    explicit GlassDropdownField(QWidget* parent = nullptr);
    ~GlassDropdownField() override;

    QVariant value() const { return m_value; }
    void setValue(const QVariant& value);
    QList<GlassDropdownEntry> entries() const { return m_entries; }
    void setEntries(QList<GlassDropdownEntry> entries);
    const DeliveryFieldDecoration& decoration() const { return m_decoration; }
    void setDecoration(DeliveryFieldDecoration decoration);
    // Whether the panel offers a search over the entries' search labels.
    bool isSearchable() const { return m_searchable; }
    void setSearchable(bool searchable);
    void setChangeCallback(ChangeCallback callback);

    // Opens the choice panel and waits for it to close; does nothing when disabled or open.
    QCoro::Task<> open();
    bool isOpen() const { return m_open; }
    // The text shown for the selected value (empty when no entry has it).
    QString displayedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DeliveryFieldDecoration effectiveDecoration() const;
    const GlassDropdownEntry* selectedEntry() const;

    QVariant m_value;
    QList<GlassDropdownEntry> m_entries;
    DeliveryFieldDecoration m_decoration;
    ChangeCallback m_onChanged;
    bool m_searchable = false;
    bool m_open = false;
};
