#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

/** The bar at the top of a page: page background, no elevation, the title in the display
 *  family at size 18, an optional back button and trailing actions (the theme switch…). */
class DeliveryTopBar : public QWidget {
    Q_OBJECT

public:
    explicit DeliveryTopBar(const QString& title, QWidget* parent = nullptr);
    ~DeliveryTopBar() override;

    void setTitle(const QString& title);
    QString title() const;
    // Puts `widget` in the title's place (the title text is hidden), over the free width.
    void setTitleWidget(QWidget* widget);
    void setBackVisible(bool visible);
    void addAction(QWidget* action);

Q_SIGNALS:
    void backClicked();

private:
    QHBoxLayout* m_layout;
    QToolButton* m_back;
    QLabel* m_title;
};
