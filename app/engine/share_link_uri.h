#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The generic URI reading of a share link ("scheme://userinfo@host:port/path?query"), on its
// UTF-8 bytes, without the display name after "#". Made for speed: a subscription may carry
// tens of thousands of links.
struct ShareLinkUri {
    std::string userInfo; // percent-decoded
    std::string host; // lower case; an IPv6 literal without its brackets
    std::optional<int> port; // absent when the link names none
    // The query's parameters in order, names and values percent-decoded ("+" stays "+").
    std::vector<std::pair<std::string, std::string>> query;

    // Throws FormatError when the text is not a valid URI: a character a URI cannot hold, a
    // broken percent escape, a second "@", a bad IPv6 literal or a port beyond 65535.
    static ShareLinkUri parse(std::string_view link);
};
