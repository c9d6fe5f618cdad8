/*
 * Plays scripted answers on the test's clock: get() records the request, picks an answer, waits,
 * and turns it into a response or a failure.
 */
#include "fake_http_client.h"

FakeHttpAnswer FakeHttpAnswer::reply(
    int status, QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers)
{
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    for (const auto& [name, value] : headers)
        response.headers.add(name, value);
    return FakeHttpAnswer { std::move(response) };
}

FakeHttpAnswer FakeHttpAnswer::fail(HttpResult::Failure failure)
{
    return FakeHttpAnswer { std::nullopt, failure };
}

FakeHttpAnswer FakeHttpAnswer::hang()
{
    // The empty delay is what makes a hang; the failure named here is not reported, as get() ends
    // with TimedOut first.
    return FakeHttpAnswer { std::nullopt, HttpResult::Failure::Network, std::nullopt };
}

FakeHttpAnswer FakeHttpAnswer::after(std::chrono::milliseconds d) const
{
    FakeHttpAnswer copy = *this;
    copy.delay = d;
    return copy;
}

FakeHttpAnswer FakeHttpClient::next(const HttpRequest& request)
{
    if (!m_queue.empty()) {
        FakeHttpAnswer answer = std::move(m_queue.front());
        m_queue.pop_front();
        return answer;
    }
    if (m_responder)
        return m_responder(request);
    return FakeHttpAnswer::fail();
}

QCoro::Task<HttpResult> FakeHttpClient::get(HttpRequest request)
{
    m_requests.push_back(request);
    // Chosen before the wait, so queued answers go out in the order of the calls, not of their
    // completion.
    const FakeHttpAnswer answer = next(request);
    // With a time-out of 5 s, an answer after 4999 ms arrives, while one after exactly 5 s becomes
    // TimedOut.
    const bool timesOut = !answer.delay || *answer.delay >= request.timeout;
    const auto wait = timesOut ? request.timeout : *answer.delay;

    ++m_inFlight;
    if (wait.count() > 0)
        co_await m_clock.sleep(wait);
    --m_inFlight;

    if (timesOut)
        co_return HttpResult(HttpResult::Failure::TimedOut, request.url);
    if (!answer.response)
        co_return HttpResult(answer.failure, request.url);
    // A body of exactly the limit still passes.
    if (request.maxBodyBytes && answer.response->body.size() > *request.maxBodyBytes)
        co_return HttpResult(HttpResult::Failure::TooLarge, request.url);
    co_return HttpResult(*answer.response);
}
