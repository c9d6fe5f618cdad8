#pragma once

#include "core/clock.h"
#include "core/one_shot.h"

#include <QCoroTask>
#include <QtGlobal>

#include <chrono>
#include <memory>

// A counter that long operations remember at their start: once it has been raised, the
// operation has been superseded and must leave without anything the user could see. Waits
// taken through it end at once when it is raised, so a superseded operation never holds a
// guard flag through a pause that no longer matters.
class Generation {
public:
    quint64 value() const { return m_value; }
    bool operator==(quint64 remembered) const { return m_value == remembered; }

    // Raises the counter and ends every wait taken on the old value; those waiters resume
    // inside this call, after the new value is in place.
    quint64 operator++();

    // Waits for `duration` on `clock`, or less when the counter is raised first. Answers
    // whether `remembered` is still current.
    QCoro::Task<bool> pause(Clock& clock, std::chrono::milliseconds duration, quint64 remembered);
    // Raised with the next raise of the counter: lets a wait on something else end early too.
    std::shared_ptr<OneShot> nextRaise() const { return m_raised; }

private:
    quint64 m_value = 0;
    std::shared_ptr<OneShot> m_raised = OneShot::create();
};
