#pragma once

#include "ui/home_ports.h"

#include <QObject>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>
#include <coroutine>

// The sheets as QML shows them: `openSheet` names the one that is up ("servers", "menu" or
// empty); QML answers with choose() or dismiss(), which close it and hand the answer to the
// waiting action.
class SheetHost : public QObject, public SheetPresenter {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the program")
    Q_PROPERTY(QString openSheet READ openSheet NOTIFY openSheetChanged)
    Q_PROPERTY(QVariantList menuEntries READ menuEntries NOTIFY openSheetChanged)

public:
    using QObject::QObject;
    ~SheetHost() override;

    QString openSheet() const { return m_openSheet; }
    QVariantList menuEntries() const { return m_menuEntries; }

    QCoro::Task<std::optional<QString>> pickServer() override;
    QCoro::Task<std::optional<QString>> chooseMenuEntry(MenuFacts facts) override;

    Q_INVOKABLE void choose(const QString& value);
    Q_INVOKABLE void dismiss();

    // The menu's entries, each a map of key, icon, text and whether it is the red one; a
    // switch's entry also carries its position under "on".
    static QVariantList menuEntriesFor(MenuFacts facts);

Q_SIGNALS:
    void openSheetChanged();

private:
    // Lives in the waiting action's frame, so the answer survives this object.
    struct Answer {
        SheetHost& host;
        std::coroutine_handle<> waiting;
        std::optional<QString> value;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept;
        std::optional<QString> await_resume() noexcept { return std::move(value); }
    };

    QCoro::Task<std::optional<QString>> open(QString sheet);
    void close(std::optional<QString> value);

    QString m_openSheet;
    QVariantList m_menuEntries;
    Answer* m_waiting = nullptr;
};
