#pragma once

#include "gateway_context.h"

// /functions/v1/<name>: the runtime configuration and the invitation e-mail function.
class FunctionsService {
public:
    explicit FunctionsService(GatewayContext& context);

    QCoro::Task<GatewayResponse> handle(GatewayRequest request, QString name);

private:
    QCoro::Task<GatewayResponse> runtimeConfig();
    QCoro::Task<GatewayResponse> limitedInvitation(GatewayRequest request);

    GatewayContext& m_context;
};
