#include "ui/toaster.h"

#include "core/spawn.h"

#include <QPointer>

Toaster::Toaster(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void Toaster::show(const QString& text)
{
    dismiss();
    m_text = text;
    m_visible = true;
    Q_EMIT changed();
    spawn(hideLater(++m_shown));
}

void Toaster::dismiss()
{
    if (!m_visible)
        return;
    m_visible = false;
    Q_EMIT changed();
}

QCoro::Task<> Toaster::hideLater(std::uint64_t shown)
{
    QPointer<Toaster> self(this);
    co_await m_clock.sleep(kDisplayTime);
    // A later message owns the toast now and times out on its own.
    if (self && m_shown == shown)
        dismiss();
}
