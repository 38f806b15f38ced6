// What the per-port edit dialogs (port settings, rate limits, PoE, port VLANs) share: a field the
// operator may leave as the ports have it, and the apply step that reads the ports again and changes only
// what the operator changed.
#pragma once

#include "core/records.h"
#include "core/resultcode.h"
#include "swconfig/requestgate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QWidget;

// The value every record shares, or nothing where they differ (or there are none).
template <typename Rec, typename Get>
auto sharedValue(const std::vector<Rec> &records, Get get) -> std::optional<decltype(get(records.front()))>
{
    if (records.empty())
        return std::nullopt;
    const auto first = get(records.front());
    for (const Rec &rec : records) {
        if (!(get(rec) == first))
            return std::nullopt;
    }
    return first;
}

// The "unchanged" entry a combo box offers first where the chosen ports differ, and the partly checked
// state of a check box: they leave each port's own value.
QString unchangedText();
void addUnchangedItem(QComboBox *box);
// A check box that starts on, off, or (shared unset) partly checked; the partial state stays reachable by
// clicking on, so the operator can go back to leaving the ports as they are.
void presetCheck(QCheckBox *box, const std::optional<bool> &shared);

// How an apply went: requests the switch took, and a chosen port that the fresh read no longer lists.
struct PortEditOutcome
{
    int applied = 0;
    QString missing;
};

// How a switch addresses an entry of a list that holds ports and aggregation groups alike: a group's id is
// its aggregation id, which a port may have too, so the id alone may name the wrong entry. `name` only
// tells the operator which entry it was.
struct PortEntryKey
{
    uint32_t id = 0;
    bool group = false;
    QString name;
    bool operator==(const PortEntryKey &o) const { return id == o.id && group == o.group; }
};
inline QString keyText(const QString &key)
{
    return key;
}
inline QString keyText(const PortEntryKey &key)
{
    return key.name;
}

// Runs on the pool with the dialog's login: reads the ports again with `read`, gives each chosen port (by
// `keyOf`, in the chosen order; a key is a port name or a PortEntryKey) the settings `settingsOf` makes
// from its fresh record (none: the port is left as it is), and sends one request per group of equal
// settings (`send` with the settings and the group's records), in the order of each group's first port.
// The requests go on after a failure, the first of which is returned, but stop at a refusal of the
// credentials: each refused pair counts toward the switch locking this computer out.
template <typename Rec, typename Key, typename Read, typename KeyOf, typename SettingsOf, typename Send>
int applyPerPort(const std::string &ip, SW_AUTH_INFO_S &auth, const QList<Key> &keys, Read read, KeyOf keyOf,
                 SettingsOf settingsOf, Send send, PortEditOutcome &outcome)
{
    std::vector<Rec> fresh;
    int rc = read(ip, auth, &fresh);
    if (rc != RC_OK)
        return rc;
    using Settings = typename decltype(settingsOf(fresh.front()))::value_type;
    std::vector<std::pair<Settings, std::vector<Rec>>> groups;
    QList<Key> seen;
    for (const Key &key : keys) {
        if (seen.contains(key))
            continue;
        seen << key;
        const auto it = std::find_if(fresh.begin(), fresh.end(), [&](const Rec &r) { return keyOf(r) == key; });
        if (it == fresh.end()) {
            outcome.missing = keyText(key);
            return RC_PARAM;
        }
        const std::optional<Settings> made = settingsOf(*it);
        if (!made)
            continue;
        const Settings &settings = *made;
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto &g) { return g.first == settings; });
        if (group != groups.end())
            group->second.push_back(*it);
        else
            groups.push_back({settings, {*it}});
    }
    return sendInTurn(
        groups, [&](const auto &group) { return send(ip, auth, group.first, group.second); }, &outcome.applied);
}

// Says what an apply left behind where it failed: a chosen port gone from the switch, and that some ports
// were changed before the failure (the page's reload then shows which).
void tellPortEditOutcome(QWidget *parent, const PortEditOutcome &outcome);
