/*
 * Maps Material Icons names to code points in the embedded font and builds fonts, icons and labels
 * that draw them. Lookups binary-search a name-sorted table; an unknown name falls back to its own
 * text, left for the font's ligatures. Icons are backed by a glyph engine that picks its colour on
 * each paint, from a theme role or a fixed colour, and sizes the glyph to the smaller side of the
 * target rectangle. Labels instead carry a colorRole property and a font matching their fixed
 * square.
 */
#include "presentation/controls/material_icon.h"

#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <optional>

namespace {

// One table row; names are UTF-16 views so lookups compare directly against QStringView data
// without converting.
struct NamedGlyph {
    std::u16string_view name;
    char32_t codePoint;
};

// Code points of the Material Icons used by the application, sorted by name.
constexpr NamedGlyph glyphs[] = {
    {u"account_balance", 0xe84f},
    {u"account_balance_wallet", 0xe850},
    {u"account_circle", 0xe853},
    {u"add", 0xe145},
    {u"add_location_alt", 0xef3a},
    {u"admin_panel_settings", 0xef3d},
    {u"apartment", 0xea40},
    {u"arrow_back", 0xe5c4},
    {u"arrow_drop_down", 0xe5c5},
    {u"arrow_forward", 0xe5c8},
    {u"assignment_ind", 0xe85e},
    {u"assignment_return", 0xe860},
    {u"attach_money", 0xe227},
    {u"auto_awesome", 0xe65f},
    {u"badge", 0xea67},
    {u"block", 0xe14b},
    {u"calendar_today", 0xe935},
    {u"cancel", 0xe5c9},
    {u"check", 0xe5ca},
    {u"check_box", 0xe834},
    {u"check_box_outline_blank", 0xe835},
    {u"check_circle", 0xe86c},
    {u"checklist", 0xe6b1},
    {u"chevron_left", 0xe5cb},
    {u"chevron_right", 0xe5cc},
    {u"close", 0xe5cd},
    {u"cloud_off", 0xe2c1},
    {u"content_copy", 0xe14d},
    {u"currency_exchange", 0xeb70},
    {u"dark_mode", 0xe51c},
    {u"delete", 0xe872},
    {u"delivery_dining", 0xea72},
    {u"desktop_windows", 0xe30c},
    {u"directions", 0xe52e},
    {u"done", 0xe876},
    {u"download", 0xf090},
    {u"edit", 0xe3c9},
    {u"error", 0xe000},
    {u"error_outline", 0xe001},
    {u"event", 0xe878},
    {u"expand_less", 0xe5ce},
    {u"expand_more", 0xe5cf},
    {u"file_upload", 0xe2c6},
    {u"filter_list", 0xe152},
    {u"fullscreen", 0xe5d0},
    {u"fullscreen_exit", 0xe5d1},
    {u"group", 0xe7ef},
    {u"group_add", 0xe7f0},
    {u"groups", 0xf233},
    {u"help_outline", 0xe8fd},
    {u"history", 0xe889},
    {u"hourglass_bottom", 0xea5c},
    {u"inbox", 0xe156},
    {u"info", 0xe88e},
    {u"inventory", 0xe179},
    {u"inventory_2", 0xe1a1},
    {u"keyboard_arrow_down", 0xe313},
    {u"light_mode", 0xe518},
    {u"link", 0xe157},
    {u"list", 0xe896},
    {u"local_atm", 0xe53e},
    {u"local_shipping", 0xe558},
    {u"location_on", 0xe0c8},
    {u"lock", 0xe897},
    {u"logout", 0xe9ba},
    {u"mail", 0xe158},
    {u"manage_accounts", 0xf02e},
    {u"map", 0xe55b},
    {u"more_vert", 0xe5d4},
    {u"move_to_inbox", 0xe168},
    {u"my_location", 0xe55c},
    {u"open_in_new", 0xe89e},
    {u"pause", 0xe034},
    {u"pause_circle", 0xe1a2},
    {u"payments", 0xef63},
    {u"pending_actions", 0xf1bb},
    {u"person", 0xe7fd},
    {u"person_add", 0xe7fe},
    {u"person_pin", 0xe55a},
    {u"person_search", 0xf106},
    {u"phone", 0xe0cd},
    {u"photo_camera", 0xe412},
    {u"pie_chart", 0xe6c4},
    {u"place", 0xe55f},
    {u"play_arrow", 0xe037},
    {u"play_circle", 0xe1c4},
    {u"query_stats", 0xe4fc},
    {u"radio_button_checked", 0xe837},
    {u"radio_button_unchecked", 0xe836},
    {u"receipt", 0xe8b0},
    {u"receipt_long", 0xef6e},
    {u"refresh", 0xe5d5},
    {u"remove", 0xe15b},
    {u"report_problem", 0xe8b2},
    {u"route", 0xeacd},
    {u"save", 0xe161},
    {u"schedule", 0xe8b5},
    {u"search", 0xe8b6},
    {u"send", 0xe163},
    {u"settings", 0xe8b8},
    {u"star", 0xe838},
    {u"star_border", 0xe83a},
    {u"store", 0xe8d1},
    {u"storefront", 0xea12},
    {u"swap_horiz", 0xe8d4},
    {u"sync", 0xe627},
    {u"system_update", 0xe62a},
    {u"task_alt", 0xe2e6},
    {u"undo", 0xe166},
    {u"update", 0xe923},
    {u"verified", 0xef76},
    {u"videocam", 0xe04b},
    {u"view_agenda", 0xe8e9},
    {u"view_list", 0xe8ef},
    {u"visibility", 0xe8f4},
    {u"visibility_off", 0xe8f5},
    {u"warning", 0xe002},
    {u"wifi_off", 0xe648},
};

// Paints a glyph in a theme role read at paint time, so icons follow theme switches.
class GlyphIconEngine : public QIconEngine {
public:
    // The glyph is resolved once here; when a role is given, the fixed colour is never read.
    GlyphIconEngine(QString name, std::optional<DeliveryColorRole> role, QColor color)
        : m_glyph(MaterialIcon::glyph(name))
        , m_role(role)
        , m_color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Icons made by role pass an invalid QColor, which this choice leaves unused.
        QColor color = m_role ? DeliveryTheme::current().color(*m_role) : m_color;
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38f);
        // save and restore hand the caller's painter back with its pen, font and hints as they
        // were.
        painter->save();
        painter->setRenderHint(QPainter::TextAntialiasing);
        painter->setPen(color);
        // The glyph fits the smaller side: a 24 × 16 rectangle gets a 16-pixel font, centred in
        // the wider dimension.
        painter->setFont(MaterialIcon::font(std::min(rect.width(), rect.height())));
        painter->drawText(rect, Qt::AlignCenter, m_glyph);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Filled first, since a new QPixmap holds undefined contents.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return pixmap;
    }

    // A plain copy: the engine holds only the glyph, the optional role and the colour.
    QIconEngine* clone() const override { return new GlyphIconEngine(*this); }

private:
    QString m_glyph;
    std::optional<DeliveryColorRole> m_role;
    QColor m_color;
};

} // namespace

char32_t MaterialIcon::codePoint(QStringView name) {
    // lower_bound requires the table to stay sorted by name in UTF-16 code-unit order; a row added
    // out of order may make lookups fail.
    const auto find = [](QStringView wanted) -> char32_t {
        const std::u16string_view key(wanted.utf16(), std::size_t(wanted.size()));
        const auto it = std::ranges::lower_bound(glyphs, key, {}, &NamedGlyph::name);
        // 0 means not found; no row of the table holds it.
        return it == std::end(glyphs) || it->name != key ? 0 : it->codePoint;
    };
    if (const char32_t point = find(name))
        return point;
    // The embedded font has the filled style only: an outlined or rounded icon is drawn filled.
    for (QStringView style : {u"_outlined", u"_rounded", u"_sharp"})
        if (name.endsWith(style))
            return find(name.chopped(style.size()));
    return 0;
}

QString MaterialIcon::glyph(QStringView name) {
    if (const char32_t point = codePoint(name))
        return QString::fromUcs4(&point, 1);
    // With NoFontMerging set in font(), characters the icon font lacks are not borrowed from
    // another font.
    return name.toString();
}

QFont MaterialIcon::font(int pixelSize) {
    // Called on every request so the icon family is registered before the QFont below names it.
    DeliveryTheme::loadEmbeddedFonts();
    QFont font(QStringLiteral("Material Icons"));
    // Sizes of zero or below clamp to 1 pixel, since QFont does not accept pixel sizes under 1.
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QIcon MaterialIcon::icon(const QString& name, DeliveryColorRole role) {
    // QIcon takes ownership of the engine it is given.
    return QIcon(new GlyphIconEngine(name, role, QColor()));
}

QIcon MaterialIcon::icon(const QString& name, const QColor& color) {
    return QIcon(new GlyphIconEngine(name, std::nullopt, color));
}

QLabel* MaterialIcon::label(const QString& name, int pixelSize, DeliveryColorRole role, QWidget* parent) {
    auto* label = new QLabel(glyph(name), parent);
    label->setFont(font(pixelSize));
    // No colour is set here; the label is coloured through the name of its role stored in this
    // property.
    label->setProperty("colorRole", DeliveryTheme::roleName(role));
    label->setAlignment(Qt::AlignCenter);
    // A fixed square of the font's pixel size, so layouts reserve exactly the glyph's box.
    label->setFixedSize(pixelSize, pixelSize);
    // The accessible name is the icon name, since the label's text is the glyph rather than a
    // word.
    label->setAccessibleName(name);
    return label;
}
