/*
 * Checks what QtHttpClient makes of an exchange: a complete response, whatever its status, or one
 * of the failure kinds. A typical test scripts a LocalHttpServer through enqueue or setResponder,
 * builds a request with requestTo and passes it to fetch, which waits for the result. ok() is
 * asserted before response() or failure() is read, so a wrong outcome ends the test there. What
 * the client really sent is then read back from the requests the server recorded.
 */
#include "core/http_client.h"

#include "compressed_body.h"
#include "local_http_server.h"
#include "task_probe.h"

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Failure = HttpResult::Failure;

namespace {

// Each call makes a client of its own, so nothing one request leaves in a client can affect the
// next. The client is a local that outlives the wait.
HttpResult fetch(HttpRequest request)
{
    QtHttpClient client;
    return waitForTask(client.get(std::move(request)));
}

// Headers, proxy and body cap keep their defaults; a test that needs them sets them on the
// returned request. The 5 s limit leaves room for a local exchange, so a test about timeouts
// passes a shorter one.
HttpRequest requestTo(const QString& url, std::chrono::milliseconds timeout = 5s)
{
    HttpRequest request;
    request.url = url;
    request.timeout = timeout;
    return request;
}

quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port, so the number is a real one that was available a
    // moment ago.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort(); // free again once probe goes
}

} // namespace

TEST(QtHttpClient, SendsHeadersInOrderAndDeliversTheWholeResponse)
{
    LocalHttpServer server;
    server.enqueue({ .status = 200,
        .headers = { { "Subscription-Userinfo", "expire=1" }, { "Profile-Title", "base64:VA==" } },
        .body = QByteArray("line one\nline two\n") });
    HttpRequest request = requestTo(server.url("/sub/abc?x=1"));
    request.headers = { { "User-Agent", "agent/1.0" }, { "Accept", "*/*" } };

    const HttpResult result = fetch(request);

    ASSERT_TRUE(result.ok()) << result.detail().toStdString();
    EXPECT_EQ(result.response().status, 200);
    EXPECT_EQ(result.response().body, "line one\nline two\n");
    // Both lookups use another letter case than the server sent, because header names are
    // case-insensitive in HTTP.
    EXPECT_EQ(result.response().headers.value("SUBSCRIPTION-USERINFO"), "expire=1");
    EXPECT_EQ(result.response().headers.value("profile-title"), "base64:VA==");
    // A header the server did not send reads as nullopt, which keeps it apart from one sent with
    // an empty value.
    EXPECT_EQ(result.response().headers.value("announce"), std::nullopt);

    ASSERT_EQ(server.requests().size(), 1);
    const ReceivedRequest& received = server.requests().first();
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.target, "/sub/abc?x=1");
    EXPECT_EQ(received.header("user-agent"), "agent/1.0");
    EXPECT_EQ(received.header("accept"), "*/*");
    QList<QByteArray> names;
    for (const auto& header : received.headers)
        names.append(header.first.toLower());
    // indexOf gives -1 for a missing name, which would satisfy this comparison if user-agent were
    // absent; the two header checks above rule that out.
    EXPECT_LT(names.indexOf("user-agent"), names.indexOf("accept"));
}

TEST(QtHttpClient, ErrorStatusesAreCompleteResponses)
{
    // A status such as 404 or 503 is an answer, so ok() holds and judging the status is left to
    // the caller. The 204 is scripted without a body because HTTP allows none there.
    for (const int status : { 204, 404, 500, 503 }) {
        LocalHttpServer server;
        server.enqueue({ .status = status, .body = status == 204 ? QByteArray() : QByteArray("busy") });
        const HttpResult result = fetch(requestTo(server.url()));
        ASSERT_TRUE(result.ok()) << status;
        EXPECT_EQ(result.response().status, status);
    }
}

TEST(QtHttpClient, EveryWayOfNotAnsweringEndsAsAFailure)
{
    struct Case {
        const char* what;
        ScriptedReply reply;
        Failure expected;
    };
    // The delays of 3 s lie far beyond the 400 ms limit used below. The third case shows that the
    // limit covers the body too, not just the wait for headers. The last one announces 100 bytes
    // and delivers 5, which must not pass as a short but valid body.
    const std::vector<Case> cases = {
        { "never answers", { .hang = true }, Failure::TimedOut },
        { "answers too late", { .delay = 3s }, Failure::TimedOut },
        { "headers in time, body too late", { .body = "x", .bodyDelay = 3s }, Failure::TimedOut },
        { "drops the connection", { .drop = true }, Failure::Network },
        { "body shorter than announced", { .headers = { { "Content-Length", "100" } }, .body = "short" },
            Failure::Network },
    };
    for (const auto& c : cases) {
        LocalHttpServer server;
        // Qt sends a request again once when the connection closes early, so every answer repeats.
        server.setResponder([&c](const ReceivedRequest&) { return c.reply; });
        // Started before the request is built, so the measured time contains the client's whole
        // limit and the lower bound below can be strict.
        QElapsedTimer elapsed;
        elapsed.start();
        const HttpResult result = fetch(requestTo(server.url(), 400ms));
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.failure(), c.expected) << c.what;
        // Below the 3 s delays, so a client that sat out the late answer instead of giving up
        // would fail here.
        EXPECT_LT(elapsed.elapsed(), 2000) << c.what;
        // The other failures may come at once, so the lower bound applies to timeouts alone.
        if (c.expected == Failure::TimedOut) {
            EXPECT_GE(elapsed.elapsed(), 400) << c.what << ": the limit ended early";
        }
    }
}

TEST(QtHttpClient, RefusedPortAndUnusableUrlsFailFast)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const HttpResult refused = fetch(requestTo(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure(), Failure::Network);
    // The request carries the default 5 s limit; ending under 2 s shows that the refusal itself
    // ended it.
    EXPECT_LT(elapsed.elapsed(), 2000);

    // Among these are a missing scheme, a scheme other than HTTP, a missing host and a space
    // inside the host. They must come back as BadUrl, distinct from the Network failure of a
    // refused connection.
    for (const char* url : { "", "not a url", "ftp://127.0.0.1/x", "http://", "http://exa mple.com/" }) {
        const HttpResult bad = fetch(requestTo(QString::fromUtf8(url)));
        ASSERT_FALSE(bad.ok()) << url;
        EXPECT_EQ(bad.failure(), Failure::BadUrl) << url;
    }
}

TEST(QtHttpClient, BodyLimitStopsOversizedAnswers)
{
    const QByteArray big(2 * 1024 * 1024, 'a');
    LocalHttpServer server;
    server.setResponder([&](const ReceivedRequest&) { return ScriptedReply { .body = big }; });

    HttpRequest capped = requestTo(server.url());
    // 65536 bytes against a body of 2097152, so the answer is far over the cap.
    capped.maxBodyBytes = 64 * 1024;
    const HttpResult refused = fetch(capped);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure(), Failure::TooLarge);

    // The cap is inclusive: a body of exactly maxBodyBytes bytes is still accepted.
    capped.maxBodyBytes = big.size();
    const HttpResult exact = fetch(capped);
    ASSERT_TRUE(exact.ok());
    EXPECT_EQ(exact.response().body.size(), big.size());

    // requestTo sets no cap, and the same 2 MiB body then arrives whole.
    const HttpResult uncapped = fetch(requestTo(server.url()));
    ASSERT_TRUE(uncapped.ok());
    EXPECT_EQ(uncapped.response().body, big);
}

TEST(QtHttpClient, GoesThroughTheGivenProxyAndOnlyThroughIt)
{
    LocalHttpServer proxy;
    proxy.enqueue({ .status = 204 });
    // The .invalid domain is reserved and never resolves, so this request can succeed only if the
    // client leaves the lookup to the proxy.
    HttpRequest request = requestTo(QStringLiteral("http://connectivity.invalid/generate_204"));
    request.proxy = HttpProxy { QStringLiteral("127.0.0.1"), proxy.port() };

    const HttpResult result = fetch(request);

    ASSERT_TRUE(result.ok()) << result.detail().toStdString();
    EXPECT_EQ(result.response().status, 204);
    ASSERT_EQ(proxy.requests().size(), 1);
    // A plain HTTP request to a proxy carries the absolute URL as its target, where a direct one
    // carries just the path.
    EXPECT_EQ(proxy.requests().first().target, "http://connectivity.invalid/generate_204");

    // Without a proxy the request goes straight to the server, whatever the application says.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    LocalHttpServer direct;
    direct.enqueue({ .status = 200, .body = "direct" });
    const HttpResult straight = fetch(requestTo(direct.url()));
    // The application proxy is process-wide. It is reset before the assertions, since a failing
    // ASSERT returns at once and would leave it set for later tests.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    ASSERT_TRUE(straight.ok());
    EXPECT_EQ(straight.response().body, "direct");
    // Still the one request from the first half, so the direct fetch did not touch the proxy.
    EXPECT_EQ(proxy.requests().size(), 1);
}

TEST(QtHttpClient, OneClientKeepsNoCookiesAndServesRequestAfterRequest)
{
    LocalHttpServer server;
    server.setResponder([](const ReceivedRequest&) {
        return ScriptedReply {
            .status = 200, .headers = { { "Set-Cookie", "session=abc; Path=/" } }, .body = "ok"
        };
    });
    // Shared by all three rounds, unlike in fetch, because a cookie could only be carried over
    // inside one client. Path=/ makes the cookie apply to /sub as well.
    QtHttpClient client;
    for (int i = 0; i < 3; ++i) {
        const HttpResult result = waitForTask(client.get(requestTo(server.url("/sub"))));
        ASSERT_TRUE(result.ok()) << i << ": " << result.detail().toStdString();
        EXPECT_EQ(result.response().body, "ok");
    }
    ASSERT_EQ(server.requests().size(), 3);
    for (const ReceivedRequest& received : server.requests())
        EXPECT_EQ(received.header("cookie"), std::nullopt) << "a cookie of an earlier answer went out again";
}

// Qt's own decompression takes a stream that stops half-way for a whole body; a subscription
// cut off in transit must fail the attempt instead of being stored.
TEST(QtHttpClient, CompressedBodiesCountOnlyWhenTheirStreamIsComplete)
{
    QByteArray list;
    for (int i = 0; i < 3000; ++i)
        list += "vless://" + QByteArray::number(i) + "@host.example.com:443?security=reality#Server%20"
            + QByteArray::number(i) + "\n";
    // Keeps the front of the stream, so the header is intact and decoding starts normally before
    // the data runs out.
    const auto half = [](const QByteArray& b) { return b.first(b.size() / 2); };
    struct Case {
        const char* what;
        QByteArray encoding;
        QByteArray body;
        std::optional<qint64> cap;
        std::optional<Failure> failure; // nothing: the list arrives whole
    };
    // A gzip stream ends in an 8-byte trailer, checksum then length; chopping 4 bytes leaves all
    // the data but loses the length, and that must already fail. "deflate" is accepted both with
    // the zlib wrapper and bare. The last two cases show that the cap counts decoded bytes: one
    // byte less than the list fails although the compressed body is smaller.
    const std::vector<Case> cases = {
        { "gzip", "gzip", compressedBody(list, Compression::Gzip), {}, {} },
        { "gzip, letter case", "GZip", compressedBody(list, Compression::Gzip), {}, {} },
        { "deflate", "deflate", compressedBody(list, Compression::Zlib), {}, {} },
        { "bare deflate", "deflate", compressedBody(list, Compression::RawDeflate), {}, {} },
        { "none", "", list, {}, {} },
        { "identity", "identity", list, {}, {} },
        { "gzip cut in half", "gzip", half(compressedBody(list, Compression::Gzip)), {}, Failure::Network },
        { "gzip without its trailer", "gzip", compressedBody(list, Compression::Gzip).chopped(4), {},
            Failure::Network },
        { "deflate cut in half", "deflate", half(compressedBody(list, Compression::Zlib)), {},
            Failure::Network },
        { "bare deflate cut in half", "deflate", half(compressedBody(list, Compression::RawDeflate)), {},
            Failure::Network },
        { "gzip with bytes after its end", "gzip", compressedBody(list, Compression::Gzip) + "junk", {},
            Failure::Network },
        { "empty gzip", "gzip", QByteArray(), {}, Failure::Network },
        { "an encoding not asked for", "br", list, {}, Failure::Network },
        { "decoded size at the cap", "gzip", compressedBody(list, Compression::Gzip), list.size(), {} },
        { "decoded size over the cap", "gzip", compressedBody(list, Compression::Gzip), list.size() - 1,
            Failure::TooLarge },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalHttpServer server;
        ScriptedReply reply { .body = c.body };
        if (!c.encoding.isEmpty())
            reply.headers = { { "Content-Encoding", c.encoding } };
        // A responder rather than one queued reply, so a request that Qt repeats after a failure
        // gets the same answer.
        server.setResponder([&reply](const ReceivedRequest&) { return reply; });
        HttpRequest request = requestTo(server.url());
        request.maxBodyBytes = c.cap;
        const HttpResult result = fetch(request);
        ASSERT_EQ(result.ok(), !c.failure) << result.detail().toStdString();
        if (c.failure) {
            EXPECT_EQ(result.failure(), *c.failure);
        } else {
            EXPECT_EQ(result.response().body, list);
        }
        ASSERT_FALSE(server.requests().isEmpty());
        // The client names just the encodings it decodes itself, which is why the "br" case above
        // counts as a failure.
        EXPECT_EQ(server.requests().first().header("accept-encoding"), "gzip, deflate");
    }
}
