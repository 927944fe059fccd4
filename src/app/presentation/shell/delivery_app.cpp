/*
 * Hosts the navigator inside the title scope and cross-fades theme changes. Before the shared
 * appearance switches theme, it grabs a snapshot of the visible frame. After the switch, it shows
 * that snapshot in a child overlay whose opacity an animation takes from 1 to 0 over
 * themeFadeMilliseconds. The two appearance signals must arrive in that order. A change while the
 * frame is hidden leaves no snapshot and skips the fade.
 */
#include "presentation/shell/delivery_app.h"

#include "presentation/shell/delivery_tab_title_scope.h"
#include "presentation/shell/navigator.h"
#include "presentation/theme/delivery_appearance.h"

#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

// The old look, drawn over the new one and fading out.
class DeliveryApp::Fade : public QWidget {
public:
    explicit Fade(QWidget* parent)
        : QWidget(parent) {
        // Mouse events pass through to the live widgets beneath while the old look fades.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        hide();
    }

    QPixmap pixmap;
    qreal opacity = 1;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity);
        // The snapshot is stretched to the current rect, so a resize during the fade scales it
        // rather than leaving gaps.
        painter.drawPixmap(rect(), pixmap);
    }
};

DeliveryApp::DeliveryApp(QWidget* rootPage, QWidget* parent)
    : QWidget(parent)
    , m_navigator(new Navigator(rootPage))
    , m_fade(nullptr)
    , m_fadeAnimation(new QVariantAnimation(this)) {
    setWindowTitle(u"Trevando"_s);
    // The frame's own texts are French; the toolkit's built-in texts use the one declared locale.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DeliveryTabTitleScope(m_navigator, this));

    // Not part of the layout: resizeEvent and fadeToNewTheme size it by hand to cover the whole
    // frame.
    m_fade = new Fade(this);
    m_fadeAnimation->setDuration(themeFadeMilliseconds);
    m_fadeAnimation->setStartValue(1.0);
    m_fadeAnimation->setEndValue(0.0);
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fade->opacity = value.toReal();
        m_fade->update();
    });
    connect(m_fadeAnimation, &QVariantAnimation::finished, this, [this] {
        m_fade->hide();
        // Drops the snapshot so its memory is not kept between fades.
        m_fade->pixmap = QPixmap();
    });

    DeliveryAppearance& appearance = DeliveryAppearance::instance();
    connect(&appearance, &DeliveryAppearance::aboutToChangeTheme, this, &DeliveryApp::grabBeforeThemeChange);
    connect(&appearance, &DeliveryAppearance::themeChanged, this, &DeliveryApp::fadeToNewTheme);
}

DeliveryApp::~DeliveryApp() = default;

bool DeliveryApp::isFadingTheme() const {
    return m_fadeAnimation->state() == QAbstractAnimation::Running;
}

void DeliveryApp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_fade->setGeometry(rect());
}

void DeliveryApp::grabBeforeThemeChange() {
    // A hidden frame stores a null pixmap, which fadeToNewTheme treats as no fade.
    m_before = isVisible() ? grab() : QPixmap();
}

void DeliveryApp::fadeToNewTheme() {
    if (m_before.isNull())
        return;
    // Takes the snapshot and leaves m_before null, so a second themeChanged without a fresh grab
    // does nothing.
    m_fade->pixmap = std::exchange(m_before, QPixmap());
    m_fade->opacity = 1;
    m_fade->setGeometry(rect());
    m_fade->show();
    m_fade->raise();
    // Stopping first makes a fade already running restart from opacity 1 with the newer snapshot.
    m_fadeAnimation->stop();
    m_fadeAnimation->start();
}
