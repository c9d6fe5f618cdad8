/*
 * Carries out the desktop entries of the menu: it reads or flips the start at sign-in, and writes
 * the support archive and opens its folder. The two coroutines share m_startsAtSignIn, which the
 * first fills from the system and the second inverts, so a flip goes the right way only after that
 * value has been learned.
 */
#include "ui/home_controller.h"

#include "service/support_logs.h"
#include "ui/home_texts.h"

#include <QFileInfo>
#include <QUrl>

QCoro::Task<> HomeController::learnSignInStart()
{
    QPointer<HomeController> self(this);
    const bool registered = co_await m_services.signIn.registered();
    if (self)
        m_startsAtSignIn = registered;
}

QCoro::Task<> HomeController::switchSignInStart()
{
    // Turns null if the controller is destroyed during the wait, so no member is touched
    // afterwards.
    QPointer<HomeController> self(this);
    const bool wanted = !m_startsAtSignIn;
    const bool done = co_await m_services.signIn.setRegistered(wanted);
    if (!self)
        co_return;
    // On failure the stored position stays, so the next try asks for the same change again.
    if (!done) {
        toast(hometext::kSignInFailed);
        co_return;
    }
    m_startsAtSignIn = wanted;
    toast(wanted ? hometext::kSignInOn : hometext::kSignInOff);
}

void HomeController::saveSupportLogs()
{
    const std::optional<QString> archive = m_services.supportLogs.writeArchive();
    if (!archive) {
        toast(hometext::kLogsFailed);
        return;
    }
    // The folder, not the file: the user drags the archive from there into the chat.
    m_services.desktop.openExternal(QUrl::fromLocalFile(QFileInfo(*archive).absolutePath()));
    toast(hometext::kLogsSaved);
}
