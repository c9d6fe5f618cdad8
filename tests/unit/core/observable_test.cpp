/*
 * Checks how a value holder notifies its listeners: on change only, in the order they registered,
 * with no replay of the current value, and with removal allowed in the middle of a round. The last
 * test fixes the starting state of the connection values built from it.
 */
#include "core/observable.h"
#include "model/connection_values.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(Observable, NotifiesOnlyOnADifferentValueInRegistrationOrder)
{
    Observable<QString> status(QStringLiteral("DISCONNECTED"));
    QStringList calls;
    status.listen([&](const QString& v) { calls << QStringLiteral("a:") + v; });
    status.listen([&](const QString& v) { calls << QStringLiteral("b:") + v; });

    status.set(QStringLiteral("DISCONNECTED"));
    EXPECT_TRUE(calls.isEmpty());
    status.set(QStringLiteral("CONNECTED"));
    status.set(QStringLiteral("CONNECTED"));
    EXPECT_EQ(calls, (QStringList { "a:CONNECTED", "b:CONNECTED" }));
}

TEST(Observable, ListenerAddedLaterSeesOnlyLaterChanges)
{
    Observable<bool> flag(false);
    flag.set(true);
    int seen = 0;
    flag.listen([&](bool) { ++seen; });
    EXPECT_EQ(seen, 0);
    flag.set(false);
    EXPECT_EQ(seen, 1);
}

TEST(Observable, SpeedListsCompareByIdentity)
{
    ConnectionValues values;
    int notified = 0;
    values.speed.listen([&](const Speed&) { ++notified; });

    values.speed.set(zeroSpeed()); // the shared constant again: same list
    EXPECT_EQ(notified, 0);
    values.speed.set(makeSpeed(0, 0)); // a new list with equal numbers still notifies
    EXPECT_EQ(notified, 1);
    // The value held is now the new list, so going back to the shared constant is a change
    // although the numbers are equal.
    values.speed.set(zeroSpeed());
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(values.speed.value(), zeroSpeed());
}

TEST(Observable, ListenerMayRemoveItselfAndOthersDuringNotification)
{
    Observable<int> value(0);
    int first = 0, second = 0;
    // Declared ahead of the callback, which captures both ids by reference and reads them only
    // during set(), when both have been assigned.
    Observable<int>::ListenerId secondId = 0;
    Observable<int>::ListenerId firstId = value.listen([&](int) {
        ++first;
        value.unlisten(firstId);
        value.unlisten(secondId);
    });
    secondId = value.listen([&](int) { ++second; });
    value.set(1);
    value.set(2);
    EXPECT_EQ(first, 1);
    // second was still registered when the round began but is removed before its turn, so it must
    // not be called.
    EXPECT_EQ(second, 0);
}

TEST(ConnectionValues, StartDisconnectedWithZeroSpeedAndNoBypass)
{
    ConnectionValues values;
    EXPECT_EQ(values.status.value(), QStringLiteral("DISCONNECTED"));
    // Dereferenced to compare the numbers, not the identity of the list.
    EXPECT_EQ(*values.speed.value(), (SpeedPair { 0, 0 }));
    EXPECT_FALSE(values.bypassOn.value());
}
