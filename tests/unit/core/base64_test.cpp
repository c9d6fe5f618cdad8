#include "core/base64.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

TEST(Base64, DecodesTheFormsServicesWriteAndRejectsTheRest)
{
    struct Case {
        const char* input;
        std::optional<QByteArray> expected;
    };
    const Case cases[] = {
        { "SGVsbG8=", "Hello" },
        { "SGVsbG8", "Hello" }, // padding added
        { "SGVsbA", "Hell" },
        { "SGVsbA==", "Hell" },
        { "SGVsbG8%3D", "Hello" }, // escaped padding
        { "SGVsbA%3d%3D", "Hell" },
        { "SGVs%62G8=", "Hello" }, // an escaped alphabet character
        { "-_-_", QByteArray("\xfb\xff\xbf") }, // URL-safe alphabet
        { "+/+/", QByteArray("\xfb\xff\xbf") },
        { "", QByteArray() },
        { "SGVsbA=", std::nullopt }, // padding that does not close a group
        { "SGVsb", std::nullopt }, // a lone character in the last group
        { "SGVsbA===", std::nullopt },
        { "SG=VsbA==", std::nullopt }, // padding in the middle
        { "====", std::nullopt },
        { "SGVs\nbG8=", std::nullopt }, // line breaks are not base64
        { "SGVs bG8=", std::nullopt },
        { "SGVsbG8=\r\n", std::nullopt },
        { "SGVs*G8=", std::nullopt },
        { "SGVsbG8%25", std::nullopt }, // "%" is not in the alphabet
        { "SGVsbG8%2", std::nullopt }, // cut-off escape
        { "SGVsbG8%zz", std::nullopt },
        { "SGVsbG8%20", std::nullopt }, // an escaped character outside the alphabet
        { "0J/RgNC40LLQtdGC", QByteArray("Привет") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(base64::decodeLenient(QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST(Base64, RoundTripsEveryLengthInEveryForm)
{
    QByteArray data;
    for (int n = 0; n < 200; ++n) {
        const QList<QByteArray> forms = {
            data.toBase64(),
            data.toBase64(QByteArray::OmitTrailingEquals),
            data.toBase64(QByteArray::Base64UrlEncoding),
            data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
        };
        for (const QByteArray& form : forms)
            EXPECT_EQ(base64::decodeLenient(QString::fromLatin1(form)), data) << form.constData();
        data += char((n * 7919 + 13) % 256);
    }
}
