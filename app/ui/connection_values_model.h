/*
 * Exposes connection values owned elsewhere to QML. The getters read the current value on each
 * call and the model keeps no copy, so the change signals only tell QML to read again.
 */
#pragma once

#include "service/connection_values.h"

#include <QObject>

// Shows the connection values to QML as read-only properties.
class ConnectionValuesModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(qint64 downloadSpeed READ downloadSpeed NOTIFY speedChanged)
    Q_PROPERTY(qint64 uploadSpeed READ uploadSpeed NOTIFY speedChanged)
    Q_PROPERTY(bool bypassOn READ bypassOn NOTIFY bypassOnChanged)

public:
    explicit ConnectionValuesModel(ConnectionValues& values, QObject* parent = nullptr);
    ~ConnectionValuesModel() override;

    QString status() const { return m_values.status.value(); }
    // Index 0 is the download speed and index 1 the upload speed; both change under the one
    // speedChanged signal.
    qint64 downloadSpeed() const { return (*m_values.speed.value())[0]; }
    qint64 uploadSpeed() const { return (*m_values.speed.value())[1]; }
    bool bypassOn() const { return m_values.bypassOn.value(); }

Q_SIGNALS:
    void statusChanged();
    void speedChanged();
    void bypassOnChanged();

private:
    ConnectionValues& m_values;
    // Listener numbers, kept for the destructor to unlisten with.
    int m_statusListener;
    int m_speedListener;
    int m_bypassListener;
};
