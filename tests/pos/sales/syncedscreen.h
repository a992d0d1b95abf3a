#pragma once

#include "pos/sales/retail.h"
#include "pos/sync/possync.h"
#include "sim/backofficeserver.h"

#include <memory>

/// The synchronising engine on the fake back-office server, and a sales screen on it.
struct SyncedScreen
{
    BackOfficeServer server;
    PosSync core;
    std::unique_ptr<Retail> screen;
    bool start()
    {
        if (!server.listen())
            return false;
        core.setUrl(server.url("/sync"));
        screen.reset(new Retail);
        return true;
    }
};
