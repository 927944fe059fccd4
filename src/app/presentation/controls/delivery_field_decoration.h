#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QWidget;

/** What surrounds a form field's value: its label (floating on the outline once the field has
 *  content or focus), an optional explanatory line or error under it, and optional leading and
 *  trailing Material icons. The painting is shared by the text field and the drop-down field. */
struct DeliveryFieldDecoration {
    QString label = {};
    QString helper = {};
    QString leadingIcon = {};
    QString trailingIcon = {};
    QString error = {}; // shown instead of the helper, in the error colour, with an error outline

    bool operator==(const DeliveryFieldDecoration&) const = default;

    // Where things go inside a widget of the given size.
    struct Layout {
        QRect box;     // the outlined, filled area
        QRect content; // where the value (or editor) goes
        QRect leadingIcon;
        QRect trailingIcon;
        QRect helper;
    };
    struct State {
        bool enabled = true;
        bool focused = false;
        bool hovered = false;
        bool floating = false; // label above the value rather than in its place
    };

    static constexpr int boxHeight = 52;
    static constexpr int labelRise = 8; // room above the box for the floating label

    Layout layout(const QRect& area) const;
    QSize sizeHint(int contentWidth) const;
    void paint(QPainter& painter, const Layout& layout, const State& state) const;
};
