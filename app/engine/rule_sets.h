#pragma once

#include "core/json.h"

#include <QString>

#include <string>

// The folder the shipped binary rule sets are read from: data/<asset folder>/assets/rulesets
// beside the executable. A value, so tests and tools can point it anywhere.
class RuleSetFolder {
public:
    explicit RuleSetFolder(QString path);
    // The installed layout, relative to the running executable.
    static RuleSetFolder installed();

    const QString& path() const { return m_path; }
    // The full path of a file in the folder, with the platform's separators (the core on
    // Windows is given backslashes).
    QString filePath(const QString& fileName) const;

private:
    QString m_path;
};

namespace coreconfig {

// One entry of the route's rule-set list: the local form when the file exists in the folder
// right now, otherwise the remote form with the given URL (also when it is empty).
Json ruleSet(const RuleSetFolder& folder, const QString& tag, const QString& fileName, const QString& url);

// Points every remote rule-set entry of a finished text whose file ships in the folder at that
// file, in place. Configuration texts are UTF-8 bytes. When nothing changes, or on any problem,
// the input comes back byte for byte. A fresh configuration names the shipped files already.
std::string useLocalRuleSets(const std::string& config, const RuleSetFolder& folder);

} // namespace coreconfig
