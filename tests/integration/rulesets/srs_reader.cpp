/*
 * Decodes a binary rule-set file into rules in memory and answers host and address lookups against
 * them. read() chains the steps: payloadOf() checks the four-byte header and inflates the rest,
 * then parsePayload() walks the result with one Cursor. readRule(), readTrie() and readIpSet() all
 * advance that same Cursor, so fields must be read exactly in file order. Malformed input ends in
 * an exception, not in a partly filled RuleSet. matchesHost() consults the domain tries of the
 * rules, and matchesIp() their IP ranges.
 */
#include "srs_reader.h"

#include <arpa/inet.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace srsread {

namespace {

// Holds a reference, so the bytes must outlive it. The position never passes the end: byte() and
// take() check before they advance, and the subtractions of it from data.size() rely on that.
struct Cursor {
    const Bytes& data;
    std::size_t at = 0;

    std::uint8_t byte()
    {
        if (at >= data.size())
            throw std::runtime_error("unexpected end of data");
        return data[at++];
    }
    // Seven value bits per byte, lowest group first; a set high bit means another byte follows.
    // 0xAC 0x02 gives 0x2C + (2 << 7) = 300. Ten bytes is the limit, and a tenth that still asks
    // for more is refused.
    std::uint64_t uvarint()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            value |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return value;
        }
        throw std::runtime_error("uvarint too long");
    }
    std::uint64_t bigEndian64()
    {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | byte();
        return value;
    }
    Bytes take(std::size_t n)
    {
        // Compared with the bytes left, because at + n could wrap around for a huge length read
        // from the data.
        if (n > data.size() - at)
            throw std::runtime_error("length beyond the data");
        Bytes out(data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
        at += n;
        return out;
    }
    std::string string()
    {
        const Bytes bytes = take(uvarint());
        return { bytes.begin(), bytes.end() };
    }
    std::vector<std::uint64_t> words()
    {
        // A count the remaining bytes cannot hold is refused before anything is allocated.
        const std::uint64_t count = uvarint();
        if (count > (data.size() - at) / 8)
            throw std::runtime_error("length beyond the data");
        std::vector<std::uint64_t> out(count);
        for (auto& word : out)
            word = bigEndian64();
        return out;
    }
};

// Bits count from the lowest bit of each word: index 70 is bit 6 of word 1. An index past the last
// word reads as 0.
bool bit(const std::vector<std::uint64_t>& words, std::size_t i)
{
    return i / 64 < words.size() && (words[i / 64] >> (i % 64)) & 1;
}

DomainTrie readTrie(Cursor& in)
{
    if (in.byte() != 0)
        throw std::runtime_error("domain matcher: reserved byte not zero");
    DomainTrie trie;
    trie.leaves = in.words();
    trie.labelBitmap = in.words();
    trie.labels = in.string();
    return trie;
}

// Addresses stay in network byte order, so comparing two vectors of equal length orders them
// numerically. The accepted result holds IPv4 before IPv6, ascending within each family and with a
// gap between neighbours.
std::vector<IpRange> readIpSet(Cursor& in)
{
    if (in.byte() != 1)
        throw std::runtime_error("ip set: unknown version");
    const std::uint64_t count = in.bigEndian64();
    if (count == 0)
        throw std::runtime_error("ip set: empty");
    std::vector<IpRange> ranges;
    for (std::uint64_t i = 0; i < count; ++i) {
        IpRange range;
        range.start = in.take(in.uvarint());
        range.end = in.take(in.uvarint());
        // The lengths are tested first because the byte-wise comparison is numeric only between
        // addresses of the same size.
        if ((range.start.size() != 4 && range.start.size() != 16) || range.end.size() != range.start.size()
            || range.end < range.start)
            throw std::runtime_error("ip set: malformed range");
        if (!ranges.empty()) {
            const IpRange& last = ranges.back();
            if (last.start.size() > range.start.size())
                throw std::runtime_error("ip set: IPv6 before IPv4");
            if (last.start.size() == range.start.size()) {
                // the next range must start at least two addresses after the last one ends
                Bytes next = last.end;
                bool carry = true;
                for (std::size_t b = next.size(); carry && b-- > 0;)
                    carry = ++next[b] == 0;
                if (carry || range.start <= next)
                    throw std::runtime_error("ip set: ranges overlap, touch or are unsorted");
            }
        }
        ranges.push_back(std::move(range));
    }
    return ranges;
}

Rule readRule(Cursor& in)
{
    if (in.byte() != 0)
        throw std::runtime_error("only plain rules are expected");
    Rule rule;
    // Items run until the 0xFF terminator, and the invert byte comes after it. A missing
    // terminator surfaces as byte() running out of data. A repeated trie or IP set replaces the
    // earlier one, while repeated keyword items add up.
    for (std::uint8_t code = in.byte(); code != 0xFF; code = in.byte()) {
        switch (code) {
        case 2:
            rule.domains = readTrie(in);
            break;
        case 3:
            for (std::uint64_t n = in.uvarint(); n > 0; --n)
                rule.keywords.push_back(in.string());
            break;
        case 6:
            rule.ipRanges = readIpSet(in);
            break;
        default:
            throw std::runtime_error("unexpected item code " + std::to_string(code));
        }
    }
    const std::uint8_t invert = in.byte();
    if (invert > 1)
        throw std::runtime_error("bad invert byte");
    rule.inverted = invert == 1;
    return rule;
}

// Works byte by byte; the lambda takes unsigned char because std::tolower is undefined for
// negative values other than EOF.
std::string lower(std::string text)
{
    std::transform(
        text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

// Walks the host from its last character to its first, so the trie holds names reversed. A '\r'
// edge accepts whatever is left, and a '\n' edge accepts the end of the host or a dot boundary.
// The path "moc.elpmaxe\n" therefore matches example.com and a.example.com, but not myexample.com.
bool DomainTrie::matches(const std::string& hostText) const
{
    // Children of every node, from the breadth-first bitmap: each 0 bit is an edge to the
    // next node in order, each 1 bit closes the current node.
    std::vector<std::map<char, std::size_t>> children(labels.size() + 1);
    // Edge number k leads to node k + 1. With labels "abc" and bits 0,0,1,0,1,1,1 the root gets a
    // to node 1 and b to node 2, and node 1 gets c to node 3.
    std::size_t node = 0, label = 0;
    // Stops once the last node is closed: the bitmap is padded to whole words, and zero bits in
    // the padding would otherwise count as edges without labels.
    for (std::size_t i = 0; node < children.size() && i < labelBitmap.size() * 64; ++i) {
        if (bit(labelBitmap, i)) {
            ++node;
        } else {
            if (label >= labels.size())
                throw std::runtime_error("domain matcher: more edges than labels");
            children[node][labels[label]] = label + 1;
            ++label;
        }
    }
    const auto child = [&](std::size_t at, char c) -> std::optional<std::size_t> {
        const auto it = children[at].find(c);
        return it == children[at].end() ? std::nullopt : std::optional(it->second);
    };
    const std::string host = lower(hostText);
    node = 0;
    for (std::size_t i = host.size(); i-- > 0;) {
        // Tested before the next character is followed, so the unread part of the host may be
        // anything.
        if (child(node, '\r'))
            return true;
        if (host[i] == '.') {
            const auto boundary = child(node, '\n');
            if (boundary && bit(leaves, *boundary))
                return true;
        }
        const auto next = child(node, host[i]);
        if (!next)
            return false;
        node = *next;
    }
    // The host is used up here, so the name matches if it ends on a leaf or if either marker edge
    // leaves the final node.
    return bit(leaves, node) || child(node, '\r') || child(node, '\n');
}

bool RuleSet::matchesHost(const std::string& host) const
{
    return std::any_of(rules.begin(), rules.end(),
        [&](const Rule& rule) { return rule.domains && rule.domains->matches(host); });
}

// Text that is neither an IPv4 nor an IPv6 address throws instead of counting as no match.
bool RuleSet::matchesIp(const std::string& address) const
{
    // Sixteen bytes fit either family; shrinking to four for IPv4 lets the length tell the
    // families apart in the loop below.
    Bytes bytes(16);
    if (inet_pton(AF_INET, address.c_str(), bytes.data()) == 1)
        bytes.resize(4);
    else if (inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1)
        throw std::runtime_error("not an address: " + address);
    for (const Rule& rule : rules) {
        for (const IpRange& range : rule.ipRanges) {
            if (range.start.size() == bytes.size() && range.start <= bytes && bytes <= range.end)
                return true;
        }
    }
    return false;
}

Bytes inflate(const Bytes& zlibStream)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("inflateInit");
    Bytes out;
    std::array<std::uint8_t, 65536> buffer;
    stream.next_in = const_cast<Bytef*>(zlibStream.data());
    stream.avail_in = uInt(zlibStream.size());
    int status = Z_OK;
    // Each pass appends what was written to the buffer. Input that ends early makes zlib report a
    // status other than Z_OK once it can make no progress, which ends the loop.
    while (status == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = uInt(buffer.size());
        // The leading :: selects zlib's function, not the function of the same name being defined
        // here.
        status = ::inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), stream.next_out);
    }
    const bool trailing = stream.avail_in != 0;
    // Released before the check below, so the throw does not leak the zlib state.
    inflateEnd(&stream);
    if (status != Z_STREAM_END || trailing)
        throw std::runtime_error("not exactly one zlib stream");
    return out;
}

Bytes payloadOf(const Bytes& file)
{
    if (file.size() < 4 || file[0] != 'S' || file[1] != 'R' || file[2] != 'S')
        throw std::runtime_error("not a rule-set file");
    if (file[3] < 1 || file[3] > 3)
        throw std::runtime_error("a 1.12 core reads versions 1 to 3 only");
    return inflate(Bytes(file.begin() + 4, file.end()));
}

// The version is only recorded; the payload is parsed the same way for each value.
RuleSet parsePayload(const Bytes& payload, int version)
{
    Cursor in { payload };
    RuleSet set;
    set.version = version;
    for (std::uint64_t n = in.uvarint(); n > 0; --n)
        set.rules.push_back(readRule(in));
    if (in.at != payload.size())
        throw std::runtime_error("bytes after the last rule");
    return set;
}

RuleSet read(const Bytes& file)
{
    // The two arguments may be evaluated in either order, so the version byte can be read before
    // payloadOf() has tested the length; at() keeps that access checked.
    return parsePayload(payloadOf(file), file.at(3));
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

} // namespace srsread
