/*
 * Shows the workflow choices in a dialog that ends with a DeliverySupervisionState. The
 * constructor builds a title row with a close button, a divider, then a scrollable list of
 * ChoiceLine buttons separated by thin dividers. A click on a line ends the dialog with that
 * choice's value; the close button dismisses it with nothing. Line heights depend on whether the
 * window is at least 600 px wide, so sizeHint adds up the real line heights, and event() makes the
 * lines measure again when a reparent or resize crosses that width. showDeliveryChoices finds the
 * navigator and awaits the result.
 */
#include "presentation/orders/delivery_choices_dialog.h"

#include "domain/orders/delivery_status_presentation.h"
#include "presentation/controls/material_icon.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// These sizes serve both for drawing the glyphs and for reserving their space in the line.
constexpr int choiceIconSize = 20;
constexpr int checkIconSize = 22;

// One choice: its status icon in its status colour, its label, a check mark when current.
// Checkable so that assistive tools announce the current line as selected.
class ChoiceLine final : public QAbstractButton {
public:
    // The choice's key selects both the status icon and, at paint time, the status colour.
    ChoiceLine(const DeliveryWorkflowChoice& choice, bool current, QWidget* parent)
        : QAbstractButton(parent)
        , m_key(choice.key)
        , m_icon(deliveryStatusIcon(choice.key).name) {
        setObjectName(u"deliveryChoiceLine"_s);
        setText(choice.label);
        // The tooltip may be read as rich text, so the description is escaped; the accessible
        // description keeps the raw text.
        setToolTip(choice.description.toHtmlEscaped());
        setAccessibleName(choice.label);
        setAccessibleDescription(choice.description);
        setCheckable(true);
        setChecked(current);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFont(DeliveryTheme::current().font(DeliveryTextStyle::bodyLarge));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        // Wider windows have finer pointers: denser lines.
        const QWidget* window = this->window();
        // Example: with a font height of 20, the hint is max(40, 36) = 40 in a wide window and 48
        // in a narrow one. A font height of 34 gives 50 in both.
        const int minimum = window && window->width() >= 600 ? 40 : 48;
        return {200, std::max(minimum, fontMetrics().height() + 16)};
    }
    // The minimum equals the hint, so the scroll area scrolls rather than squeezing lines.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void nextCheckState() override {} // a pick ends the dialog; the mark never moves

    void paintEvent(QPaintEvent*) override {
        const DeliveryTheme& theme = DeliveryTheme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Hover, press and focus share one rounded highlight: 12 % of onSurface while pressed, 8 %
        // otherwise.
        if (underMouse() || isDown() || hasFocus()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 10, 10);
            painter.fillPath(
                path, deliveryWithOpacity(theme.color(DeliveryColorRole::onSurface), isDown() ? 0.12 : 0.08));
        }
        QRect area = rect().adjusted(16, 0, -16, 0);
        // Read at paint time so that a theme switch recolours the icon.
        painter.setFont(MaterialIcon::font(choiceIconSize));
        painter.setPen(QColor::fromRgba(deliveryStatusColor(theme.brightness(), m_key)));
        painter.drawText(QRect(area.left(), area.top(), choiceIconSize, area.height()), Qt::AlignCenter,
                         MaterialIcon::glyph(m_icon));
        // The label starts after the icon plus a 14 px gap.
        area.setLeft(area.left() + choiceIconSize + 14);
        // The check mark sits against the right padding, and the label area gives up the mark's
        // width plus 12 px.
        if (isChecked()) {
            painter.setFont(MaterialIcon::font(checkIconSize));
            painter.setPen(theme.color(DeliveryColorRole::primary));
            painter.drawText(QRect(area.right() - checkIconSize, area.top(), checkIconSize, area.height()),
                             Qt::AlignCenter, MaterialIcon::glyph(u"check"));
            area.setRight(area.right() - checkIconSize - 12);
        }
        painter.setFont(font());
        painter.setPen(theme.color(DeliveryColorRole::onSurface));
        // Labels too long for what remains end in an ellipsis.
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }

private:
    QString m_key;
    QString m_icon;
};

// A 1 px line whose opacity is given per use: 0.6 under the header, 0.35 between lines.
class Divider final : public QWidget {
public:
    Divider(qreal opacity, QWidget* parent)
        : QWidget(parent)
        , m_opacity(opacity) {
        setObjectName(u"deliveryChoicesDivider"_s);
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(
            rect(), deliveryWithOpacity(DeliveryTheme::current().color(DeliveryColorRole::outlineVariant),
                                        m_opacity));
    }

private:
    qreal m_opacity;
};

} // namespace

DeliveryChoicesDialog::DeliveryChoicesDialog(QList<DeliveryWorkflowChoice> choices,
                                             DeliverySupervisionState current, QWidget* parent)
    : DeliveryDialogOf<DeliverySupervisionState>(parent) {
    setObjectName(u"delivery-choices-dialog"_s);
    setSurface(Surface::glass);
    setMaximumSize(maximumDialogWidth, maximumDialogHeight);
    setContentsMargins(0, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout;
    m_header = header;
    header->setContentsMargins(20, 0, 8, 8);
    auto* title = new QLabel(u"État de livraison"_s, this);
    title->setObjectName(u"deliveryChoicesTitle"_s);
    DeliveryTheme::styleText(title, DeliveryTextStyle::topBarTitle);
    header->addWidget(title, 1);
    auto* close = new QToolButton(this);
    m_close = close;
    close->setObjectName(u"deliveryChoicesCloseButton"_s);
    close->setIcon(MaterialIcon::icon(u"close"_s));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setToolTip(u"Fermer"_s);
    close->setAccessibleName(u"Fermer"_s);
    // dismiss ends the dialog with nothing, as Escape or a tap outside does.
    connect(close, &QToolButton::clicked, this, &DeliveryDialog::dismiss);
    header->addWidget(close);
    layout->addLayout(header);
    layout->addWidget(new Divider(0.6, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(4, 4, 4, 0);
    listLayout->setSpacing(0);
    for (const DeliveryWorkflowChoice& choice : std::as_const(choices)) {
        // A divider goes before every line except the first, so n lines get n - 1 dividers.
        // sizeHint adds one pixel for each of them.
        if (!m_lines.isEmpty())
            listLayout->addWidget(new Divider(0.35, list));
        // The current value is found by comparing values, so a line is checked for each choice
        // equal to `current`.
        auto* line = new ChoiceLine(choice, choice.value == current, list);
        connect(line, &QAbstractButton::clicked, this, [this, value = choice.value] { done(value); });
        listLayout->addWidget(line);
        m_lines.append(line);
    }
    // When the lines are shorter than the scroll area, the stretch keeps them at the top.
    listLayout->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);
}

DeliveryChoicesDialog::~DeliveryChoicesDialog() = default;

QSize DeliveryChoicesDialog::sizeHint() const {
    // Measured now: line heights depend on the window the dialog is shown in.
    int height = 12 + m_header->sizeHint().height() + 1 + 4 + 12;
    for (const QAbstractButton* line : m_lines)
        height += line->sizeHint().height();
    height += std::max(0, int(m_lines.size()) - 1);
    // Past 460 the height is capped and the list scrolls.
    return {maximumDialogWidth, std::min(height, maximumDialogHeight)};
}

bool DeliveryChoicesDialog::event(QEvent* event) {
    // A new parent or a resize can change the width of the window the lines read in sizeHint.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Resize)
        remeasureLines();
    return DeliveryDialogOf<DeliverySupervisionState>::event(event);
}

void DeliveryChoicesDialog::remeasureLines() {
    // m_measuredForWide starts at -1, so the first call always passes. After that, only a crossing
    // of the 600 px width does.
    const int wide = window()->width() >= 600 ? 1 : 0;
    if (wide == m_measuredForWide)
        return;
    m_measuredForWide = wide;
    // updateGeometry makes the layout ask each line for its sizeHint again.
    for (QAbstractButton* line : std::as_const(m_lines))
        line->updateGeometry();
}

QCoro::Task<std::optional<DeliverySupervisionState>>
showDeliveryChoices(QWidget* context, QList<DeliveryWorkflowChoice> choices,
                    DeliverySupervisionState current) {
    // A null context, or one outside any navigator, ends at once with nullopt.
    Navigator* navigator = context ? Navigator::rootOf(context) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto* dialog = new DeliveryChoicesDialog(std::move(choices), current);
    co_return co_await navigator->show(dialog);
}
