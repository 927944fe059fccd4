#pragma once

#include "gateway_context.h"
#include "http_server.h"

#include <QObject>
#include <memory>

class AdminService;
class AuthService;
class FunctionsService;
class MapStandIns;
class RealtimeService;
class RpcService;
class StorageService;

// The local backend's front door: routes each request to its service, checks client keys where the hosted
// gateway does, and caps request bodies. Binds to 127.0.0.1 only, and serves only requests addressed to a
// loopback name or the configured public name. The admin port also wants the data directory's admin
// secret and refuses cross-site requests.
class Gateway : public QObject {
    Q_OBJECT
public:
    Gateway(GatewayConfig config, GatewaySecrets secrets, QObject* parent = nullptr);
    ~Gateway() override;

    bool start(QString* error);
    quint16 port() const;
    quint16 adminPort() const;

private:
    QCoro::Task<GatewayResponse> handle(GatewayRequest request);
    QCoro::Task<GatewayResponse> route(GatewayRequest request);
    static GatewayResponse demoAvatar(const QByteArray& method, const QString& name);
    QCoro::Task<GatewayResponse> handleAdmin(GatewayRequest request);
    bool hostAllowed(const GatewayRequest& request) const;
    std::optional<GatewayResponse> checkHead(const GatewayRequest& request) const;
    std::optional<GatewayResponse> checkAdminHead(const GatewayRequest& request) const;
    BodyPolicy bodyPolicy(const GatewayRequest& request) const;
    std::optional<GatewayResponse> checkUpgrade(const GatewayRequest& request) const;

    GatewayContext m_context;
    std::unique_ptr<RpcService> m_rpc;
    std::unique_ptr<FunctionsService> m_functions;
    std::unique_ptr<AuthService> m_auth;
    std::unique_ptr<StorageService> m_storage;
    std::unique_ptr<RealtimeService> m_realtime;
    std::unique_ptr<AdminService> m_admin;
    std::unique_ptr<MapStandIns> m_map;
    std::unique_ptr<HttpServer> m_server;
    std::unique_ptr<HttpServer> m_adminServer;
};
