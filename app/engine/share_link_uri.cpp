/*
 * Splits a link into user info, host, port and query parameters, and throws FormatError at the
 * first break of the syntax. ShareLinkUri::parse cuts the text into views from left to right.
 * Where a part may hold percent escapes, checkPart must run before decoded, which reads the two
 * digits after a percent sign without testing that they are there. The scheme and the path are
 * checked but not kept.
 */
#include "engine/share_link_uri.h"

#include "core/format_error.h"
#include "core/text.h"

#include <QString>

#include <algorithm>
#include <array>

namespace {

[[noreturn]] void notUri(const char* why)
{
    throw FormatError(QStringLiteral("not a URI: ") + QLatin1String(why));
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// How a URI holds each character: as it is, as a delimiter that some parts forbid, or not at
// all (besides percent escapes). Bytes of non-ASCII characters pass: links written by hand
// carry them unencoded.
enum class UriChar : unsigned char { Refused, Plain, Delimiter };

// Bytes not named below stay Refused, the zero value: controls, space, quotes, "#", brackets and
// also "%", which checkPart handles itself.
constexpr std::array<UriChar, 256> kUriChars = [] {
    std::array<UriChar, 256> kinds {};
    for (int c = 0x80; c < 0x100; ++c)
        kinds[std::size_t(c)] = UriChar::Plain;
    for (const char c : std::string_view("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                         "-._~" // unreserved
                                         "!$&'()*+,;=")) // sub-delims
        kinds[static_cast<unsigned char>(c)] = UriChar::Plain;
    for (const char c : std::string_view(":@/?"))
        kinds[static_cast<unsigned char>(c)] = UriChar::Delimiter;
    return kinds;
}();

// Checks the characters and escapes of a part; forbidden are delimiters that cannot stand in it.
// Tells whether the part holds an escape, so that decoding the usual part is a copy.
bool checkPart(std::string_view part, std::string_view forbidden = {})
{
    bool escaped = false;
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char c = part[i];
        // The cast keeps the index in 0 to 255; where char is signed, a byte from 0x80 up would
        // give a negative one.
        const UriChar kind = kUriChars[static_cast<unsigned char>(c)];
        if (kind == UriChar::Plain)
            continue;
        // Tested before Refused, because the table refuses "%" as well.
        if (c == '%') {
            // Both digits must lie inside the part: in "%4" i + 2 is 2 and the size is 2, so it is
            // refused; "%41" has size 3 and passes.
            if (i + 2 >= part.size() || text::hexDigitValue(part[i + 1]) < 0
                || text::hexDigitValue(part[i + 2]) < 0)
                notUri("broken percent escape");
            escaped = true;
            i += 2;
        } else if (kind == UriChar::Refused || forbidden.find(c) != std::string_view::npos) {
            notUri("character not allowed");
        }
    }
    return escaped;
}

// A checked part without its percent escapes.
std::string decoded(std::string_view part, bool escaped)
{
    if (!escaped)
        return std::string(part);
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '%') {
            // "%2F" gives 2 * 16 + 15 = 47, a slash. The result is not checked again, so decoded
            // text can hold delimiters, control characters or bytes that are not UTF-8.
            out.push_back(char(text::hexDigitValue(part[i + 1]) * 16 + text::hexDigitValue(part[i + 2])));
            i += 2;
        } else {
            out.push_back(part[i]);
        }
    }
    return out;
}

// Changes ASCII letters only; the bytes of other UTF-8 characters stay as they are.
std::string lowerCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return text;
}

bool isIpv6Literal(std::string_view text)
{
    if (text.find(':') == std::string_view::npos)
        return false;
    for (const char c : text) {
        if (!(text::hexDigitValue(c) >= 0 || c == ':' || c == '.'))
            return false;
    }
    return true;
}

// Empty digits mean no port, so "host:" reads like "host". A port of 0 is returned as 0 and left
// to the caller.
std::optional<int> portOf(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    int port = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            notUri("port is not a number");
        port = port * 10 + (c - '0');
        // Checked after each digit, so the number never passes 655359 and a long run of digits
        // cannot overflow the int.
        if (port > 65535)
            notUri("port out of range");
    }
    return port;
}

} // namespace

ShareLinkUri ShareLinkUri::parse(std::string_view link)
{
    std::size_t at = 0;
    while (at < link.size()
        && (isAlpha(link[at])
            || (at > 0 && (isDigit(link[at]) || link[at] == '+' || link[at] == '-' || link[at] == '.'))))
        ++at;
    // An empty link or one that starts with anything but a letter leaves at at 0; the size test
    // comes before link[at] is read.
    if (at == 0 || at >= link.size() || link[at] != ':')
        notUri("no scheme");
    const std::string_view rest = link.substr(at + 1);

    ShareLinkUri uri;
    std::string_view afterAuthority = rest;
    if (rest.starts_with("//")) {
        // By hand: find_first_of searches its set once per character.
        const auto slashOrQuestion
            = std::find_if(rest.begin() + 2, rest.end(), [](char c) { return c == '/' || c == '?'; });
        const std::size_t end = slashOrQuestion == rest.end() ? std::string_view::npos
                                                              : std::size_t(slashOrQuestion - rest.begin());
        // The end counts from the start of rest, so the two slashes come off the length: for
        // "//h:1/p" it is 5, the authority is the 3 characters "h:1", and "/p" remains.
        const std::string_view authority = rest.substr(2, end == std::string_view::npos ? end : end - 2);
        afterAuthority = end == std::string_view::npos ? std::string_view() : rest.substr(end);

        std::string_view hostPort = authority;
        if (const std::size_t atSign = authority.rfind('@'); atSign != std::string_view::npos) {
            const std::string_view userInfo = authority.substr(0, atSign);
            // The split is at the last "@", so an earlier one lands in the user info and is
            // refused there. A colon is allowed and stays in the text.
            uri.userInfo = decoded(userInfo, checkPart(userInfo, "@/?"));
            hostPort = authority.substr(atSign + 1);
        }
        // Brackets are handled first, since the search for the last colon would cut into the
        // address. "[::1]:443" has its bracket at 4, which gives host "::1" and tail ":443".
        if (hostPort.starts_with('[')) {
            const std::size_t close = hostPort.find(']');
            if (close == std::string_view::npos || !isIpv6Literal(hostPort.substr(1, close - 1)))
                notUri("bad IPv6 literal");
            uri.host = lowerCase(std::string(hostPort.substr(1, close - 1)));
            const std::string_view tail = hostPort.substr(close + 1);
            if (!tail.empty() && tail.front() != ':')
                notUri("text after the IPv6 literal");
            uri.port = portOf(tail.empty() ? tail : tail.substr(1));
        } else {
            // Without a colon the whole text is the host. With several, the earlier ones stay in
            // the host and are refused, as in an unbracketed "::1:443".
            const std::size_t colon = hostPort.rfind(':');
            const std::string_view host = hostPort.substr(0, colon);
            uri.host = lowerCase(decoded(host, checkPart(host, ":@/?")));
            if (colon != std::string_view::npos)
                uri.port = portOf(hostPort.substr(colon + 1));
        }
    }

    const std::size_t question = afterAuthority.find('?');
    checkPart(afterAuthority.substr(0, question), "?");
    if (question == std::string_view::npos)
        return uri;
    const std::string_view query = afterAuthority.substr(question + 1);
    // One check covers the whole query before it is split, as a valid escape cannot contain "&" or
    // "=".
    const bool escaped = checkPart(query);
    uri.query.reserve(std::size_t(std::count(query.begin(), query.end(), '&')) + 1);
    std::size_t begin = 0;
    // Splitting comes before decoding, so an escaped "%26" stays inside its value. The last round
    // sets begin to size + 1, which ends the loop, also for an empty query.
    while (begin <= query.size()) {
        std::size_t end = query.find('&', begin);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view piece = query.substr(begin, end - begin);
        const std::size_t equals = piece.find('=');
        // Empty pieces and those without a name, such as "=x", are skipped. "a" gives an empty
        // value and "a=b=c" gives "a" with "b=c".
        if (!piece.empty() && equals != 0) {
            if (equals == std::string_view::npos)
                uri.query.emplace_back(decoded(piece, escaped), std::string());
            else
                uri.query.emplace_back(
                    decoded(piece.substr(0, equals), escaped), decoded(piece.substr(equals + 1), escaped));
        }
        begin = end + 1;
    }
    return uri;
}
