#pragma once

#include "sim/httptestserver.h"

/// The far end of an HTTP client for fuzz targets: a loopback server, made once per run,
/// that answers every request from now on with `status` and `body`. Returns the server, for
/// its URL.
inline HttpTestServer &answerRequests(int status, const QByteArray &body)
{
    static HttpTestServer *server = [] {
        auto *made = new HttpTestServer;
        made->listen();
        return made;
    }();
    server->setResponder([status, body](const HttpTestServer::Request &) {
        HttpTestServer::Answer answer;
        answer.status = status;
        answer.body = body;
        return answer;
    });
    return *server;
}
