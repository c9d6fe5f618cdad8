/*
 * Chooses between a rule-set file on disk and a download. ruleSet builds one entry by looking for
 * the file at that moment, with nothing cached; useLocalRuleSets runs the remote entries of a
 * finished configuration through it and keeps only results that came out local.
 */
#include "engine/rule_sets.h"

#include "core/app_paths.h"
#include "engine/config_walk.h"
#include "engine/core_contract.h"

#include <QDir>
#include <QFileInfo>

RuleSetFolder::RuleSetFolder(QString path)
    : m_path(std::move(path))
{
}

RuleSetFolder RuleSetFolder::installed()
{
    return RuleSetFolder(assetsDir() + u'/' + QLatin1String(corecontract::kRuleSetFolderName));
}

QString RuleSetFolder::filePath(const QString& fileName) const
{
    return QDir::toNativeSeparators(m_path + u'/' + fileName);
}

namespace coreconfig {

Json ruleSet(const RuleSetFolder& folder, const QString& tag, const QString& fileName, const QString& url)
{
    const QString path = folder.filePath(fileName);
    Json entry = Json::object();
    // A directory of that name does not count and gives the remote form.
    if (QFileInfo(path).isFile()) {
        entry["type"] = "local";
        entry["tag"] = json::toStd(tag);
        entry["format"] = "binary";
        entry["path"] = json::toStd(path);
    } else {
        entry["type"] = "remote";
        entry["tag"] = json::toStd(tag);
        entry["format"] = "binary";
        entry["url"] = json::toStd(url);
        entry["download_detour"] = corecontract::kProxyTag;
    }
    return entry;
}

namespace {

// Checking the tag here keeps the caller's string read from throwing; an empty tag would leave
// only the extension as file name.
bool isRemoteWithTag(const Json& entry)
{
    if (!entry.is_object())
        return false;
    const auto type = entry.find("type");
    const auto tag = entry.find("tag");
    return type != entry.end() && *type == "remote" && tag != entry.end() && tag->is_string()
        && !tag->get_ref<const std::string&>().empty();
}

// The entry's URL; throws when it is neither a string nor null, which leaves the text alone.
QString urlOf(const Json& entry)
{
    const auto url = entry.find("url");
    if (url == entry.end() || url->is_null())
        return QString();
    return json::fromStd(url->get<std::string>());
}

} // namespace

std::string useLocalRuleSets(const std::string& config, const RuleSetFolder& folder)
{
    return rewriteEach(config, { "route", "rule_set" }, [&folder](Json& entry) {
        if (!isRemoteWithTag(entry))
            return false;
        const QString tag = json::fromStd(entry["tag"].get<std::string>());
        // The URL is read even when the file exists, so an entry whose url is a number throws
        // before it can be replaced.
        Json replacement
            = ruleSet(folder, tag, tag + QLatin1String(corecontract::kRuleSetExtension), urlOf(entry));
        // Without a file the original entry stays, not the rebuilt remote form, which would lose
        // its other fields.
        if (replacement["type"] != "local")
            return false;
        // Replaces the entry whole: only type, tag, format and path remain, so url and other
        // download settings go.
        entry = std::move(replacement);
        return true;
    });
}

} // namespace coreconfig
