#pragma once

#include "engine/core_contract.h"
#include "engine/rule_sets.h"

#include <QFile>
#include <QTemporaryDir>

// A rule-set folder in which every other shipped rule set exists, so the configuration takes
// both the local and the remote form of an entry. Made once per process.
inline const RuleSetFolder& halfFilledRuleSetFolder()
{
    static QTemporaryDir dir;
    static const RuleSetFolder folder = [] {
        RuleSetFolder made(dir.path());
        for (std::size_t i = 0; i < corecontract::kRuleSetTags.size(); i += 2) {
            QFile file(made.filePath(QString::fromLatin1(corecontract::kRuleSetTags[i].data())
                + QString::fromLatin1(corecontract::kRuleSetExtension)));
            file.open(QIODevice::WriteOnly);
        }
        return made;
    }();
    return folder;
}

// A rule-set folder with no file in it: every entry takes the remote form.
inline const RuleSetFolder& emptyRuleSetFolder()
{
    static QTemporaryDir dir;
    static const RuleSetFolder folder(dir.path());
    return folder;
}
