/*
 * Builds a choice dialog: a title row with a close button, an optional search field, and a
 * scrollable list with one ChoiceRow per entry, separated by thin dividers. Each row whose value
 * equals the selected one carries a check mark. Typing in the search field reruns applyQuery,
 * which shows only the matching rows and the dividers between them, or the empty label when
 * nothing matches. Clicking a row hands its value to done(), and the close button calls dismiss().
 * Row heights depend on whether the window is at least 600 wide, so rows are re-measured when that
 * changes.
 */
#include "presentation/controls/glass_choice_panel.h"

#include "presentation/controls/delivery_text_field.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// One choice line: content, and a check mark on the selected value.
class ChoiceRow : public QAbstractButton {
public:
    ChoiceRow(const GlassDropdownEntry& entry, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_icon(entry.icon) {
        setObjectName(u"glassChoiceRow"_s);
        setText(entry.text);
        setCheckable(true);
        setChecked(selected); // announced as selected
        setEnabled(entry.enabled);
        setAttribute(Qt::WA_Hover);
        setCursor(entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFont(DeliveryTheme::current().font(DeliveryTextStyle::bodyLarge));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        // Wider windows have finer pointers: denser lines.
        const QWidget* window = this->window();
        // Example: with a 20-pixel font height the text needs 36, so the row is 40 tall in windows
        // at least 600 wide and 48 in narrower ones.
        const int minimum = window && window->width() >= 600 ? 40 : 48;
        return {200, std::max(minimum, fontMetrics().height() + 16)};
    }

protected:
    void nextCheckState() override {} // a pick closes the panel; the mark never toggles

    void paintEvent(QPaintEvent*) override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Highlighted while enabled and hovered, pressed or focused: onSurface at 12 % while
        // pressed and 8 % otherwise, inset 4 sideways and 2 vertically.
        if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
            painter.fillPath(
                path, deliveryWithOpacity(theme.color(DeliveryColorRole::onSurface), isDown() ? 0.12 : 0.08));
        }
        const QColor text = isEnabled()
                                ? theme.color(DeliveryColorRole::onSurface)
                                : deliveryWithOpacity(theme.color(DeliveryColorRole::onSurface), 0.38);
        // The icon and the check mark each take 22 pixels plus a 12-pixel gap from the text area.
        // In a 300-wide row with both, the text gets 268 − 34 − 34 = 200 pixels and is elided to
        // fit.
        QRect area = rect().adjusted(16, 0, -16, 0);
        if (!m_icon.isEmpty()) {
            painter.setFont(MaterialIcon::font(22));
            painter.setPen(isEnabled() ? theme.color(DeliveryColorRole::onSurfaceVariant) : text);
            painter.drawText(QRect(area.left(), area.top(), 22, area.height()), Qt::AlignCenter,
                             MaterialIcon::glyph(m_icon));
            area.setLeft(area.left() + 22 + 12);
        }
        if (isChecked()) {
            painter.setFont(MaterialIcon::font(22));
            painter.setPen(theme.color(DeliveryColorRole::primary));
            painter.drawText(QRect(area.right() - 22, area.top(), 22, area.height()), Qt::AlignCenter,
                             MaterialIcon::glyph(u"check"));
            area.setRight(area.right() - 22 - 12);
        }
        painter.setFont(font());
        painter.setPen(text);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(this->text(), Qt::ElideRight, area.width()));
    }

private:
    QString m_icon;
};

// Each divider keeps only a colour role and an opacity, and looks the colour up in the current
// theme on every paint.
QWidget* divider(DeliveryColorRole role, qreal opacity, QWidget* parent) {
    class Divider : public QWidget {
    public:
        Divider(DeliveryColorRole role, qreal opacity, QWidget* parent)
            : QWidget(parent)
            , m_role(role)
            , m_opacity(opacity) {
            setFixedHeight(1);
        }

    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter(this).fillRect(rect(),
                                    deliveryWithOpacity(DeliveryTheme::current().color(m_role), m_opacity));
        }

    private:
        DeliveryColorRole m_role;
        qreal m_opacity;
    };
    return new Divider(role, opacity, parent);
}

} // namespace

GlassChoicePanel::GlassChoicePanel(const QString& title, QVariant selected, QList<GlassDropdownEntry> entries,
                                   bool searchable, QWidget* parent)
    : DeliveryDialogOf<GlassChoice>(parent)
    , m_entries(std::move(entries))
    , m_selected(std::move(selected)) {
    setObjectName(u"delivery-glass-choice-panel"_s);
    setMaximumSize(maximumPanelWidth, maximumPanelHeight);
    setContentsMargins(0, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    m_header = header;
    header->setContentsMargins(20, 0, 8, 8);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(u"glassChoiceTitle"_s);
    DeliveryTheme::styleText(titleLabel, DeliveryTextStyle::topBarTitle);
    header->addWidget(titleLabel, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(u"glassChoiceCloseButton"_s);
    close->setIcon(MaterialIcon::icon(u"close"_s));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setToolTip(u"Fermer"_s);
    close->setAccessibleName(u"Fermer"_s);
    connect(close, &QToolButton::clicked, this, &DeliveryDialog::dismiss);
    header->addWidget(close);
    layout->addLayout(header);

    if (searchable) {
        m_search = new DeliveryTextField({.label = u"Rechercher"_s, .leadingIcon = u"search"_s}, this);
        m_search->setObjectName(u"delivery-glass-choice-search"_s);
        auto* searchRow = new QHBoxLayout;
        m_searchRow = searchRow;
        searchRow->setContentsMargins(16, 0, 16, 8);
        searchRow->addWidget(m_search);
        layout->addLayout(searchRow);
        connect(m_search, &DeliveryTextField::textChanged, this, &GlassChoicePanel::applyQuery);
    }
    layout->addWidget(divider(DeliveryColorRole::outlineVariant, 0.6, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(4, 4, 4, 0);
    listLayout->setSpacing(0);
    m_empty = new QLabel(u"Aucun résultat."_s, list);
    m_empty->setObjectName(u"glassChoiceEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setMinimumHeight(56);
    DeliveryTheme::styleText(m_empty, DeliveryTextStyle::bodyMedium, DeliveryColorRole::onSurfaceVariant);
    listLayout->addWidget(m_empty);
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const GlassDropdownEntry& entry = m_entries[i];
        // Dividers exist only between rows, so m_dividers[i - 1] is the line above row i;
        // applyQuery relies on that pairing.
        if (i > 0) {
            QWidget* line = divider(DeliveryColorRole::outlineVariant, 0.35, list);
            listLayout->addWidget(line);
            m_dividers.append(line);
        }
        // Every row whose value equals the selected value is checked. The click handler captures
        // the row's value by copy and hands it to done().
        auto* row = new ChoiceRow(entry, entry.value == m_selected, list);
        connect(row, &QAbstractButton::clicked, this,
                [this, value = entry.value] { done(GlassChoice{value}); });
        listLayout->addWidget(row);
        m_rows.append(row);
    }
    listLayout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    // Applying the empty query at the end sets the visibility of the rows, dividers and empty
    // label before the panel is first shown.
    applyQuery(QString());
}

GlassChoicePanel::~GlassChoicePanel() = default;

QSize GlassChoicePanel::sizeHint() const {
    // The height of the full list whatever the query, so the panel does not jump as one types;
    // rows are measured now because their height depends on the window they are shown in.
    int height = 12 + m_header->sizeHint().height() + 1 + 4 + 12 + 12;
    // The search row counts only when present. Each row's hint is read now, and one pixel is added
    // per divider between rows. The empty label counts only when there are no entries at all. The
    // total is clamped to maximumPanelHeight.
    if (m_searchRow)
        height += m_searchRow->sizeHint().height();
    for (const QWidget* row : m_rows)
        height += row->sizeHint().height();
    height += int(m_dividers.size());
    if (m_rows.isEmpty())
        height += m_empty->sizeHint().height();
    return {maximumPanelWidth, std::min(height, maximumPanelHeight)};
}

void GlassChoicePanel::showEvent(QShowEvent* event) {
    DeliveryDialogOf<GlassChoice>::showEvent(event);
    // On show the search field takes focus at once, so typing filters straight away.
    if (m_search)
        m_search->lineEdit()->setFocus(Qt::PopupFocusReason);
}

bool GlassChoicePanel::event(QEvent* event) {
    // A new parent or size can move the panel into a window of the other width class, which
    // changes the row heights.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Resize)
        remeasureRows();
    return DeliveryDialogOf<GlassChoice>::event(event);
}

void GlassChoicePanel::remeasureRows() {
    const int wide = window()->width() >= 600 ? 1 : 0;
    // Only crossing the 600-pixel threshold invalidates the rows; updateGeometry makes the layout
    // ask their size hints again.
    if (wide == m_measuredForWide)
        return;
    m_measuredForWide = wide;
    for (QWidget* row : std::as_const(m_rows))
        row->updateGeometry();
}

void GlassChoicePanel::applyQuery(const QString& query) {
    m_listed = glassMatchingEntries(m_entries, query);
    bool first = true;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const bool listed = m_listed.contains(i);
        m_rows[i]->setVisible(listed);
        // A divider shows only above a listed row that has a listed row before it. With rows 0-3
        // and only rows 1 and 3 listed, divider 0 (above row 1) stays hidden because row 1 is
        // first, divider 1 hides with row 2, and divider 2 shows.
        if (i > 0)
            m_dividers[i - 1]->setVisible(listed && !first);
        if (listed)
            first = false;
    }
    // With nothing matching, all rows and dividers are hidden and only the empty label remains.
    m_empty->setVisible(m_listed.isEmpty());
}
