#pragma once

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// One current value plus listeners. Storing a different value notifies every listener
// synchronously, in registration order; storing an equal value notifies nobody.
// "Equal" is the type's operator==: texts and flags compare by value, while values held
// through std::shared_ptr compare by identity, so a newly built list always notifies.
template <typename T> class Observable {
public:
    using Listener = std::function<void(const T&)>;
    using ListenerId = int;

    explicit Observable(T initial)
        : m_value(std::move(initial))
    {
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& value() const { return m_value; }

    void set(T value)
    {
        if (m_value == value)
            return;
        m_value = std::move(value);
        // A listener may add or remove listeners; work on a snapshot and skip removed ones.
        const auto snapshot = m_listeners;
        for (const auto& [id, listener] : snapshot) {
            if (isListening(id))
                listener(m_value);
        }
    }

    ListenerId listen(Listener listener)
    {
        const ListenerId id = ++m_lastId;
        m_listeners.emplace_back(id, std::move(listener));
        return id;
    }

    void unlisten(ListenerId id)
    {
        std::erase_if(m_listeners, [id](const auto& entry) { return entry.first == id; });
    }

private:
    bool isListening(ListenerId id) const
    {
        return std::any_of(
            m_listeners.begin(), m_listeners.end(), [id](const auto& entry) { return entry.first == id; });
    }

    T m_value;
    std::vector<std::pair<ListenerId, Listener>> m_listeners;
    ListenerId m_lastId = 0;
};
