#pragma once

#include <QHash>
#include <QString>
#include <optional>

// State changed through the admin port's test hooks; inert unless the gateway runs with
// TREVANDO_TEST_HOOKS=1.
class TestHooks {
public:
    enum class FaultKind { DropResponseAfterCommit, FailBefore, Delay };
    struct Fault {
        FaultKind kind = FaultKind::FailBefore;
        int delayMs = 0;
    };

    explicit TestHooks(bool enabled)
        : m_enabled(enabled) {}
    bool enabled() const { return m_enabled; }

    QString runtimeConfigMode() const { return m_runtimeConfigMode; }
    void setRuntimeConfigMode(const QString& mode) { m_runtimeConfigMode = mode; }
    static bool isRuntimeConfigMode(const QString& mode);

    void setRpcFault(const QString& function, Fault fault, int count);
    // Takes one occurrence of the fault armed for a function, if any.
    std::optional<Fault> takeRpcFault(const QString& function);
    void clearRpcFaults() { m_faults.clear(); }

    std::optional<int> accessTokenSeconds() const { return m_accessTokenSeconds; }
    void setAccessTokenSeconds(std::optional<int> seconds) { m_accessTokenSeconds = seconds; }

    // The map stand-ins' geocoder: "normal", or one of isGeocoderMode's faults; delayMs for the slow ones.
    struct GeocoderFault {
        QString mode = QStringLiteral("normal");
        int delayMs = 13000;
    };
    GeocoderFault geocoderFault() const { return m_geocoderFault; }
    void setGeocoderFault(GeocoderFault fault) { m_geocoderFault = std::move(fault); }
    static bool isGeocoderMode(const QString& mode);

    std::optional<bool> autoconfirm() const { return m_autoconfirm; }
    void setAutoconfirm(std::optional<bool> value) { m_autoconfirm = value; }

private:
    struct Armed {
        Fault fault;
        int remaining = 0;
    };
    bool m_enabled;
    QString m_runtimeConfigMode = QStringLiteral("normal");
    QHash<QString, Armed> m_faults;
    std::optional<int> m_accessTokenSeconds;
    std::optional<bool> m_autoconfirm;
    GeocoderFault m_geocoderFault;
};
