pragma Singleton
import QtQuick

// Every text the screens write themselves, by where it appears. Texts that depend on state
// come from the C++ models (home_texts.h).
QtObject {
    // Window and header
    readonly property string productName: "TARN\u00A0VPN"
    readonly property string titleFirst: "TARN"
    readonly property string titleSecond: " VPN"
    readonly property string menu: "Меню"

    // Without a subscription
    readonly property string onboardingHeading: "Добавьте подписку"
    readonly property string onboardingText: "Подписка\u00A0— это ваша ссылка на\u00A0серверы TARN\u00A0VPN. Её выдаёт бот\u00A0@Tarn_vpn_bot: там же баланс и\u00A0оплата.\n\nВ\u00A0боте нажмите «Подключить в\u00A0приложении»\u00A0— TARN\u00A0VPN откроется и\u00A0всё добавит сам. Или скопируйте ссылку и\u00A0вставьте здесь."
    readonly property string getInBot: "Получить в\u00A0боте"
    readonly property string pasteLink: "Вставить ссылку из\u00A0буфера"
    readonly property string adding: "Добавляю…"

    // The balance has run out
    readonly property string balanceOverHeading: "⛔\u00A0Баланс закончился"
    readonly property string balanceOverText: "VPN на\u00A0паузе. Пополните баланс в\u00A0боте\u00A0@Tarn_vpn_bot\u00A0— серверы вернутся сами, ничего переустанавливать не\u00A0нужно."
    readonly property string topUpBalanceInBot: "Пополнить баланс в\u00A0боте"
    readonly property string toppedUpRecheck: "Я\u00A0пополнил\u00A0— обновить"

    // Cards of the main body
    readonly property string server: "Сервер"
    readonly property string serverNamed: "Сервер: "
    readonly property string balance: "Баланс"
    readonly property string topUpInBot: "Пополнить в\u00A0боте"
    readonly property string ruDirectTitle: "Российские сайты и\u00A0банки\u00A0— напрямую"
    readonly property string ruDirectText: "Госуслуги, банки, Яндекс, VK, сайты .ru/.рф работают без VPN\u00A0— быстрее и\u00A0без блокировок «из-за границы»."

    // Sheets
    readonly property string pickServer: "Выберите сервер"
}
