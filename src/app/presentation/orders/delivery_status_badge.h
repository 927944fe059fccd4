#pragma once

#include <QString>
#include <QWidget>

class QColor;

// The colour of a status (workflow or raw) in the theme in effect: shade 200 dark, 800 light.
QColor deliveryStatusQColor(QStringView status);

/** A Material glyph in the colour of a status, optionally on a rounded box tinted with that colour
 *  (the card's header icon). The colour is read at paint time, so it follows theme switches. */
class DeliveryStatusGlyph : public QWidget {
    Q_OBJECT

public:
    DeliveryStatusGlyph(QString iconName, int glyphSize, bool tintedBox = false, QWidget* parent = nullptr);
    ~DeliveryStatusGlyph() override;

    QString status() const { return m_status; }
    void setStatus(const QString& status);
    QString iconName() const { return m_icon; }
    void setIconName(const QString& iconName);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QString m_status;
    int m_glyphSize;
    bool m_tintedBox;
};

/** The status chip: radius 10, filled with the status colour at 10 %, bordered at 35 %, the status icon
 *  (18 px) and, in windows at least 600 px wide, the label in the status colour. Its tooltip is the
 *  label, ". " and the description; its accessible name the label. */
class DeliveryStatusBadge : public QWidget {
    Q_OBJECT

public:
    static constexpr int wideWindowWidth = 600;

    explicit DeliveryStatusBadge(const QString& status = QString(), QWidget* parent = nullptr);
    ~DeliveryStatusBadge() override;

    QString status() const { return m_status; }
    void setStatus(const QString& status);
    // Whether the label is shown; the owner follows the window's width.
    bool showsLabel() const { return m_showsLabel; }
    void setShowsLabel(bool shows);
    QString label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_status;
    QString m_label;
    bool m_showsLabel = true;
};

// Whether a widget's window is wide enough for the long forms (badge labels, text buttons): at least
// 600 logical pixels, or no window width known yet.
bool deliveryWindowIsWide(const QWidget* widget);
