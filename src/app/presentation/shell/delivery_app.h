#pragma once

#include <QPixmap>
#include <QWidget>

class Navigator;
class QVariantAnimation;

/** The application frame once startup has succeeded: the window's navigator with the first
 *  page its creator hands over, the themes following the process-wide theme mode, and a 200 ms
 *  cross-fade whenever the theme in effect changes. The navigator is wrapped in the scope that
 *  reports the front address. */
class DeliveryApp : public QWidget {
    Q_OBJECT

public:
    static constexpr int themeFadeMilliseconds = 200;

    explicit DeliveryApp(QWidget* rootPage, QWidget* parent = nullptr);
    ~DeliveryApp() override;

    Navigator* navigator() const { return m_navigator; }
    // Whether a theme cross-fade is running.
    bool isFadingTheme() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Fade;

    void grabBeforeThemeChange();
    void fadeToNewTheme();

    Navigator* m_navigator;
    Fade* m_fade;
    QVariantAnimation* m_fadeAnimation;
    QPixmap m_before;
};
