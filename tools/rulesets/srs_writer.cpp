/*
 * Checks a JSON rule set and serialises it into a byte vector. The file function calls payload,
 * which validates the source and hands each rule to putRule; that writes domains as a trie,
 * keywords as plain strings and addresses as merged ranges. The helpers append to one shared
 * output buffer, so the order of the calls is the layout of the format. Bad input throws
 * SourceError, and the half-filled buffer is dropped with the stack frame that owns it.
 */
#include "srs_writer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <algorithm>
#include <array>
#include <deque>
#include <set>

namespace srs {

namespace {

using Json = nlohmann::json;

// Tag byte written ahead of each item's data. Exact domains and suffixes share kDomain because
// both end up in one trie.
enum ItemCode : std::uint8_t { kDomain = 2, kDomainKeyword = 3, kIpCidr = 6 };

void putUvarint(Bytes& out, std::uint64_t value)
{
    // Seven bits go out per byte, lowest first, and the high bit says that more follow. 300
    // becomes AC 02: the low seven bits are 2C, plus 80, and 300 >> 7 leaves 2.
    while (value >= 0x80) {
        out.push_back(std::uint8_t(value) | 0x80);
        value >>= 7;
    }
    out.push_back(std::uint8_t(value));
}

void putBigEndian64(Bytes& out, std::uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void putString(Bytes& out, const std::string& text)
{
    putUvarint(out, text.size());
    out.insert(out.end(), text.begin(), text.end());
}

// A missing key and an empty list both give an empty vector, which putRule takes as "item not
// present".
std::vector<std::string> strings(const Json& rule, const char* key)
{
    std::vector<std::string> out;
    const auto it = rule.find(key);
    if (it == rule.end())
        return out;
    // The source format allows a single string in place of a list.
    const Json list = it->is_string() ? Json::array({ *it }) : *it;
    if (!list.is_array())
        throw SourceError(std::string(key) + " is neither a string nor a list");
    for (const Json& item : list) {
        // matcherKeys calls front() on each suffix, so an empty entry must not get past this
        // point.
        if (!item.is_string() || item.get_ref<const std::string&>().empty())
            throw SourceError(std::string(key) + " holds an empty or non-string entry");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::string lowerCase(const std::string& text)
{
    // Goes through QString so that letters outside ASCII are lowered too, not only A to Z.
    return QString::fromUtf8(text.data(), qsizetype(text.size())).toLower().toStdString();
}

// Reverses the order of the code points; each UTF-8 sequence stays intact.
std::string reversedCodePoints(const std::string& text)
{
    std::string out(text.size(), '\0');
    std::size_t end = text.size();
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        // Bytes of the form 10xxxxxx continue a sequence and move with its first byte. "aя" (61 D1
        // 8F) becomes D1 8F 61; reversing single bytes would break the letter.
        while (i + length < text.size() && (std::uint8_t(text[i + length]) & 0xC0) == 0x80)
            ++length;
        end -= length;
        std::copy_n(text.begin() + std::ptrdiff_t(i), length, out.begin() + std::ptrdiff_t(end));
        i += length;
    }
    return out;
}

// A suffix with a leading dot matches below it only ("\r"); one without also matches itself
// and is only ever met at a label boundary ("\n").
std::vector<std::string> matcherKeys(
    const std::vector<std::string>& domains, const std::vector<std::string>& suffixes)
{
    // The set both sorts the keys and drops duplicates, and putDomainMatcher relies on both.
    std::set<std::string> keys;
    for (const std::string& suffix : suffixes) {
        const std::string s = lowerCase(suffix);
        // The marker goes in front and so ends up last after the reversal: ".ru" gives "ur.\r" and
        // "ru" gives "ur\n". An exact domain carries no marker.
        keys.insert(reversedCodePoints((s.front() == '.' ? "\r" : "\n") + s));
    }
    for (const std::string& domain : domains)
        keys.insert(reversedCodePoints(lowerCase(domain)));
    return { keys.begin(), keys.end() };
}

// Growing bit array. Bit 0 is the lowest bit of the first 64-bit word, though each word is written
// with its highest byte first.
class BitWords {
public:
    void append(bool bit) { set(m_size++, bit); }
    void set(std::size_t index, bool bit)
    {
        // Grows for a zero bit as well, so appended zeros at the end still take up their word.
        if (index / 64 >= m_words.size())
            m_words.resize(index / 64 + 1, 0);
        if (bit)
            m_words[index / 64] |= std::uint64_t(1) << (index % 64);
        m_size = std::max(m_size, index + 1);
    }
    void write(Bytes& out, bool trimToHighestSetBit) const
    {
        std::size_t count = m_words.size();
        if (trimToHighestSetBit) {
            while (count > 0 && m_words[count - 1] == 0)
                --count;
        }
        putUvarint(out, count);
        for (std::size_t i = 0; i < count; ++i)
            putBigEndian64(out, m_words[i]);
    }

private:
    std::vector<std::uint64_t> m_words;
    std::size_t m_size = 0;
};

// A succinct trie of the sorted keys, laid out breadth first.
void putDomainMatcher(Bytes& out, const std::vector<std::string>& keys)
{
    // Keys from start up to, not including, end share their first column characters; each range
    // stands for one trie node and is never empty.
    struct Range {
        std::size_t start, end, column;
    };
    BitWords leaves, labelBitmap;
    std::string labels;
    std::deque<Range> queue { { 0, keys.size(), 0 } };
    // Nodes are numbered in the order they leave the queue, which is also the order their labels
    // were written. For the keys "a" and "ab" the labels are "ab", the leaves are nodes 1 and 2,
    // and the label bitmap is 0 1 0 1 1.
    for (std::size_t node = 0; !queue.empty(); ++node) {
        Range range = queue.front();
        queue.pop_front();
        // Among sorted keys with a common prefix the shortest comes first, and keys are unique, so
        // only the first one can end here. Skipping it keeps the loop below from reading past its
        // end.
        if (range.column == keys[range.start].size()) {
            leaves.set(node, true);
            ++range.start;
        }
        for (std::size_t from = range.start; from < range.end;) {
            const char label = keys[from][range.column];
            std::size_t to = from;
            while (to < range.end && keys[to][range.column] == label)
                ++to;
            queue.push_back({ from, to, range.column + 1 });
            labels.push_back(label);
            labelBitmap.append(false);
            from = to;
        }
        // A zero stands for each child and this one closes the node, so a node without children
        // adds just a one.
        labelBitmap.append(true);
    }
    out.push_back(0); // reserved
    leaves.write(out, true);
    labelBitmap.write(out, false);
    putString(out, labels);
}

// Both ends are inclusive. The twelve bytes IPv4 leaves unused stay zero, so whole arrays can be
// compared.
struct AddressRange {
    bool v6;
    std::array<std::uint8_t, 16> start, end; // IPv4 in the first four bytes
    auto key() const { return std::tie(v6, start); }
};

AddressRange parseCidr(const std::string& text)
{
    const QString cidr = QString::fromStdString(text);
    QPair<QHostAddress, int> subnet
        = cidr.contains(u'/') ? QHostAddress::parseSubnet(cidr) : qMakePair(QHostAddress(cidr), -1);
    const QHostAddress& address = subnet.first;
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (address.isNull() || !(v6 || address.protocol() == QAbstractSocket::IPv4Protocol))
        throw SourceError("not an IP prefix: " + text);
    const int width = v6 ? 128 : 32;
    // A bare address has no prefix length (-1) and becomes a range of one address.
    const int prefix = subnet.second < 0 ? width : subnet.second;
    AddressRange range { v6, {}, {} };
    if (v6) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::copy_n(bytes.c, 16, range.start.begin());
    } else {
        const quint32 value = address.toIPv4Address();
        for (int i = 0; i < 4; ++i)
            range.start[std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    }
    range.end = range.start;
    for (int bit = prefix; bit < width; ++bit) {
        const auto mask = std::uint8_t(0x80 >> (bit % 8));
        range.start[std::size_t(bit / 8)] &= std::uint8_t(~mask);
        range.end[std::size_t(bit / 8)] |= mask;
    }
    return range;
}

// The address right after the given one, or nothing at the end of the family's space.
bool increment(std::array<std::uint8_t, 16>& address, std::size_t length)
{
    for (std::size_t i = length; i-- > 0;) {
        if (++address[i] != 0)
            return true;
    }
    return false;
}

// Sorted, merged ranges (no overlaps, no neighbours), IPv4 first: the reader depends on it.
void putIpSet(Bytes& out, const std::vector<std::string>& cidrs)
{
    std::vector<AddressRange> ranges;
    for (const std::string& cidr : cidrs)
        ranges.push_back(parseCidr(cidr));
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.key() < b.key(); });
    std::vector<AddressRange> merged;
    for (const AddressRange& range : ranges) {
        if (!merged.empty() && merged.back().v6 == range.v6) {
            auto next = merged.back().end;
            const bool hasNext = increment(next, range.v6 ? 16 : 4);
            if (!hasNext || range.start <= next) {
                merged.back().end = std::max(merged.back().end, range.end);
                continue;
            }
        }
        merged.push_back(range);
    }
    out.push_back(1); // set version
    putBigEndian64(out, merged.size());
    for (const AddressRange& range : merged) {
        const std::size_t length = range.v6 ? 16 : 4;
        putUvarint(out, length);
        out.insert(out.end(), range.start.begin(), range.start.begin() + std::ptrdiff_t(length));
        putUvarint(out, length);
        out.insert(out.end(), range.end.begin(), range.end.begin() + std::ptrdiff_t(length));
    }
}

void putRule(Bytes& out, const Json& rule)
{
    static const std::set<std::string> known { "domain", "domain_suffix", "domain_keyword", "ip_cidr" };
    if (!rule.is_object())
        throw SourceError("a rule is not an object");
    // Lookups by name would simply pass over an unknown key, so the names are checked first.
    for (const auto& [key, value] : rule.items()) {
        if (!known.contains(key))
            throw SourceError("unsupported rule item: " + key);
    }
    const auto domains = strings(rule, "domain");
    const auto suffixes = strings(rule, "domain_suffix");
    const auto keywords = strings(rule, "domain_keyword");
    const auto cidrs = strings(rule, "ip_cidr");
    if (domains.empty() && suffixes.empty() && keywords.empty() && cidrs.empty())
        throw SourceError("a rule without items");

    out.push_back(0); // plain rule
    if (!domains.empty() || !suffixes.empty()) {
        out.push_back(kDomain);
        putDomainMatcher(out, matcherKeys(domains, suffixes));
    }
    if (!keywords.empty()) {
        out.push_back(kDomainKeyword);
        putUvarint(out, keywords.size());
        for (const std::string& keyword : keywords)
            putString(out, keyword);
    }
    if (!cidrs.empty()) {
        out.push_back(kIpCidr);
        putIpSet(out, cidrs);
    }
    out.push_back(0xFF); // end of items
    out.push_back(0); // not inverted
}

int versionOf(const Json& source)
{
    const auto version = source.find("version");
    // The range is tested on the JSON number itself, so the later conversion to int and to a
    // single byte loses nothing.
    if (version == source.end() || !version->is_number_integer() || *version < 2 || *version > 3)
        throw SourceError("version must be 2 or 3");
    return version->get<int>();
}

} // namespace

Bytes payload(const Json& source)
{
    if (!source.is_object())
        throw SourceError("the source is not an object");
    versionOf(source);
    const auto rules = source.find("rules");
    if (rules == source.end() || !rules->is_array())
        throw SourceError("rules must be a list");
    Bytes out;
    putUvarint(out, rules->size());
    for (const Json& rule : *rules)
        putRule(out, rule);
    return out;
}

Bytes file(const Json& source)
{
    const Bytes data = payload(source);
    Bytes out { 'S', 'R', 'S', std::uint8_t(versionOf(source)) };
    // qCompress writes a four-byte length, then one zlib stream.
    const QByteArray compressed = qCompress(data.data(), qsizetype(data.size()), 9);
    // Skips that length, since the file holds only the zlib stream after its four header bytes.
    out.insert(out.end(), compressed.begin() + 4, compressed.end());
    return out;
}

} // namespace srs
