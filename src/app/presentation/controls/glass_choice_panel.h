#pragma once

#include "presentation/controls/glass_dropdown_entry.h"
#include "presentation/shell/delivery_dialog.h"

#include <QList>

class QLabel;
class QLayout;
class QVBoxLayout;
class DeliveryTextField;

/** The translucent list of choices a drop-down field opens: a title with a close button, an
 *  optional search, and the entries with a check mark on the selected one. Closes with the
 *  picked entry's value, or with nothing (close button, Escape, a tap outside).
 *  At most 420 × 480; object name "delivery-glass-choice-panel". */
class GlassChoicePanel : public DeliveryDialogOf<GlassChoice> {
    Q_OBJECT

public:
    static constexpr int maximumPanelWidth = 420;
    static constexpr int maximumPanelHeight = 480;

    GlassChoicePanel(const QString& title, QVariant selected, QList<GlassDropdownEntry> entries,
                     bool searchable, QWidget* parent = nullptr);
    ~GlassChoicePanel() override;

    // The search field ("delivery-glass-choice-search"), or nullptr without search.
    DeliveryTextField* searchField() const { return m_search; }
    // The entries listed for the current query, as indexes into the entries.
    QList<qsizetype> listedEntries() const { return m_listed; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyQuery(const QString& query);
    // Line heights depend on the window's width: measure them again once placed in a window.
    void remeasureRows();

    QList<GlassDropdownEntry> m_entries;
    QVariant m_selected;
    DeliveryTextField* m_search = nullptr;
    QLabel* m_empty;
    QList<QWidget*> m_rows;
    QList<QWidget*> m_dividers;
    QList<qsizetype> m_listed;
    QLayout* m_header;
    QLayout* m_searchRow = nullptr;
    int m_measuredForWide = -1;
};
