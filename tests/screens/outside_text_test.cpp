#include "local_http_server.h"
#include "screen_probe.h"
#include "ui/outside_text.h"
#include "ui/typography.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

// Values of QML's Text.textFormat.
constexpr int kPlainText = 0;
// Used only for the control item of the last test, which has to render markup for its result to
// mean anything.
constexpr int kStyledText = 4;

// The nearest named part of the screen around an item, for failure messages.
std::string placeOf(QObject* object)
{
    // Starts with the object itself and climbs the visual parents. An object that is not an item
    // skips the loop and gets the fallback text.
    for (auto* item = qobject_cast<QQuickItem*>(object); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName().toStdString();
    }
    return "an unnamed part";
}

struct OutsideText {
    const char* what;
    QString text;
};

class OutsideTextTest : public ScreenFixture {
protected:
    // Names and announcements as a subscription server could send them.
    QList<OutsideText> samples() const
    {
        // The image tag points at the test's own server, so a fetch would show up in its request
        // list. The long name has to stay last, as the first test checks its length through
        // names.last().
        return {
            { "markup", QStringLiteral("<b>NL</b> Амстердам") },
            { "an image on a server",
                QStringLiteral("<img src=\"%1\"> Франкфурт").arg(server.url("/p.png")) },
            { "an entity", QStringLiteral("&lt;x&gt; Хельсинки") },
            { "right-to-left", QStringLiteral("שרת ראשי — خادم") },
            { "emoji", QStringLiteral("🇳🇱🚀 Быстрый") },
            { "a long name", QStringLiteral("Сервер ") + QString(193, QLatin1Char('x')) },
        };
    }

    // Every text item that holds the sample as the screen shows outside names: without its
    // direction isolates and cut to the displayed length, words kept together by no-break
    // spaces or not. None would mean the test looks at nothing.
    QList<QObject*> showing(const QString& sample)
    {
        QString shownPart = outsidetext::name(sample);
        shownPart.remove(QChar(0x2068)).remove(QChar(0x2069)).replace(QChar(0x00A0), QLatin1Char(' '));
        if (shownPart.endsWith(QStringLiteral("…")))
            shownPart.chop(1);
        // The picker sets a leading flag beside the rest of the name.
        const QString besideFlag = typography::splitFlag(shownPart).rest;
        QList<QObject*> result;
        for (QObject* text : texts()) {
            const QString drawn = text->property("text").toString().replace(QChar(0x00A0), QLatin1Char(' '));
            if (drawn.contains(besideFlag) && shown(text))
                result.append(text);
        }
        return result;
    }

    // Each test gets a new fixture and with it a new server, so the request list starts empty.
    LocalHttpServer server;
};

TEST_F(OutsideTextTest, NamesAnnouncementsAndToastsAreShownAsTheyAre)
{
    ASSERT_TRUE(server.isListening());
    QStringList names;
    for (const auto& sample : samples())
        names.append(sample.text);
    // The prefix has 7 characters including the space, and 193 more make 200.
    ASSERT_EQ(names.last().size(), 200);

    TarnSubscription sub = screens().subscription(24 * 9);
    sub.servers.clear();
    // All entries share one address and differ only in name, which is also what setSelected goes
    // by.
    for (const QString& name : names)
        sub.servers.append({ QStringLiteral("vless://u@h:443#x"), name });
    screens().subscriptions().setSubscription(sub);

    for (const auto& sample : samples()) {
        SCOPED_TRACE(sample.what);
        // The same text at once as the chosen server's name, as the announcement and as a
        // toast; and as an entry of the open picker.
        sub.announce = sample.text;
        screens().subscriptions().setSubscription(sub);
        screens().subscriptions().setSelected(sample.text);
        screens().ui().toaster().show(sample.text);
        screens().ui().controller().pickServer();
        // The sheet needs events to be built, so the count is polled. Fewer than four means that
        // one of the places would go unexamined.
        ASSERT_TRUE(settleUntil([&] { return showing(sample.text).size() >= 4; }))
            << "card, note, toast and picker entry: " << showing(sample.text).size();
        for (QObject* text : showing(sample.text)) {
            EXPECT_EQ(text->property("textFormat").toInt(), kPlainText)
                << placeOf(text) << " shows it as markup";
        }
        screens().ui().sheets().dismiss();
        screens().clock().advance(std::chrono::hours(1));
    }
    EXPECT_EQ(m_messages.take(), QStringList());
}

// A leading flag stands at the start of its name's first line, on the card and in the picker,
// however long the name: never alone on a line above it.
TEST_F(OutsideTextTest, AFlagStandsBesideTheFirstLineOfItsName)
{
    const QString longName = QStringLiteral("🇳🇱 ") + QString(120, QLatin1Char('W'));
    TarnSubscription sub = screens().subscription(24 * 9);
    sub.servers = { { QStringLiteral("vless://u@h:443#x"), longName } };
    screens().subscriptions().setSubscription(sub);
    screens().subscriptions().setSelected(longName);
    screens().ui().controller().pickServer();
    const auto flags = [&] {
        QList<QQuickItem*> shownFlags;
        for (QObject* flag : named(QStringLiteral("nameFlag"))) {
            if (shown(flag))
                shownFlags.append(qobject_cast<QQuickItem*>(flag));
        }
        return shownFlags;
    };
    ASSERT_TRUE(settleUntil([&] { return flags().size() == 2; })) << "the card's flag and the entry's";
    // Where the flag stands against its name: beside it, and level with its first line.
    const auto placing = [](QQuickItem* flag) {
        const auto siblings = flag->parentItem()->childItems();
        const auto name = std::find_if(siblings.begin(), siblings.end(),
            [](QQuickItem* item) { return item->objectName() == QLatin1String("flaggedName"); });
        if (name == siblings.end())
            return std::string("no name beside it");
        if ((*name)->property("text").toString().contains(QStringLiteral("🇳🇱")))
            return std::string("the flag is in the name too");
        const QRectF flagBox = flag->mapRectToScene(QRectF(0, 0, flag->width(), flag->height()));
        const QRectF nameBox = (*name)->mapRectToScene(QRectF(0, 0, (*name)->width(), (*name)->height()));
        const qreal firstLine = nameBox.height() / std::max(1, (*name)->property("lineCount").toInt());
        if (flagBox.right() > nameBox.left())
            return "not beside the name: its right edge at " + std::to_string(flagBox.right())
                + ", the name from " + std::to_string(nameBox.left());
        if (flagBox.center().y() < nameBox.top() || flagBox.center().y() > nameBox.top() + firstLine)
            return "not level with the first line: its middle at " + std::to_string(flagBox.center().y())
                + ", the line from " + std::to_string(nameBox.top()) + " to "
                + std::to_string(nameBox.top() + firstLine);
        return std::string();
    };
    // The sheet rises and lays out its entries meanwhile.
    settleUntil([&] {
        const auto all = flags();
        return std::all_of(all.begin(), all.end(), [&](QQuickItem* flag) { return placing(flag).empty(); });
    });
    for (QQuickItem* flag : flags()) {
        EXPECT_EQ(flag->property("text").toString(), QStringLiteral("🇳🇱"));
        EXPECT_EQ(placing(flag), "") << placeOf(flag);
    }
    screens().ui().sheets().dismiss();
    EXPECT_EQ(m_messages.take(), QStringList());
}

TEST_F(OutsideTextTest, ALongNameIsElidedOnTheCardAndWrappedInThePicker)
{
    const QString longName = QStringLiteral("Сервер ") + QString(193, QLatin1Char('x'));
    TarnSubscription sub = screens().subscription(24 * 9);
    sub.servers = { { QStringLiteral("vless://u@h:443#x"), longName } };
    screens().subscriptions().setSubscription(sub);
    screens().subscriptions().setSelected(longName);
    screens().ui().controller().pickServer();
    // Exactly two, the card and the picker entry: this test sets no announcement or toast with the
    // name, and the sorting below relies on there being no third item.
    ASSERT_TRUE(settleUntil([&] { return showing(longName).size() == 2; }));

    QObject* card = nullptr;
    QObject* entry = nullptr;
    for (QObject* text : showing(longName)) {
        // Climbs the object parents from the text itself. The text found under serverCard is the
        // card's, and the other one of the two must be the picker entry.
        for (QObject* up = text; up; up = up->parent()) {
            if (up->objectName() == QLatin1String("serverCard"))
                card = text;
        }
        if (text != card)
            entry = text;
    }
    ASSERT_TRUE(card && entry);
    EXPECT_TRUE(card->property("truncated").toBool()) << "one line, cut with an ellipsis";
    EXPECT_EQ(card->property("lineCount").toInt(), 1);
    EXPECT_FALSE(entry->property("truncated").toBool()) << "the picker shows the whole name";
    EXPECT_GT(entry->property("lineCount").toInt(), 1);
    auto* entryItem = qobject_cast<QQuickItem*>(entry);
    EXPECT_LE(entryItem->width(), window().width()) << "wrapped within the sheet";
    screens().ui().sheets().dismiss();
}

TEST_F(OutsideTextTest, NothingShownMakesTheProgramFetchAnything)
{
    // The bare tag serves as announcement and toast, and as the start of the server name. The
    // search is by contains, so the name with NL after it counts towards the four as well.
    const QString image = QStringLiteral("<img src=\"%1\">").arg(server.url("/p.png"));
    TarnSubscription sub = screens().subscription(24 * 9, image);
    sub.servers = { { QStringLiteral("vless://u@h:443#x"), image + QStringLiteral(" NL") } };
    screens().subscriptions().setSubscription(sub);
    screens().subscriptions().setSelected(sub.servers.first().name);
    screens().ui().toaster().show(image);
    screens().ui().controller().pickServer();
    ASSERT_TRUE(settleUntil([&] { return showing(image).size() >= 4; }));

    // A text item that does render markup, with an image on the same server: once its
    // request has arrived, one from the screen would have had every chance to arrive too.
    QQmlComponent control(qmlEngine(&window()));
    control.setData(QStringLiteral("import QtQuick\nText { textFormat: Text.StyledText }").toUtf8(), QUrl());
    std::unique_ptr<QObject> probe(control.create(qmlContext(&window())));
    ASSERT_TRUE(probe) << control.errorString().toStdString();
    // Puts the item into the scene so that it takes part in it like the screen's own. This sets
    // only the visual parent; the unique_ptr still owns the item.
    qobject_cast<QQuickItem*>(probe.get())->setParentItem(window().contentItem());
    // Also confirms that the number in kStyledText is what this Qt uses for Text.StyledText.
    ASSERT_EQ(probe->property("textFormat").toInt(), kStyledText);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG");
    // The lambda copies png, so the responder has to be set after the image was saved into it;
    // earlier, the copy would be empty.
    server.setResponder([png](const ReceivedRequest&) {
        return ScriptedReply { .status = 200, .headers = { { "Content-Type", "image/png" } }, .body = png };
    });
    // The text is set only now, when the server can already answer, because setting it is what
    // starts the request.
    probe->setProperty("text", QStringLiteral("<img src=\"%1\">").arg(server.url("/control.png")));
    ASSERT_TRUE(settleUntil([&] { return !server.requests().isEmpty(); }));
    // The wait before this one would also end on a request from the screen; this one makes sure
    // that the control's own request is in the list before it is examined.
    ASSERT_TRUE(settleUntil([&] {
        return std::any_of(server.requests().begin(), server.requests().end(),
            [](const ReceivedRequest& r) { return r.target == "/control.png"; });
    }));

    // A tag rendered by the screen would have asked for /p.png and fails here by its target.
    for (const ReceivedRequest& request : server.requests())
        EXPECT_EQ(request.target, QByteArray("/control.png")) << "the screen fetched what a name pointed at";
    probe.reset();
    screens().ui().sheets().dismiss();
    EXPECT_EQ(m_messages.take(), QStringList());
}

} // namespace
