/*
 * Builds the head row of the workspace overview: a painted tile holding the truck glyph, then a
 * column of three labels for the title, the workspace name and the count line. Only setState
 * changes the name and count labels, and it takes both texts from DeliveryWorkspaceTexts. The
 * constructor calls it once with no scope, no verification and zero orders, so the labels hold
 * text before any real state arrives.
 */
#include "presentation/workspace/delivery_workspace_header.h"

#include "domain/scope/delivery_workspace_texts.h"
#include "presentation/controls/material_icon.h"
#include "presentation/theme/delivery_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The truck on a rounded tile in the primary container colour (painted, so it follows the theme).
class DeliveryWorkspaceHeader::Tile : public QWidget {
public:
    // Edge of the square tile in pixels; the glyph inside is drawn at glyphSize and centred by the
    // layout.
    static constexpr int side = 48;
    static constexpr int glyphSize = 28;

    Tile() {
        setFixedSize(side, side);
        auto* layout = new QVBoxLayout(this);
        // Zero margins so the centred icon label sits inside the full 48 by 48 area that the
        // painted background covers.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(
            MaterialIcon::label(u"local_shipping"_s, glyphSize, DeliveryColorRole::onPrimaryContainer), 0,
            Qt::AlignCenter);
    }

protected:
    // Reads the colour from DeliveryTheme::current() on each paint, so after a theme change the
    // tile takes the new colour on its next repaint. The parent paints before its child icon
    // label, so the glyph lands on top of the rounded rectangle.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DeliveryTheme::current().color(DeliveryColorRole::primaryContainer));
        painter.drawRoundedRect(rect(), 14, 14);
    }
};

DeliveryWorkspaceHeader::DeliveryWorkspaceHeader(QWidget* parent)
    : QWidget(parent)
    , m_name(new QLabel)
    , m_count(new QLabel) {
    setObjectName(u"deliveryWorkspaceHeader"_s);
    auto* title = new QLabel(u"Votre espace livraison"_s);
    title->setObjectName(u"workspaceHeaderTitle"_s);
    DeliveryTheme::styleText(title, DeliveryTextStyle::titleLarge);
    m_name->setObjectName(u"workspaceHeaderName"_s);
    DeliveryTheme::styleText(m_name, DeliveryTextStyle::bodyLarge);
    m_count->setObjectName(u"workspaceHeaderCount"_s);
    DeliveryTheme::styleText(m_count, DeliveryTextStyle::bodySmall, DeliveryColorRole::onSurfaceVariant);
    // Plain text so a shop name taken from data is never read as rich text; word wrap lets long
    // names grow the row downward instead of widening it.
    for (QLabel* label : {title, m_name, m_count}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(title);
    texts->addWidget(m_name);
    texts->addWidget(m_count);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(14);
    // Aligned to the top so that when the labels wrap onto several lines the tile stays beside the
    // title.
    row->addWidget(new Tile, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    setState(std::nullopt, false, 0);
}

DeliveryWorkspaceHeader::~DeliveryWorkspaceHeader() = default;

QString DeliveryWorkspaceHeader::name() const {
    return m_name->text();
}

QString DeliveryWorkspaceHeader::countLine() const {
    return m_count->text();
}

void DeliveryWorkspaceHeader::setState(const std::optional<Record>& scope, bool accessVerified,
                                       qsizetype orderCount) {
    m_name->setText(DeliveryWorkspaceTexts::headerName(scope));
    m_count->setText(DeliveryWorkspaceTexts::headerCountLine(orderCount, accessVerified));
}
