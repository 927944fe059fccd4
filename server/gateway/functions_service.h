#pragma once

#include "gateway_context.h"

// /functions/v1/<name>: the runtime configuration and the invitation e-mail function.
class FunctionsService {
public:
    explicit FunctionsService(GatewayContext& context);

    QCoro::Task<HttpResponse> handle(HttpRequest request, QString name);

private:
    QCoro::Task<HttpResponse> runtimeConfig();
    QCoro::Task<HttpResponse> limitedInvitation(HttpRequest request);

    GatewayContext& m_context;
};
