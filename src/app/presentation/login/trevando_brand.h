#pragma once

#include <QWidget>

class QLabel;

/** The product mark of the top bars: the logo at 32 × 32 ("Logo Trevando" to assistive
 *  technology) followed, unless compact, by the name "Trevando" in the top-bar title font. */
class TrevandoBrand : public QWidget {
    Q_OBJECT

public:
    static constexpr int logoSize = 32;

    explicit TrevandoBrand(bool compact = false, QWidget* parent = nullptr);
    ~TrevandoBrand() override;

    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);

    // The product mark image from the resources (256 × 256; empty if the resource is missing).
    static QPixmap logo();

private:
    QLabel* m_logo;
    QLabel* m_name;
    bool m_compact;
};
