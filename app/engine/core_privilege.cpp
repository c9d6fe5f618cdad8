#include "engine/core_privilege.h"

#ifdef __linux__

#include <QFile>
#include <QFileInfo>

#include <linux/capability.h>
#include <mntent.h>
#include <sys/prctl.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

namespace {

bool inheritsNetAdmin()
{
    return ::geteuid() == 0 || ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_NET_ADMIN, 0, 0) == 1;
}

// The file's capability sets (security.capability, revision 2 or 3) name cap_net_admin as
// permitted, and the effective flag is set, so the core has it without asking for it.
bool fileCarriesNetAdmin(const QByteArray& path)
{
    vfs_ns_cap_data data {};
    const ssize_t size = ::getxattr(path.constData(), "security.capability", &data, sizeof data);
    if (size < ssize_t(XATTR_CAPS_SZ_2))
        return false;
    const std::uint32_t magic = data.magic_etc;
    const std::uint32_t revision = magic & VFS_CAP_REVISION_MASK;
    if (revision != VFS_CAP_REVISION_2 && revision != VFS_CAP_REVISION_3)
        return false;
    return (magic & VFS_CAP_FLAGS_EFFECTIVE) != 0 && (data.data[0].permitted & (1u << CAP_NET_ADMIN)) != 0;
}

// The mount point the file lies on, from the mount table: the longest mount directory that
// is a prefix of its canonical path.
QString mountPointOf(const QString& path)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    QString best = QStringLiteral("/");
    FILE* table = ::setmntent("/proc/self/mounts", "r");
    if (!table)
        return best;
    mntent entry {};
    char buffer[4096];
    while (::getmntent_r(table, &entry, buffer, sizeof buffer)) {
        const QString directory = QString::fromLocal8Bit(entry.mnt_dir);
        const bool contains
            = directory == QStringLiteral("/") || file == directory || file.startsWith(directory + u'/');
        if (contains && directory.size() > best.size())
            best = directory;
    }
    ::endmntent(table);
    return best;
}

} // namespace

std::optional<CorePrivilegeGap> missingCorePrivilege(const QString& corePath)
{
    if (inheritsNetAdmin())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(corePath);
    if (!fileCarriesNetAdmin(path))
        return CorePrivilegeGap {
            .kind = CorePrivilegeGap::Kind::NoCapability, .corePath = corePath, .mountPoint = QString()
        };
    struct statvfs mount { };
    if (::statvfs(path.constData(), &mount) == 0 && (mount.f_flag & ST_NOSUID) != 0)
        return CorePrivilegeGap { .kind = CorePrivilegeGap::Kind::NosuidMount,
            .corePath = corePath,
            .mountPoint = mountPointOf(corePath) };
    return std::nullopt;
}

#else

std::optional<CorePrivilegeGap> missingCorePrivilege(const QString&)
{
    return std::nullopt;
}

#endif
