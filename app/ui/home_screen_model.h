#pragma once

#include "core/clock.h"
#include "ui/home_ports.h"

#include "ui/typography.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

struct ConnectionValues;

// What the home screen shows, derived from the subscription, the chosen server and the
// connection values: which body, the balance card, the power area, the server entries.
// Read-only; every decision about wording and look lives here rather than in QML.
class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(Body body READ body NOTIFY subscriptionChanged)
    Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY subscriptionChanged)
    // The label's leading flag, set beside the rest of it (selectedName).
    Q_PROPERTY(QString selectedFlag READ selectedFlag NOTIFY subscriptionChanged)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY subscriptionChanged)
    Q_PROPERTY(QVariantList servers READ servers NOTIFY serversChanged)
    Q_PROPERTY(QString inUseText READ inUseText NOTIFY serversChanged)
    // What the window shows, as the screen tells it: the latency is read only while it shows.
    Q_PROPERTY(bool windowShown READ windowShown WRITE setWindowShown NOTIFY lookingChanged)
    Q_PROPERTY(bool pickerOpen READ pickerOpen WRITE setPickerOpen NOTIFY lookingChanged)
    Q_PROPERTY(QString pillText READ pillText NOTIFY balanceChanged)
    Q_PROPERTY(bool balanceLow READ balanceLow NOTIFY balanceChanged)
    Q_PROPERTY(QString balanceNote READ balanceNote NOTIFY balanceChanged)
    Q_PROPERTY(QString subscriptionTitle READ subscriptionTitle NOTIFY balanceChanged)
    Q_PROPERTY(QString trafficText READ trafficText NOTIFY balanceChanged)
    Q_PROPERTY(PowerMode powerMode READ powerMode NOTIFY statusChanged)
    Q_PROPERTY(QString powerLabel READ powerLabel NOTIFY statusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
    // Connected, and no live probe yet: the status line does not show it as working.
    Q_PROPERTY(bool checking READ checking NOTIFY statusChanged)
    // The kill switch holds the network until the tunnel is up: the status line says so.
    Q_PROPERTY(bool blocked READ blocked NOTIFY statusChanged)
    Q_PROPERTY(QString speedText READ speedText NOTIFY speedChanged)

public:
    // Which body the screen shows.
    enum class Body { Onboarding, Main, BalanceOver };
    Q_ENUM(Body)
    // How the power button looks; an unknown status counts as off. Blocked: off, with the kill
    // switch holding the network for the user's on, so a press is the off ("СТОП") that lifts it.
    enum class PowerMode { Off, Connecting, On, Blocked };
    Q_ENUM(PowerMode)

    HomeScreenModel(SubscriptionAccess& subscriptions, ConnectionValues& connection, Clock& clock,
        QObject* parent = nullptr);
    ~HomeScreenModel() override;

    // Onboarding without a subscription, BalanceOver when it ran out, Main otherwise.
    Body body() const;
    QString selectedLabel() const;
    QString selectedFlag() const { return typography::splitFlag(selectedLabel()).flag; }
    QString selectedName() const { return typography::splitFlag(selectedLabel()).rest; }
    // The server picker's entries: the automatic one, then each usable server in list order;
    // each a map of value, title, subtitle, whether it is the selected one and the core's
    // last latency reading (see latencymark::entry; the automatic one takes the server in use).
    QVariantList servers() const;
    // "Сейчас: NL" under the automatic choice while the core says which server it uses;
    // empty otherwise.
    QString inUseText() const;
    bool windowShown() const { return m_windowShown; }
    void setWindowShown(bool shown);
    bool pickerOpen() const { return m_pickerOpen; }
    void setPickerOpen(bool open);
    // "≈ 3 дня"; empty when the subscription has no expiry.
    QString pillText() const;
    // Known to expire within three days (an expired one included).
    bool balanceLow() const;
    // The service's announcement, else the bot hint when no expiry is known, else nothing.
    QString balanceNote() const;
    // The service's name for the subscription, cleaned as outside text; empty when it sent none.
    QString subscriptionTitle() const;
    // "Трафик: 12.4 ГБ из 100.0 ГБ" when the service counts traffic against an allowance.
    QString trafficText() const;

    PowerMode powerMode() const;
    QString powerLabel() const;
    QString statusText() const;
    bool checking() const;
    bool blocked() const;
    QString speedText() const;

Q_SIGNALS:
    void subscriptionChanged();
    void serversChanged();
    void lookingChanged();
    // The balance card's texts and look: after a subscription change, and when the day
    // they count in turns (nothing else would tell the screen then).
    void balanceChanged();
    void statusChanged();
    void speedChanged();

private:
    std::optional<qint64> daysLeft() const;
    void onSubscriptionChanged();
    void armDayTurn();
    // The server whose link the core uses now, while it runs.
    std::optional<TarnServer> serverInUse() const;
    // latencyWanted: the window shows the server card (the main body) or the picker.
    void updateLatencyWanted();

    SubscriptionAccess& m_subscriptions;
    ConnectionValues& m_connection;
    Clock& m_clock;
    std::unique_ptr<PeriodicTimer> m_dayTurn;
    SubscriptionAccess::Unwatch m_unwatch;
    int m_statusListener;
    int m_speedListener;
    int m_checkingListener;
    int m_blockedListener;
    int m_latencyListener;
    bool m_windowShown = false;
    bool m_pickerOpen = false;
};
