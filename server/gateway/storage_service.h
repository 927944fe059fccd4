#pragma once

#include "gateway_context.h"

// /storage/v1/object/*: upload (never overwriting), signed download links and the download behind them.
// Object metadata lives in storage.objects; the bytes in files under <data dir>/storage.
class StorageService {
public:
    explicit StorageService(GatewayContext& context);

    QCoro::Task<GatewayResponse> handle(GatewayRequest request, QString rest);
    // The refusal of an upload whose head carries no valid user token, answered before its body is read.
    std::optional<GatewayResponse> checkHead(const GatewayRequest& request, const QString& rest) const;
    // Where upload bodies are written while they arrive (the HTTP layer spools them there).
    QString spoolDirectory() const;

    static qint64 uploadBodyLimit();
    static GatewayResponse tooLarge();
    // Syntactic check of an object name before it is used anywhere (the database checks the business rule).
    static bool isSafeObjectName(const QString& name);

private:
    struct Upload {
        qint64 offset = 0; // the object's bytes within the body
        qint64 size = 0;
        QByteArray mimeType;
        QByteArray cacheControl;
    };

    QCoro::Task<GatewayResponse> upload(GatewayRequest request, QString bucket, QString name);
    QCoro::Task<GatewayResponse> sign(GatewayRequest request, QString bucket, QString name);
    QCoro::Task<GatewayResponse> serveSigned(GatewayRequest request, QString bucket, QString name);
    QCoro::Task<GatewayResponse> serveAuthenticated(GatewayRequest request, QString bucket, QString name);
    QCoro::Task<GatewayResponse> serve(const GatewayRequest& request, const QString& bucket,
                                       const QString& name, qint64 expiresAt);

    static std::optional<Upload> parseUpload(const GatewayRequest& request, const QByteArray& body,
                                             QString* error);
    QString objectPath(const QString& bucket, const QString& name) const;

    GatewayContext& m_context;
};

// Storage errors: HTTP 400 (500 for server faults) with the real status as a string in the body.
GatewayResponse storageError(const QByteArray& statusCode, const QString& code, const QString& error,
                             const QString& message);
