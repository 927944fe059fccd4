/*
 * Implements the controlled drop-down field: setters store the value, entries and decoration and
 * refresh the button text, while a click runs the open coroutine. That coroutine shows a
 * GlassChoicePanel on the root navigator and passes any pick to the change callback without
 * changing the value itself. The m_open flag blocks a second panel while one is showing and keeps
 * the field painted as focused. Painting draws the decoration, then the selected entry's optional
 * icon and its elided text inside the content area.
 */
#include "presentation/controls/glass_dropdown_field.h"

#include "presentation/controls/glass_choice_panel.h"
#include "presentation/controls/material_icon.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_theme.h"

#include <QPainter>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// Kept out of the coroutine: GCC 12 rejects string-literal operators inside coroutine bodies.
QString panelTitle(const DeliveryFieldDecoration& decoration) {
    // An empty label falls back to a fixed title, so the panel header is never blank.
    return decoration.label.isEmpty() ? u"Choisir"_s : decoration.label;
}

} // namespace

GlassDropdownField::GlassDropdownField(QWidget* parent)
    : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Starts disabled; only setChangeCallback enables it, once a non-empty callback is given.
    setEnabled(false);
    // The click handler drops the returned task; open() itself refuses repeated clicks through
    // m_open.
    connect(this, &QAbstractButton::clicked, this, [this] { open(); });
}

GlassDropdownField::~GlassDropdownField() = default;

void GlassDropdownField::setValue(const QVariant& value) {
    m_value = value;
    // The text is refreshed here and in setEntries, so the value and the entries may be set in
    // either order.
    setText(displayedText());
    update();
}

void GlassDropdownField::setEntries(QList<GlassDropdownEntry> entries) {
    m_entries = std::move(entries);
    setText(displayedText());
    update();
}

void GlassDropdownField::setDecoration(DeliveryFieldDecoration decoration) {
    m_decoration = std::move(decoration);
    setAccessibleName(m_decoration.label);
    updateGeometry();
    update();
}

void GlassDropdownField::setSearchable(bool searchable) {
    m_searchable = searchable;
}

void GlassDropdownField::setChangeCallback(ChangeCallback callback) {
    m_onChanged = std::move(callback);
    // An empty callback disables the field, which also makes open() return at once.
    setEnabled(bool(m_onChanged));
}

QCoro::Task<> GlassDropdownField::open() {
    if (!m_onChanged || !isEnabled() || m_open)
        co_return;
    Navigator* navigator = Navigator::rootOf(this);
    if (!navigator)
        co_return;
    // The field may be destroyed while the panel is open; after resuming, this guard tells whether
    // members may still be touched.
    QPointer<GlassDropdownField> self(this);
    m_open = true;
    // Built before the co_await: temporaries inside its expression are destroyed twice by GCC 12.
    auto* panel = new GlassChoicePanel(panelTitle(m_decoration), m_value, m_entries, m_searchable);
    const std::optional<GlassChoice> picked = co_await navigator->show(panel);
    // When the field is gone, m_open and the callback are left alone, since both belong to the
    // destroyed object.
    if (!self)
        co_return;
    // Cleared before the callback runs, so a callback that reopens the field is not refused.
    m_open = false;
    // A dismissed panel gives nullopt and calls nothing, while picking the none entry still calls
    // back with an invalid QVariant. The callback is checked again because it may have been
    // cleared while the panel was open.
    if (picked && m_onChanged)
        m_onChanged(picked->value);
}

const GlassDropdownEntry* GlassDropdownField::selectedEntry() const {
    for (const GlassDropdownEntry& entry : m_entries) {
        // The first entry with an equal value wins; an invalid m_value matches the entry whose
        // value is also invalid, the none entry.
        if (entry.value == m_value)
            return &entry;
    }
    return nullptr;
}

QString GlassDropdownField::displayedText() const {
    const GlassDropdownEntry* entry = selectedEntry();
    return entry ? entry->text : QString();
}

DeliveryFieldDecoration GlassDropdownField::effectiveDecoration() const {
    DeliveryFieldDecoration decoration = m_decoration;
    if (decoration.trailingIcon.isEmpty())
        decoration.trailingIcon = u"arrow_drop_down"_s;
    return decoration;
}

QSize GlassDropdownField::sizeHint() const {
    return effectiveDecoration().sizeHint(180);
}

QSize GlassDropdownField::minimumSizeHint() const {
    return effectiveDecoration().sizeHint(40);
}

void GlassDropdownField::paintEvent(QPaintEvent*) {
    const DeliveryFieldDecoration decoration = effectiveDecoration();
    const DeliveryFieldDecoration::Layout layout = decoration.layout(rect());
    const GlassDropdownEntry* entry = selectedEntry();
    DeliveryFieldDecoration::State state;
    state.enabled = isEnabled();
    // An open panel keeps the field painted as focused even after keyboard focus moves into the
    // panel.
    state.focused = hasFocus() || m_open;
    state.hovered = underMouse();
    state.floating = entry != nullptr || state.focused;

    QPainter painter(this);
    decoration.paint(painter, layout, state);
    // With no matching entry only the decoration is painted, its label not floating unless the
    // field is focused.
    if (!entry)
        return;
    const DeliveryTheme& theme = DeliveryTheme::current();
    QRect area = layout.content;
    const QColor text = isEnabled() ? theme.color(DeliveryColorRole::onSurface)
                                    : deliveryWithOpacity(theme.color(DeliveryColorRole::onSurface), 0.38);
    if (!entry->icon.isEmpty()) {
        painter.setFont(MaterialIcon::font(20));
        painter.setPen(isEnabled() ? theme.color(DeliveryColorRole::onSurfaceVariant) : text);
        painter.drawText(QRect(area.left(), area.top(), 20, area.height()), Qt::AlignCenter,
                         MaterialIcon::glyph(entry->icon));
        // Example: a 200-pixel content area with an icon leaves 170 pixels for the text after the
        // 20-pixel glyph and the 10-pixel gap.
        area.setLeft(area.left() + 20 + 10);
    }
    const QFont font = theme.font(DeliveryTextStyle::bodyLarge);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(entry->text, Qt::ElideRight, area.width()));
}
