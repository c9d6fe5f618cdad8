/*
 * Checks how a deep link is picked from the start arguments and how links wait for a screen. With
 * no receiver set, links queue in order of arrival; with one set they go straight to it, and
 * clearing it makes them queue again.
 */
#include "model/link_delivery.h"

#include <gtest/gtest.h>

TEST(LinkDelivery, PicksTheFirstDeepLinkInAnyCaseUnchanged)
{
    struct Case {
        QStringList args;
        QString link;
    };
    // The scheme must open the argument: a leading space hides it, while the bare scheme is
    // enough.
    const Case cases[] = {
        { {}, QString() },
        { { "--flag", "DoveDur:?url=X" }, "DoveDur:?url=X" },
        { { "dovedur:a", "dovedur:b" }, "dovedur:a" },
        { { "dovedur:" }, "dovedur:" },
        { { " dovedur:a" }, QString() },
        { { "https://x", "vless://y" }, QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkDelivery::pickStartLink(c.args), c.link) << c.args.join(' ').toStdString();
}

TEST(LinkDelivery, ParksLinksUntilAHomeScreenTakesThem)
{
    LinkDelivery delivery;
    delivery.appendPending("dovedur:start");
    delivery.deliverLink("dovedur:second");
    EXPECT_EQ(delivery.pendingLinks(), (QStringList { "dovedur:start", "dovedur:second" }));

    QStringList received;
    delivery.setHomeLinkReceiver([&](const QString& link) { received << link; });
    // Setting the receiver does not replay the queue, so the caller must take it, or parked links
    // stay unseen.
    for (const auto& link : delivery.takePendingLinks())
        received << link;
    EXPECT_TRUE(delivery.pendingLinks().isEmpty());

    delivery.deliverLink("dovedur:live");
    EXPECT_EQ(received, (QStringList { "dovedur:start", "dovedur:second", "dovedur:live" }));
    EXPECT_TRUE(delivery.pendingLinks().isEmpty()) << "a link with a receiver never queues";

    delivery.clearHomeLinkReceiver();
    delivery.deliverLink("dovedur:later");
    EXPECT_EQ(delivery.pendingLinks(), QStringList { "dovedur:later" });
}
