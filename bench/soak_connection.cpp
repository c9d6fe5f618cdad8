// Keeps the real engine connected to the fake core for a stretch of real time and samples this
// process's resident memory and open file descriptors every 10 s, while scripts/soak pushes
// traffic through the core's proxy. Prints "proxy_port=N" once connected (the mixed inbound of
// the written configuration), then one "sample ..." line per sample and "status=..." at the end.
//
// usage: soak_connection SECONDS
#include "engine_rig.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

int openDescriptors()
{
    DIR* folder = opendir("/proc/self/fd");
    int count = 0;
    while (readdir(folder))
        ++count;
    closedir(folder);
    return count - 3; // ".", ".." and the listing's own descriptor
}

int mixedPort(const QByteArray& config)
{
    for (const QJsonValue& inbound : QJsonDocument::fromJson(config).object().value("inbounds").toArray()) {
        if (inbound.toObject().value("type").toString() == QLatin1String("mixed"))
            return inbound.toObject().value("listen_port").toInt();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: soak_connection SECONDS\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    SystemClock clock;
    EngineRig rig(clock, EngineRig::oneNode());
    if (!rig.connect())
        return 1;
    QFile config(rig.dataFile(QStringLiteral("tarn_singbox.json")));
    config.open(QIODevice::ReadOnly);
    std::printf("proxy_port=%d\n", mixedPort(config.readAll()));
    std::fflush(stdout);

    int connectedSamples = 0;
    for (int t = 0; t <= seconds; t += 10) {
        const QString status = rig.values().status.value();
        connectedSamples += status == status::kConnected;
        std::printf("sample t=%d rss_kib=%ld fds=%d status=%s down=%lld up=%lld\n", t, residentKiB(),
            openDescriptors(), status.toUtf8().constData(), (*rig.values().speed.value())[0],
            (*rig.values().speed.value())[1]);
        std::fflush(stdout);
        if (t < seconds)
            runFor(std::chrono::seconds(10));
    }
    const QString log = rig.speedLog();
    std::printf("health_ok_lines=%lld\nhealth_dead_lines=%lld\nconnected_samples=%d\nstatus=%s\n",
        qint64(log.count(QStringLiteral("health=OK"))), qint64(log.count(QStringLiteral("health=DEAD"))),
        connectedSamples, rig.values().status.value().toUtf8().constData());
    return 0;
}
