#pragma once

#include "http_message.h"

#include <QCoroTask>
#include <QString>

class TestHooks;

/**
 * What the map of the application needs from outside services, answered locally and honestly:
 * - GET /api/?q=&limit=&lang= — a geocoder speaking the public geocoding service's GeoJSON shape, answering
 *   from a small hand-made gazetteer of the demo addresses (demo data with approximate coordinates, not
 *   OpenStreetMap data). Test hooks make it refuse (403, 429), stall its head or its body, send too much,
 *   send something that is not JSON, or answer ambiguously.
 * - GET /tiles/{z}/{x}/{y}.png — plainly synthetic 256-pixel tiles: a graticule and the tile's z/x/y, so a
 *   local run shows a working map without pretending to be a street map.
 * - GET /copyright and GET /maps/dir/ — two small static pages standing for the map's copyright page and
 *   the directions service.
 */
class MapStandIns {
public:
    explicit MapStandIns(TestHooks& hooks)
        : m_hooks(hooks) {}

    // Whether the path is one of the stand-ins'.
    static bool serves(const QString& path);
    QCoro::Task<GatewayResponse> handle(GatewayRequest request);

    // The synthetic tile (PNG bytes); empty when z/x/y are out of range.
    static QByteArray tile(int z, int x, int y);

private:
    GatewayResponse geocode(const GatewayRequest& request) const;

    TestHooks& m_hooks;
};
