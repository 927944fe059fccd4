#pragma once

#include "platform/delivery_desktop.h"

#include <QList>
#include <QUrl>
#include <optional>

// Desktop services that remember what the screens asked and answer the file picker from a script.
// Constructing one puts it in effect until it is destroyed.
class FakeDesktop final : public DeliveryDesktop {
public:
    FakeDesktop()
        : m_installed(this) {}

    bool openUrl(const QUrl& url) override {
        openedUrls << url;
        return opens;
    }
    void copyText(const QString& text) override { copiedTexts << text; }
    QCoro::Task<std::optional<QString>> pickFile(QWidget*, QString title, QString filterName,
                                                 QStringList suffixes) override {
        pickTitles << title;
        pickFilterName = filterName;
        pickSuffixes = suffixes;
        co_return nextPick;
    }

    bool opens = true;
    QList<QUrl> openedUrls;
    QStringList copiedTexts;
    std::optional<QString> nextPick;
    QStringList pickTitles;
    QString pickFilterName;
    QStringList pickSuffixes;

private:
    Installed m_installed;
};
