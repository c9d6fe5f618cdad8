pragma Singleton
import QtQuick

// Every text the screens write themselves, by where it appears. Texts that depend on state
// come from the C++ models (home_texts.h).
QtObject {
    // Window and header
    readonly property string productName: "TARN VPN"
    readonly property string titleFirst: "TARN"
    readonly property string titleSecond: " VPN"
    readonly property string menu: "Меню"

    // Without a subscription
    readonly property string onboardingHeading: "Добавьте подписку"
    readonly property string onboardingText: "Подписка — это ваша ссылка на серверы TARN VPN. Её выдаёт бот @Tarn_vpn_bot: там же баланс и оплата.\n\nВ боте нажмите «Подключить в приложении» — TARN VPN откроется и всё добавит сам. Или скопируйте ссылку и вставьте здесь."
    readonly property string getInBot: "Получить в боте"
    readonly property string pasteLink: "Вставить ссылку из буфера"
    readonly property string adding: "Добавляю…"

    // The balance has run out
    readonly property string balanceOverHeading: "⛔ Баланс закончился"
    readonly property string balanceOverText: "VPN на паузе. Пополните баланс в боте @Tarn_vpn_bot — серверы вернутся сами, ничего переустанавливать не нужно."
    readonly property string topUpBalanceInBot: "Пополнить баланс в боте"
    readonly property string toppedUpRecheck: "Я пополнил — обновить"

    // Cards of the main body
    readonly property string server: "Сервер"
    readonly property string serverNamed: "Сервер: "
    readonly property string balance: "Баланс"
    readonly property string topUpInBot: "Пополнить в боте"
    readonly property string ruDirectTitle: "Российские сайты и банки — напрямую"
    readonly property string ruDirectText: "Госуслуги, банки, Яндекс, VK, сайты .ru/.рф работают без VPN — быстрее и без блокировок «из-за границы»."

    // Sheets
    readonly property string pickServer: "Выберите сервер"
}
