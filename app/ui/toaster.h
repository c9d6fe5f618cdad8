#pragma once

#include "core/clock.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>

// The screen's one toast: a short message floating above the bottom edge that goes away by
// itself. A new message replaces the visible one at once instead of queueing behind it.
class Toaster : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kDisplayTime { 3500 };

    explicit Toaster(Clock& clock, QObject* parent = nullptr);

    QString text() const { return m_text; }
    bool visible() const { return m_visible; }

    void show(const QString& text);
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> hideLater(std::uint64_t shown);

    Clock& m_clock;
    QString m_text;
    bool m_visible = false;
    std::uint64_t m_shown = 0;
};
