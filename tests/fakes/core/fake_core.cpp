// The fake tunnel core. "run -c CONFIG": exits 1 within a second when CONFIG is not JSON, has
// no inbounds, or holds what the real core stops on at start-up (the special outbounds without
// their variable, VLESS values it cannot use; same messages); otherwise serves an HTTP proxy (absolute-form
// requests and CONNECT) on the mixed inbound's port and GET /connections on the clash API address, counting
// the bytes it relays, until it is terminated.
//
// Test-controlled modes, one word per line in the file named by TARN_FAKE_CORE_MODES
// (read at start; "blackhole" also on every proxy connection):
//   exit-now        exit 1 right after reading the configuration
//   die-after=N     exit 2 after N seconds (fractions allowed)
//   refuse-api      do not listen on the clash API address
//   blackhole       accept proxy connections and never answer them
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Totals over all proxy connections since the start, reported by serveApiClient. They are atomic
// because every connection adds to them from its own threads.
std::atomic<long long> downloaded { 0 };
std::atomic<long long> uploaded { 0 };

// A file that cannot be opened gives an empty text, which main refuses as invalid JSON and hasMode
// takes as no modes.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads the file again at each call, which is what lets a test switch "blackhole" while the core
// runs. The word matches a whole line or the part before "=": "die-after" is found in
// "die-after=2", not in "die-after2".
bool hasMode(const std::string& word)
{
    const char* file = std::getenv("TARN_FAKE_CORE_MODES");
    if (!file)
        return false;
    std::istringstream lines(readFile(file));
    for (std::string line; std::getline(lines, line);) {
        if (line == word || line.rfind(word + "=", 0) == 0)
            return true;
    }
    return false;
}

// Call it only after hasMode has found the word, because the environment variable is taken as set
// here. "die-after=0.5" gives 0.5; a line without "=" gives 0.
double modeValue(const std::string& word)
{
    std::istringstream lines(readFile(std::getenv("TARN_FAKE_CORE_MODES")));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(word + "=", 0) == 0)
            return std::atof(line.c_str() + word.size() + 1);
    }
    return 0;
}

int listenOn(const std::string& host, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    // Lets a core started again bind the same port while connections of the last run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    // A port that cannot be had ends the whole process with status 1, not just this listener.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 64) != 0) {
        std::cerr << "FATAL listen " << host << ":" << port << ": " << std::strerror(errno) << std::endl;
        std::exit(1);
    }
    return fd;
}

int connectTo(const std::string& host, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // No names are looked up: apart from "localhost", the host must be a dotted IPv4 address. Any
    // other host gives -1, which the proxy client sees as a 502.
    if (inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr) != 1
        || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE and end the
        // process. send may also take only part of the data, hence the loop.
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads up to the end of the request head; what follows it stays in `rest`.
bool readHead(int fd, std::string& head, std::string& rest)
{
    std::string buffer;
    char chunk[4096];
    while (buffer.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        // A peer that closes early, or sends more than 65536 bytes without ending its head, is
        // given up.
        if (n <= 0 || buffer.size() > 65536)
            return false;
        buffer.append(chunk, size_t(n));
    }
    // The 4 keeps the blank line in the head, so the head can be forwarded as it is and `rest`
    // starts with the first byte of the body.
    const size_t end = buffer.find("\r\n\r\n") + 4;
    head = buffer.substr(0, end);
    rest = buffer.substr(end);
    return true;
}

// Copies one direction until the sender closes or the receiver fails. A chunk is counted only
// after all of it has been sent on.
void pump(int from, int to, std::atomic<long long>& counter)
{
    char chunk[16384];
    for (;;) {
        const ssize_t n = recv(from, chunk, sizeof chunk, 0);
        if (n <= 0 || !sendAll(to, chunk, size_t(n)))
            break;
        counter += n;
    }
    // Closes only the sending half: the receiver learns that no more is coming, while the other
    // direction can still finish.
    shutdown(to, SHUT_WR);
}

// Runs on a thread of its own and owns the client socket, so each way out has to close it.
void serveProxyClient(int client)
{
    if (hasMode("blackhole")) {
        char sink[4096];
        // What arrives is read and dropped until the client hangs up, so it sees an open
        // connection that stays silent.
        while (recv(client, sink, sizeof sink, 0) > 0) { }
        close(client);
        return;
    }
    std::string head, rest;
    if (!readHead(client, head, rest)) {
        close(client);
        return;
    }
    std::istringstream line(head.substr(0, head.find("\r\n")));
    std::string method, target, version;
    line >> method >> target >> version;
    std::string host, path = "/";
    int port = 80;
    if (method == "CONNECT") {
        host = target.substr(0, target.rfind(':'));
        port = std::atoi(target.c_str() + target.rfind(':') + 1);
    } else if (target.rfind("http://", 0) == 0) {
        const std::string authority = target.substr(7, target.find('/', 7) - 7);
        path = target.find('/', 7) == std::string::npos ? "/" : target.substr(target.find('/', 7));
        host = authority.substr(0, authority.find(':'));
        if (authority.find(':') != std::string::npos)
            port = std::atoi(authority.c_str() + authority.find(':') + 1);
    }
    const int upstream = host.empty() ? -1 : connectTo(host, port);
    if (upstream < 0) {
        const std::string answer
            = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        sendAll(client, answer.data(), answer.size());
        close(client);
        return;
    }
    if (method == "CONNECT") {
        const std::string answer = "HTTP/1.1 200 Connection established\r\n\r\n";
        sendAll(client, answer.data(), answer.size());
    } else {
        // The server gets the path alone in place of the full URL; the header lines follow
        // unchanged from the first line break on.
        const std::string forwarded = method + " " + path + " " + version + head.substr(head.find("\r\n"));
        sendAll(upstream, forwarded.data(), forwarded.size());
        uploaded += static_cast<long long>(forwarded.size());
    }
    // Bytes that came in together with the head must go out before the pump starts, or they would
    // be lost to the server.
    if (!rest.empty()) {
        sendAll(upstream, rest.data(), rest.size());
        uploaded += static_cast<long long>(rest.size());
    }
    // Upload runs on a second thread and download on this one. Both must be over before the
    // sockets are closed, or a descriptor number could be reused by another connection while a
    // pump still holds it.
    std::thread up(pump, client, upstream, std::ref(uploaded));
    pump(upstream, client, downloaded);
    up.join();
    close(upstream);
    close(client);
}

// The control interface's secret from the configuration; empty: every request is answered.
std::string apiSecret;

// As the core does: with a secret, a request without "Authorization: Bearer <secret>" gets 401.
bool authorised(const std::string& head)
{
    return apiSecret.empty()
        || head.find("\r\nAuthorization: Bearer " + apiSecret + "\r\n") != std::string::npos;
}

void serveApiClient(int client)
{
    std::string head, rest;
    if (readHead(client, head, rest)) {
        std::string answer;
        if (!authorised(head)) {
            answer = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        } else if (head.rfind("GET /connections ", 0) == 0) {
            const nlohmann::ordered_json body { { "connections", nlohmann::json::array() },
                { "downloadTotal", downloaded.load() }, { "memory", 4202496 },
                { "uploadTotal", uploaded.load() } };
            const std::string text = body.dump() + "\n";
            answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
        } else {
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        sendAll(client, answer.data(), answer.size());
    }
    close(client);
}

// The serving function takes over the accepted socket and closes it. Detached threads keep a slow
// client from holding up the next one.
void acceptLoop(int server, void (*serve)(int))
{
    for (;;) {
        const int client = accept(server, nullptr, nullptr);
        if (client >= 0)
            std::thread(serve, client).detach();
    }
}

// main calls this only before the first listener starts, so no other thread is running at the
// exit.
[[noreturn]] void fail(const std::string& message)
{
    std::cerr << "FATAL[0000] " << message << std::endl;
    std::exit(1);
}

bool isHex(const std::string& text)
{
    // An empty text passes, so a missing short_id is accepted. The unsigned char matters: isxdigit
    // is undefined for negative values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// 32 bytes of URL-safe base64 without padding, as the core decodes a REALITY public key.
bool isRealityKey(const std::string& key)
{
    // Each character carries 6 bits, so 256 bits need 43 of them.
    return key.size() == 43 && std::all_of(key.begin(), key.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

// What the real core says when it refuses the configuration at start-up, or nothing.
std::string refusal(const nlohmann::json& config)
{
    static const std::set<std::string> fingerprints { "chrome", "firefox", "edge", "safari", "360", "qq",
        "ios", "android", "random", "randomized" };
    const char* keepSpecial = std::getenv("ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS");
    // The first outbound at fault decides the message. Without an "outbounds" entry the list is
    // empty and nothing is refused.
    const auto& outbounds = config.value("outbounds", nlohmann::json::array());
    for (std::size_t i = 0; i < outbounds.size(); ++i) {
        const auto& outbound = outbounds[i];
        const std::string type = outbound.value("type", "");
        if ((type == "block" || type == "dns") && !(keepSpecial && std::string(keepSpecial) == "true"))
            return "to continuing using this feature, set environment variable "
                   "ENABLE_DEPRECATED_SPECIAL_OUTBOUNDS=true";
        if (type != "vless")
            continue;
        const std::string where = "initialize outbound[" + std::to_string(i) + "]: ";
        const std::string flow = outbound.value("flow", "");
        if (!flow.empty() && flow != "xtls-rprx-vision")
            return where + "unsupported flow: " + flow;
        const auto tls = outbound.value("tls", nlohmann::json::object());
        // A missing fingerprint counts as "chrome"; the name is checked only when uTLS is enabled.
        const std::string fingerprint = tls.value("/utls/fingerprint"_json_pointer, std::string("chrome"));
        if (tls.value("/utls/enabled"_json_pointer, false) && !fingerprints.contains(fingerprint))
            return where + "unknown uTLS fingerprint: " + fingerprint;
        if (!tls.value("/reality/enabled"_json_pointer, false))
            continue;
        if (!isRealityKey(tls.value("/reality/public_key"_json_pointer, std::string())))
            return where + "invalid public_key";
        const std::string shortId = tls.value("/reality/short_id"_json_pointer, std::string());
        // Two digits make a byte: "ab" passes, "abc" has an odd length and is refused.
        if (shortId.size() % 2 != 0 || !isHex(shortId))
            return where + "decode short_id: encoding/hex: invalid byte";
        // 16 digits fill 8 bytes and pass; 18 would need a ninth, at index 8. This message carries
        // no outbound number.
        if (shortId.size() > 16)
            return "panic: runtime error: index out of range [8] with length 8";
    }
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::string(argv[1]) != "run" || std::string(argv[2]) != "-c")
        fail("usage: tarn-core run -c CONFIG");
    const auto config = nlohmann::json::parse(readFile(argv[3]), nullptr, false);
    if (config.is_discarded() || !config.is_object())
        fail("decode config at " + std::string(argv[3]) + ": invalid JSON");
    if (!config.contains("inbounds") || !config["inbounds"].is_array() || config["inbounds"].empty())
        fail("missing inbounds");
    if (const std::string message = refusal(config); !message.empty())
        fail(message);
    if (hasMode("exit-now"))
        fail("exit-now mode");

    std::cout << "INFO[0000] fake core started" << std::endl;
    for (const auto& inbound : config["inbounds"]) {
        if (inbound.value("type", "") == "mixed") {
            const int server
                = listenOn(inbound.value("listen", "127.0.0.1"), inbound.value("listen_port", 0));
            std::thread(acceptLoop, server, serveProxyClient).detach();
        }
    }
    const auto controller
        = config.value("/experimental/clash_api/external_controller"_json_pointer, std::string());
    apiSecret = config.value("/experimental/clash_api/secret"_json_pointer, std::string());
    if (!controller.empty() && !hasMode("refuse-api")) {
        const auto colon = controller.rfind(':');
        const int server = listenOn(controller.substr(0, colon), std::atoi(controller.c_str() + colon + 1));
        std::thread(acceptLoop, server, serveApiClient).detach();
    }
    if (hasMode("die-after")) {
        std::this_thread::sleep_for(std::chrono::duration<double>(modeValue("die-after")));
        std::cerr << "FATAL[0001] dying as told" << std::endl;
        std::_Exit(2);
    }
    for (;;)
        pause();
}
