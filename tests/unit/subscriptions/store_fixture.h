/*
 * Gives the subscription store tests a ready store whose time, storage and network are fakes held
 * in memory. A test scripts answers on http, moves clock by hand, and reads what was written
 * straight from preferences.
 */
#pragma once

#include "subscriptions/sub_store.h"

#include "fake_http_client.h"
#include "manual_clock.h"
#include "memory_preferences.h"

#include <gtest/gtest.h>

// A store over a manual clock, an in-memory preferences store and a scripted HTTP client.
class StoreTest : public ::testing::Test {
public:
    static TarnServer server(const char* name, const char* link = nullptr)
    {
        const QString n = QString::fromUtf8(name);
        return { link ? QString::fromUtf8(link) : QStringLiteral("vless://%1@h:443").arg(n), n };
    }
    static TarnSubscription subscriptionOf(
        QList<TarnServer> servers, const char* url = "https://sub.example/s")
    {
        TarnSubscription s;
        s.url = QString::fromUtf8(url);
        s.servers = std::move(servers);
        return s;
    }
    // Answers every download with this body.
    void serveBody(QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers = {})
    {
        http.setResponder(
            [body, headers](const HttpRequest&) { return FakeHttpAnswer::reply(200, body, headers); });
    }
    // An absent key gives an empty string, just like a stored empty value; a test that must tell
    // them apart has to ask preferences.values.contains().
    QString stored(const QString& key) const { return preferences.values.value(key).toString(); }

    // The order matters: http is built from clock, and store from the three members above it.
    ManualClock clock;
    MemoryPreferences preferences;
    FakeHttpClient http { clock };
    SubStore store { preferences, http, clock };
};
