/*
 * Turns a share link into the JSON text of one outbound for the core. The link is cut at its
 * display name, parsed by ShareLinkUri, reduced to the known parameters, checked, and then written
 * straight into the caller's string. Between parsing and writing the values are mostly views into
 * the parsed link, which must therefore outlive them. The other two functions wrap
 * appendVlessOutbound to give a string or a parsed Json value.
 */
#include "engine/vless_outbound.h"

#include "core/format_error.h"
#include "engine/share_link_uri.h"

#include <algorithm>
#include <array>
#include <optional>

namespace coreconfig {

namespace {

// uTLS fingerprints the core knows; any other name stops it at start-up.
constexpr std::array<std::string_view, 10> kFingerprints {
    "chrome",
    "firefox",
    "edge",
    "safari",
    "360",
    "qq",
    "ios",
    "android",
    "random",
    "randomized",
};

[[noreturn]] void refuse()
{
    throw FormatError(kBadVlessKey);
}

// The parameters the link reading uses, viewing the query; everything else in a link is ignored.
struct Parameters {
    // Unset means the name was not in the query, while "sni=" is set and empty; the fallbacks in
    // appendVlessOutbound rely on this difference. The views end with the query they point into.
    std::optional<std::string_view> sni, peer, pbk, sid, fp, flow, security, alpn;

    explicit Parameters(const std::vector<std::pair<std::string, std::string>>& query)
    {
        // Pairs each name with the member that receives it, so a new parameter needs a member, a
        // row and a larger array size. Names match exactly, including case.
        static constexpr std::array<
            std::pair<std::string_view, std::optional<std::string_view> Parameters::*>, 8>
            names { {
                { "sni", &Parameters::sni },
                { "peer", &Parameters::peer },
                { "pbk", &Parameters::pbk },
                { "sid", &Parameters::sid },
                { "fp", &Parameters::fp },
                { "flow", &Parameters::flow },
                { "security", &Parameters::security },
                { "alpn", &Parameters::alpn },
            } };
        // A repeated name keeps its last value.
        for (const auto& [name, value] : query) {
            for (const auto& [known, member] : names) {
                if (name == known) {
                    this->*member = value;
                    break;
                }
            }
        }
    }
};

bool isUrlSafeBase64Of32Bytes(std::string_view key)
{
    // 32 bytes are 43 characters without padding.
    return key.size() == 43 && std::all_of(key.begin(), key.end(), [](char c) {
        // The URL-safe alphabet has "-" and "_" in place of "+" and "/". Each character carries 6
        // bits, so 43 hold 258, enough for the 256 bits of a key, where 42 would hold 252.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_';
    });
}

// Accepts whole bytes in hex, at most 8 of them. An empty id passes, so a link without "sid" is
// accepted.
bool isShortId(std::string_view id)
{
    return id.size() <= 16 && id.size() % 2 == 0 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

bool isKnownFingerprint(std::string_view fingerprint)
{
    return std::find(kFingerprints.begin(), kFingerprints.end(), fingerprint) != kFingerprints.end();
}

bool isKnownFlow(std::string_view flow)
{
    return flow.empty() || flow == "xtls-rprx-vision";
}

// Splits at commas, trims spaces and tabs, and drops empty pieces: "h2, http/1.1," gives "h2" and
// "http/1.1". The results view the argument, whose text must stay alive while they are used.
std::vector<std::string_view> alpnList(std::string_view value)
{
    std::vector<std::string_view> protocols;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        std::string_view piece = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
            piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
            piece.remove_suffix(1);
        if (!piece.empty())
            protocols.push_back(piece);
    }
    return protocols;
}

bool isAscii(std::string_view bytes)
{
    // Without an early exit the loop runs on whole vectors: nearly every value is ASCII.
    unsigned char any = 0;
    // The OR keeps every top bit seen, so the result is below 0x80 only if each byte was.
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

// Percent-decoded bytes that are not UTF-8 are written as the replacement character, as a
// JSON writer must.
std::string validUtf8(std::string_view bytes)
{
    if (isAscii(bytes))
        return std::string(bytes);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toStdString();
}

// The link up to its display name as UTF-8, without a detour through a byte array for the
// usual all-ASCII link.
std::string utf8BeforeName(const QString& link)
{
    // The cut comes before parsing because ShareLinkUri refuses "#".
    const qsizetype hash = link.indexOf(u'#');
    const QStringView uri = hash < 0 ? QStringView(link) : QStringView(link).left(hash);
    const bool ascii = std::all_of(uri.begin(), uri.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii)
        return uri.toString().toStdString();
    // Each ASCII code unit is one byte in UTF-8, so the sizes agree and transform fills the string
    // exactly.
    std::string bytes(std::size_t(uri.size()), '\0');
    std::transform(uri.begin(), uri.end(), bytes.begin(), [](QChar c) { return char(c.unicode()); });
    return bytes;
}

// JSON demands escapes only for these characters; the bytes of multi-byte UTF-8 characters are
// written unchanged.
constexpr std::array<bool, 256> kNeedsEscape = [] {
    std::array<bool, 256> escape {};
    for (int c = 0; c < 0x20; ++c)
        escape[std::size_t(c)] = true;
    escape['"'] = escape['\\'] = true;
    return escape;
}();

void appendEscaped(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    while (!text.empty()) {
        // Copies the run up to the next special character in one go. For a"b the run is "a", then
        // the quote is escaped, and the next round starts at "b".
        const auto plain = std::size_t(std::find_if(text.begin(), text.end(), [](char c) {
            return kNeedsEscape[static_cast<unsigned char>(c)];
        }) - text.begin());
        out.append(text.substr(0, plain));
        if (plain == text.size())
            break;
        const char c = text[plain];
        text.remove_prefix(plain + 1);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[(c >> 4) & 0xF];
            out += hex[c & 0xF];
        }
    }
    out += '"';
}

// A JSON string of the value; see validUtf8.
void appendString(std::string& out, std::string_view text)
{
    if (isAscii(text))
        appendEscaped(out, text);
    else
        appendEscaped(out, validUtf8(text));
}

// The key is raw JSON that brings its own comma, quotes and colon, and sometimes opens an object
// that the caller must close. Only the value is escaped, so keys have to be literals.
void appendMember(std::string& out, std::string_view key, std::string_view value)
{
    out += key;
    appendString(out, value);
}

} // namespace

void appendVlessOutbound(std::string& out, const QString& link, std::string_view tag, bool fragmentTls)
{
    ShareLinkUri uri = ShareLinkUri::parse(utf8BeforeName(link));
    // Values stay as decoded until they are written; a byte that is no UTF-8 fails every check
    // below as its replacement character would, and is replaced as it is written.
    const std::string_view id = uri.userInfo;
    const std::string_view host = uri.host;
    // A missing port and port 0 both become 443.
    const int port = uri.port.value_or(0) == 0 ? 443 : *uri.port;

    const Parameters parameters(uri.query);
    // The first name present wins, even with an empty value: "sni=" gives an empty server name,
    // not the host.
    const std::string_view serverName = parameters.sni.value_or(parameters.peer.value_or(host));
    const std::string_view publicKey = parameters.pbk.value_or(std::string_view());
    const std::string_view shortId = parameters.sid.value_or(std::string_view());
    // Here an empty value counts as missing, so "fp=" also gives "chrome"; fp is dereferenced only
    // when it is set.
    const std::string_view fingerprint
        = parameters.fp.value_or(std::string_view()).empty() ? std::string_view("chrome") : *parameters.fp;
    const std::string_view flow = parameters.flow.value_or(std::string_view());
    // A given "security" decides alone, so "security=tls" with a "pbk" is plain TLS. Without it, a
    // non-empty public key means reality.
    const bool reality = parameters.security ? *parameters.security == "reality" : !publicKey.empty();

    if (id.empty() || host.empty() || (reality && publicKey.empty()))
        refuse();
    // Values the core cannot use stop it at start-up with every other node: refuse them here,
    // so that a broken link costs only itself.
    if (!isKnownFingerprint(fingerprint) || !isKnownFlow(flow))
        refuse();
    if (reality && (!isUrlSafeBase64Of32Bytes(publicKey) || !isShortId(shortId)))
        refuse();

    // Every refusal lies above this line, so a link that throws FormatError leaves out as it was
    // and the caller can go on with the next one.
    out += R"({"type":"vless",)";
    appendMember(out, R"("tag":)", tag);
    appendMember(out, R"(,"server":)", host);
    out += R"(,"server_port":)";
    out += std::to_string(port);
    appendMember(out, R"(,"uuid":)", id);
    appendMember(out, R"(,"flow":)", flow);
    // The "tls" object opened here stays open for the members that follow; the "}}" at the end
    // closes it and then the outbound.
    out += R"(,"connect_timeout":"15s","tls":{"enabled":true)";
    appendMember(out, R"(,"server_name":)", serverName);
    appendMember(out, R"(,"utls":{"enabled":true,"fingerprint":)", fingerprint);
    out += '}';
    if (reality) {
        appendMember(out, R"(,"reality":{"enabled":true,"public_key":)", publicKey);
        appendMember(out, R"(,"short_id":)", shortId);
        out += '}';
    } else if (const std::string alpnValue = validUtf8(parameters.alpn.value_or(std::string_view()));
               !alpnList(alpnValue).empty()) {
        // These views point into alpnValue, which was declared in the condition and lives until
        // the end of this branch. A reality outbound gets no "alpn" at all.
        const auto alpn = alpnList(alpnValue);
        out += R"(,"alpn":[)";
        for (std::size_t i = 0; i < alpn.size(); ++i) {
            if (i > 0)
                out += ',';
            appendString(out, alpn[i]);
        }
        out += ']';
    }
    // Must come while "tls" is still open, since the member belongs to that object.
    if (fragmentTls)
        out += R"(,"fragment":true)";
    out += "}}";
}

std::string vlessOutboundText(const QString& link, std::string_view tag)
{
    std::string out;
    // This form and vlessOutbound below never ask for TLS fragmenting.
    appendVlessOutbound(out, link, tag, false);
    return out;
}

Json vlessOutbound(const QString& link, const QString& tag)
{
    return Json::parse(vlessOutboundText(link, tag.toStdString()));
}

} // namespace coreconfig
