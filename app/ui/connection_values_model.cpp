/*
 * Forwards each change of the connection values as a Qt signal, for as long as the model lives.
 */
#include "ui/connection_values_model.h"

ConnectionValuesModel::ConnectionValuesModel(ConnectionValues& values, QObject* parent)
    : QObject(parent)
    , m_values(values)
    , m_statusListener(values.status.listen([this](const QString&) { Q_EMIT statusChanged(); }))
    , m_speedListener(values.speed.listen([this](const Speed&) { Q_EMIT speedChanged(); }))
    , m_bypassListener(values.bypassOn.listen([this](bool) { Q_EMIT bypassOnChanged(); }))
{
}

ConnectionValuesModel::~ConnectionValuesModel()
{
    // The listeners capture this, so they must be removed before the model goes; the values must
    // therefore outlive it.
    m_values.status.unlisten(m_statusListener);
    m_values.speed.unlisten(m_speedListener);
    m_values.bypassOn.unlisten(m_bypassListener);
}
