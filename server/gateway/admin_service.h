#pragma once

#include "gateway_context.h"

class RpcService;

// The loopback admin port: the development mailbox (always) and the test hooks (only with
// TREVANDO_TEST_HOOKS=1). Also serves the optional release catalog file of the data directory.
class AdminService {
public:
    AdminService(GatewayContext& context, RpcService& rpc);

    QCoro::Task<GatewayResponse> handle(GatewayRequest request);
    GatewayResponse releaseCatalog() const;

private:
    QCoro::Task<GatewayResponse> mailbox(const GatewayRequest& request);
    QCoro::Task<GatewayResponse> testHook(GatewayRequest request, QString hook);

    GatewayContext& m_context;
    RpcService& m_rpc;
};
