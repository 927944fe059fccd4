#pragma once

#include "data/windows_updates.h"

#include <QDir>
#include <QTemporaryDir>
#include <optional>

// The machine as an update sees it, in a temporary folder: what was started and how the application ended.
class FakeUpdateSystem : public DeliveryUpdateSystem {
public:
    QTemporaryDir root;
    QStringList started; // program, then its arguments
    bool startFails = false;
    std::optional<int> exitCode;
    int pauses = 0;

    QString updatesFolder() const override { return root.filePath(QStringLiteral("Trevando/updates")); }
    bool startProgram(const QString& path, const QStringList& arguments) override {
        if (startFails)
            return false;
        started = QStringList{path} + arguments;
        return true;
    }
    QCoro::Task<> pause(std::chrono::milliseconds) override {
        ++pauses;
        co_return;
    }
    void exitApplication(int code) override { exitCode = code; }
    QStringList files() const { return QDir(updatesFolder()).entryList(QDir::Files | QDir::Hidden); }
};
