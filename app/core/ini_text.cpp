/*
 * Converts the preferences text to a map of full keys and back. Reading takes a line at a time
 * through trimming, strict decoding and then either the section branch or the key and value
 * branch; the current section is the only thing carried between lines besides the result. Values
 * are unescaped first and have their "@" marks interpreted second, the reverse of writing, which
 * doubles the "@" before it escapes. Writing groups entries by the first part of their key, so
 * that part becomes the section header.
 */
#include "core/ini_text.h"

#include "core/text.h"

#include <QStringDecoder>

#include <optional>

namespace ini {

namespace {

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";
const QString kGeneral = QStringLiteral("General");

// '\r' counts as blank so that lines ending in CRLF lose it; '\n' is absent because read() has
// already cut the text there.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Only narrows the view, so the result points into the caller's bytes and is valid no longer than
// they are.
QByteArrayView trimmed(QByteArrayView line)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    return line;
}

// One malformed sequence rejects all of the bytes passed in, so a value is not stored with
// replacement characters in it.
std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    // A byte-order mark inside the file stays a character: dropped, it would leave a line that
    // held nothing else empty after decoding, and hide the damage.
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Keys: "\" stands for "/", and %XX or %UXXXX for characters outside the plain set.
QString readKey(const QString& raw)
{
    QString key;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'\\') {
            key += u'/';
            continue;
        }
        // "%U" announces four digits, a plain "%" two: "%20" gives a space and "%U20AC" gives
        // U+20AC.
        const bool wide = c == u'%' && i + 1 < raw.size() && raw[i + 1] == u'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype start = i + (wide ? 2 : 1);
        if (c == u'%' && start + digits <= raw.size()) {
            int value = 0;
            for (qsizetype d = 0; d < digits && value >= 0; ++d) {
                const int h = text::hexDigitValue(raw[start + d].unicode());
                value = h < 0 ? -1 : value * 16 + h;
            }
            // A "%" without enough valid digits is no error: it falls through and is kept as a
            // literal character, and the text after it is read normally.
            if (value >= 0) {
                key += QChar(char16_t(value));
                i = start + digits - 1;
                continue;
            }
        }
        key += c;
    }
    return key;
}

// Groups separated by single slashes, none at either end, as Qt's settings keep keys.
QString normalKey(const QString& key)
{
    // Skipping empty parts turns "/a//b/" into "a/b", and a key made of slashes alone into an
    // empty string, which read() rejects.
    return key.split(u'/', Qt::SkipEmptyParts).join(u'/');
}

QByteArray writeKey(const QString& key)
{
    QByteArray out;
    // Works on UTF-16 units, so a character beyond U+FFFF becomes two "%U" escapes, one per
    // surrogate, and readKey() joins them again by appending both units.
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
            || u == '.')
            out += char(u);
        else if (u == '/')
            out += '\\';
        else if (u < 0x100)
            out += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        else
            out += "%U" + QByteArray::number(u, 16).toUpper().rightJustified(4, '0');
    }
    return out;
}

// Reads up to maxDigits digits of the base from position i on; i ends on the last one read.
char16_t readEscapedNumber(QStringView raw, qsizetype& i, int base, int maxDigits)
{
    int value = 0;
    int read = 0;
    while (read < maxDigits && i + 1 < raw.size()) {
        const int digit = text::hexDigitValue(raw[i + 1].unicode());
        if (digit < 0 || digit >= base)
            break;
        value = value * base + digit;
        ++i;
        ++read;
    }
    // The limits the callers pass keep this within 16 bits: four hex digits reach 0xFFFF and three
    // octal digits reach 0777, which is 511.
    return char16_t(value);
}

// An incomplete value still carries the text read so far; read() stores it and only marks the
// content as damaged.
struct Value {
    QString text;
    bool complete = true;
};

Value readValue(QStringView raw)
{
    Value value;
    value.text.reserve(raw.size());
    bool quoted = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // Plain runs are copied whole: a stored subscription is megabytes of them.
        qsizetype plain = i;
        // Stops at ';' even inside quotes, because the run does not know the quote state; the
        // branches below decide whether it is text or starts a comment.
        while (plain < raw.size() && raw[plain] != u'"' && raw[plain] != u'\\' && raw[plain] != u';')
            ++plain;
        if (plain > i) {
            value.text += raw.sliced(i, plain - i);
            // The loop's own ++i then lands on the character that ended the run.
            i = plain - 1;
            continue;
        }
        const QChar c = raw[i];
        if (c == u'"') {
            quoted = !quoted;
        } else if (c == u';' && !quoted) {
            break;
        } else if (c != u'\\') {
            // Only a ';' inside quotes gets here, since the plain run above consumes other
            // ordinary characters.
            value.text += c;
        } else if (i + 1 == raw.size()) {
            value.complete = false; // a continuation line Qt's writer never makes
        } else {
            const QChar next = raw[++i];
            switch (next.unicode()) {
            case 'a':
                value.text += u'\a';
                break;
            case 'b':
                value.text += u'\b';
                break;
            case 'f':
                value.text += u'\f';
                break;
            case 'n':
                value.text += u'\n';
                break;
            case 'r':
                value.text += u'\r';
                break;
            case 't':
                value.text += u'\t';
                break;
            case 'v':
                value.text += u'\v';
                break;
            case 'x':
                value.text += QChar(readEscapedNumber(raw, i, 16, 4));
                break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
                // Steps back to the backslash because readEscapedNumber() starts at i + 1, and
                // here the digit just taken is already part of the number: "\101" gives 'A'.
                --i;
                value.text += QChar(readEscapedNumber(raw, i, 8, 3));
                break;
            default:
                value.text += next;
                break;
            }
        }
    }
    if (quoted)
        value.complete = false;
    return value;
}

// Qt's writer marks a value beginning with "@" by doubling it, wraps a text holding a NUL in
// "@String(...)" and writes "@Invalid()" for a value that holds nothing.
std::optional<QString> storedText(QString text)
{
    static const QString wrapped = QStringLiteral("@String(");
    if (text == u"@Invalid()")
        return std::nullopt;
    // Tested before the "@String(" form, so a literal "@String(x)", written as "@@String(x)",
    // comes back as that text and is not unwrapped.
    if (text.startsWith(u"@@"))
        text.remove(0, 1);
    else if (text.startsWith(wrapped) && text.endsWith(u')'))
        text = text.sliced(wrapped.size(), text.size() - wrapped.size() - 1);
    return text;
}

void writeValue(const QString& text, QByteArray& out)
{
    const QByteArray bytes = (text.startsWith(u'@') ? u'@' + text : text).toUtf8();
    QByteArray body;
    body.reserve(bytes.size() + bytes.size() / 8);
    // read() drops blanks around an unquoted value, so outer spaces survive only inside quotes.
    // Tabs need none, as they are written as "\t".
    bool needsQuotes = text.startsWith(u' ') || text.endsWith(u' ');
    bool escapeNextIfHex = false;
    for (const char c : bytes) {
        const bool hex = text::hexDigitValue(char16_t(uchar(c))) >= 0;
        // An unquoted ';' would end the value in readValue().
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        switch (c) {
        case '\0':
            body += "\\0";
            break;
        case '\a':
            body += "\\a";
            break;
        case '\b':
            body += "\\b";
            break;
        case '\f':
            body += "\\f";
            break;
        case '\n':
            body += "\\n";
            break;
        case '\r':
            body += "\\r";
            break;
        case '\t':
            body += "\\t";
            break;
        case '\v':
            body += "\\v";
            break;
        case '"':
            body += "\\\"";
            break;
        case '\\':
            body += "\\\\";
            break;
        default:
            // Example: byte 0x01 followed by 'b' is written "\x1\x62"; a bare 'b' would be read as
            // part of the number, giving 0x1B.
            if ((uchar(c) < 0x20) || (escapeNextIfHex && hex)) {
                body += "\\x" + QByteArray::number(uchar(c), 16);
                escapeNextIfHex = true;
                // Skips the reset below the switch, so a whole run of hex digits after a number
                // escape is escaped, up to the first other character.
                continue;
            }
            body += c; // UTF-8 sequences go out as they are
            break;
        }
        // A number escape reads every digit that follows; a digit written right after it
        // must be escaped too, and "\0" is such an escape.
        escapeNextIfHex = c == '\0';
    }
    if (needsQuotes)
        out += '"' + body + '"';
    else
        out += body;
}

} // namespace

// Never fails as a whole: lines that cannot be used set the damaged flag and are passed over. When
// a key occurs twice, the later line wins.
Content read(QByteArrayView file)
{
    Content content;
    if (file.startsWith(kByteOrderMark)) {
        file = file.sliced(kByteOrderMark.size());
        content.damaged = true;
    }
    QString section;
    while (!file.isEmpty()) {
        const qsizetype end = file.indexOf('\n');
        const QByteArrayView line = trimmed(end < 0 ? file : file.first(end));
        file = end < 0 ? QByteArrayView() : file.sliced(end + 1);
        if (line.isEmpty() || line.front() == ';')
            continue;
        // A NUL is valid UTF-8 and would pass the decoder, so it is checked for separately.
        const std::optional<QString> text = line.contains('\0') ? std::nullopt : strictUtf8(line);
        if (!text) {
            content.damaged = true;
            continue;
        }
        if (text->front() == u'[') {
            if (!text->endsWith(u']')) {
                content.damaged = true;
                continue;
            }
            // "[General]" holds the top-level keys; a group really named so is written escaped.
            const QString raw = text->mid(1, text->size() - 2);
            // The comparison uses the raw name, before unescaping; that is what keeps
            // "[%47eneral]" apart from "[General]", although both would decode to the same name.
            section = raw == kGeneral ? QString() : readKey(raw);
            continue;
        }
        const qsizetype equals = text->indexOf(u'=');
        const QString key = equals < 0 ? QString() : readKey(text->first(equals).trimmed());
        if (key.isEmpty()) {
            content.damaged = true;
            continue;
        }
        // An empty key has been ruled out above, so equals is a real position here. The view
        // points into text, which lives until the end of this pass.
        QStringView rest = QStringView(*text).sliced(equals + 1);
        while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t'))
            rest = rest.sliced(1);
        const Value value = readValue(rest);
        content.damaged = content.damaged || !value.complete;
        // With no section this starts as "/key", and normalKey() removes the leading slash. A key
        // of "b\c" in section "a" becomes "a/b/c".
        const QString fullKey = normalKey(section + u'/' + key);
        if (fullKey.isEmpty()) {
            content.damaged = true;
            continue;
        }
        // "@Invalid()" also removes a value that an earlier line gave the same key, so the last
        // line decides here too.
        if (const auto stored = storedText(value.text))
            content.entries.insert(fullKey, *stored);
        else
            content.entries.remove(fullKey);
    }
    return content;
}

QByteArray write(const Entries& entries)
{
    Entries topLevel;
    QMap<QString, Entries> sections;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // Only the first slash splits: "a/b/c" goes to section "a" as "b/c", which writeKey()
        // turns into "b\c". QMap keeps its keys sorted, so equal entries give identical bytes.
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            topLevel.insert(it.key(), it.value());
        else
            sections[it.key().first(slash)].insert(it.key().sliced(slash + 1), it.value());
    }
    QByteArray out;
    const auto writeSection = [&out](const QString& name, const Entries& section, bool topLevel) {
        if (!out.isEmpty())
            out += '\n';
        const QByteArray escaped = writeKey(name);
        // Escaping the 'G' (0x47) stops read() from taking a real group of this name for the
        // top-level section.
        out += '[' + (!topLevel && escaped == "General" ? "%47eneral" : escaped) + "]\n";
        for (auto it = section.begin(); it != section.end(); ++it) {
            out += writeKey(it.key()) + '=';
            writeValue(it.value(), out);
            out += '\n';
        }
    };
    if (!topLevel.isEmpty())
        writeSection(kGeneral, topLevel, true);
    for (auto it = sections.begin(); it != sections.end(); ++it)
        writeSection(it.key(), it.value(), false);
    return out;
}

} // namespace ini
