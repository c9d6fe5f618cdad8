#pragma once

#include <QString>

// Why the core could not set up its tunnel adapter if it were started now: on Linux the core
// runs as the user and gets cap_net_admin from its file alone.
struct CorePrivilegeGap {
    enum class Kind {
        NoCapability, // the file carries no cap_net_admin (a build tree, a copy, an upgrade)
        NosuidMount, // it does, but the mount it lies on ignores file capabilities
    };
    Kind kind;
    QString corePath;
    QString mountPoint; // NosuidMount: the mount that carries nosuid
};
