#pragma once

#include "core/clock.h"
#include "core/http_client.h"

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// One scripted answer of FakeHttpClient.
struct FakeHttpAnswer {
    std::optional<HttpResponse> response; // nothing: the request fails with `failure`
    HttpResult::Failure failure = HttpResult::Failure::Network;
    // How long the answer takes on the test's clock; nothing means it never comes, so the
    // request ends at its own time-out.
    std::optional<std::chrono::milliseconds> delay = std::chrono::milliseconds(0);

    static FakeHttpAnswer reply(
        int status, QByteArray body = {}, QList<std::pair<QByteArray, QByteArray>> headers = {});
    static FakeHttpAnswer fail(HttpResult::Failure failure = HttpResult::Failure::Network);
    static FakeHttpAnswer hang();
    FakeHttpAnswer after(std::chrono::milliseconds d) const;
};

// An HttpClient whose answers the test scripts, timed on the test's (manual) clock: a
// delayed answer or a hang really waits, and a request whose answer would come at or after
// its time-out ends as TimedOut exactly at the time-out. Records every request.
class FakeHttpClient final : public HttpClient {
public:
    using Responder = std::function<FakeHttpAnswer(const HttpRequest&)>;

    explicit FakeHttpClient(Clock& clock)
        : m_clock(clock)
    {
    }

    QCoro::Task<HttpResult> get(HttpRequest request) override;

    // Queued answers go out first, in order; then the responder answers; without one every
    // further request fails with Network.
    void enqueue(FakeHttpAnswer answer) { m_queue.push_back(std::move(answer)); }
    void setResponder(Responder responder) { m_responder = std::move(responder); }

    const std::vector<HttpRequest>& requests() const { return m_requests; }
    int inFlight() const { return m_inFlight; }

private:
    FakeHttpAnswer next(const HttpRequest& request);

    Clock& m_clock;
    std::deque<FakeHttpAnswer> m_queue;
    Responder m_responder;
    std::vector<HttpRequest> m_requests;
    int m_inFlight = 0;
};
