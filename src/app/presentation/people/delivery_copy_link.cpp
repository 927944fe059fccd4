/*
 * Shows one invitation link next to a copy button, and briefly marks the button as copied after
 * each copy. The link is drawn by ElidedLine, which cuts it to whatever width the row leaves.
 * copy() puts the link on the desktop clipboard, sets m_copied, redraws the button and shows a
 * snack message. It then hands m_scheduler an action that clears the mark later. render() is the
 * only place that turns m_copied into the button's text and icon.
 */
#include "presentation/people/delivery_copy_link.h"

#include "platform/delivery_desktop.h"
#include "presentation/controls/delivery_button.h"
#include "presentation/controls/delivery_snack_message.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// One line cut with an ellipsis at whatever width it gets.
class ElidedLine final : public QWidget {
public:
    ElidedLine(QString text, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setObjectName(u"delivery-copy-link-text"_s);
        DeliveryTheme::styleText(this, DeliveryTextStyle::bodyMedium);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // The width hints are small so a long link never widens the row; the height is one text line
    // of the current font.
    QSize sizeHint() const override { return {160, fontMetrics().height()}; }
    QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(DeliveryTheme::current().color(DeliveryColorRole::onSurface));
        // The cut is recomputed on each paint from the current width, so a resize changes the
        // ellipsis with no stored state.
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

} // namespace

DeliveryCopyLink::DeliveryCopyLink(QString link, QWidget* parent)
    : QWidget(parent)
    , m_link(std::move(link))
    , m_scheduler([](QObject* context, std::function<void()> action) {
        // With a context object, QTimer::singleShot drops the action if that object is destroyed
        // before the 2000 ms end.
        QTimer::singleShot(copiedMilliseconds, context, std::move(action));
    }) {
    setObjectName(u"delivery-copy-link"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(MaterialIcon::label(u"link"_s, 22, DeliveryColorRole::primary, this));
    // Stretch factor 1 hands all spare width to the link, so the icon and button keep their own
    // sizes.
    row->addWidget(new ElidedLine(m_link, this), 1);
    m_button =
        new DeliveryButton(DeliveryButton::Variant::tonal, u"content_copy"_s, u"Copier l’invitation"_s, this);
    m_button->setObjectName(u"delivery-copy-link-button"_s);
    connect(m_button, &QPushButton::clicked, this, &DeliveryCopyLink::copy);
    row->addWidget(m_button);
}

DeliveryCopyLink::~DeliveryCopyLink() = default;

void DeliveryCopyLink::copy() {
    DeliveryDesktop::current().copyText(m_link);
    m_copied = true;
    render();
    DeliverySnackMessage::show(this, u"Invitation copiée"_s);
    // The guard covers schedulers that do not tie the action to `context`. Each copy queues its
    // own clear: copies at 0 s and 1.5 s unmark at 2 s, not at 3.5 s.
    const QPointer<DeliveryCopyLink> self(this);
    m_scheduler(this, [self] {
        if (!self)
            return;
        self->m_copied = false;
        self->render();
    });
}

void DeliveryCopyLink::render() {
    m_button->setText(m_copied ? u"Copié"_s : u"Copier l’invitation"_s);
    m_button->setIconName(m_copied ? u"check"_s : u"content_copy"_s);
}
