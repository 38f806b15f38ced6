// The topology model's level map, its small operations and the topology file.
#include "topo/topomodel.h"

#include "core/clientfiles.h"
#include "core/filewrite.h"
#include "core/writecause.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <cerrno>
#include <cstring>
#include <limits>


namespace json = boost::json;

const char *const CTopoModel::kDefaultFile = "tamo.topo";
const char *const CTopoModel::kVirtualRootMac = "00:00:00:00:00:00";

std::string CTopoModel::defaultFilePath()
{
    const clientfiles::Choice files = clientfiles::current();
    if (files.ownsRoot)
        return kDefaultFile;
    if (!files.usable())
        return std::string();
    return QFile::encodeName(files.folder + QLatin1Char('/') + QLatin1String(kDefaultFile)).toStdString();
}

CTopoModel::CTopoModel() : m_filePath(defaultFilePath()) {}

void CTopoModel::clearLevels()
{
    m_levels.clear();
}

int CTopoModel::copyLevels(TopoLevelMap *out)
{
    if (out && out != &m_levels)
        *out = m_levels;
    saveTopoFile();
    return 0;
}

void CTopoModel::setNodeOnline(const std::string &mac, bool online)
{
    for (auto &level : m_levels) {
        for (TOPO_NODE_S &node : level.second) {
            if (node.dev.mac_addr == mac) {
                node.is_online = online;
                saveTopoFile();
                return;
            }
        }
    }
}

namespace {

// As localconf.ini: far above any real topology, and a file past it (a sparse one costs nothing to make)
// would hold the page while it is read into memory.
constexpr qint64 kMaxTopoFileBytes = 16 * 1024 * 1024;

json::object devObject(const TOPO_DEV_S &d)
{
    json::object o;
    o["mac_addr"] = d.mac_addr;
    o["ip_addr"] = d.ip_addr;
    o["dev_name"] = d.dev_name;
    o["dev_type"] = d.dev_type;
    o["status"] = d.status;
    return o;
}

json::object topoObject(const TopoLevelMap &levels)
{
    json::array all;
    for (const auto &level : levels) {
        json::array nodes;
        for (const TOPO_NODE_S &n : level.second) {
            json::object o = devObject(n.dev);
            o["parent_mac"] = n.parent_mac;
            o["in_port"] = n.in_port;
            o["is_hide"] = n.is_hide;
            o["is_online"] = n.is_online;
            o["parent_port"] = n.parent_port;
            json::array children;
            for (const TOPO_DEV_S &c : n.children)
                children.emplace_back(devObject(c));
            o["children"] = std::move(children);
            nodes.emplace_back(std::move(o));
        }
        json::object l;
        l["level"] = level.first;
        l["nodes_num"] = level.second.size();
        l["nodes"] = std::move(nodes);
        all.emplace_back(std::move(l));
    }
    json::object topo;
    topo["level_sum"] = levels.size();
    topo["all_nodes"] = std::move(all);
    return topo;
}

// A JSON number without fraction or exponent within the signed 64-bit range.
bool readInteger(const json::value &v, int64_t *out)
{
    if (v.is_int64()) {
        *out = v.get_int64();
        return true;
    }
    if (v.is_uint64() && v.get_uint64() <= uint64_t(std::numeric_limits<int64_t>::max())) {
        *out = int64_t(v.get_uint64());
        return true;
    }
    return false;
}

// A text value up to its first NUL character.
std::string textOf(const json::string &s)
{
    return std::string(s.data(), strnlen(s.data(), s.size()));
}

bool requiredText(const json::object &o, const char *key, std::string *out)
{
    const json::value *v = o.if_contains(key);
    if (!v || !v->is_string())
        return false;
    *out = textOf(v->get_string());
    return true;
}

template<typename T>
bool requiredInteger(const json::object &o, const char *key, T *out)
{
    int64_t value = 0;
    const json::value *v = o.if_contains(key);
    if (!v || !readInteger(*v, &value))
        return false;
    *out = T(value);
    return true;
}

template<typename T>
bool optionalInteger(const json::object &o, const char *key, T *out)
{
    const json::value *v = o.if_contains(key);
    if (!v)
        return true;
    int64_t value = 0;
    if (!readInteger(*v, &value))
        return false;
    *out = T(value);
    return true;
}

bool optionalBool(const json::object &o, const char *key, bool *out)
{
    const json::value *v = o.if_contains(key);
    if (!v)
        return true;
    if (!v->is_bool())
        return false;
    *out = v->get_bool();
    return true;
}

bool readNode(const json::object &o, int32_t level, TOPO_NODE_S *n)
{
    n->level = level;
    if (!requiredText(o, "parent_mac", &n->parent_mac) || !optionalBool(o, "is_hide", &n->is_hide)
        || !optionalBool(o, "is_online", &n->is_online) || !optionalInteger(o, "in_port", &n->in_port)
        || !optionalInteger(o, "parent_port", &n->parent_port)
        || !requiredText(o, "dev_name", &n->dev.dev_name)
        || !requiredInteger(o, "dev_type", &n->dev.dev_type)
        || !requiredText(o, "ip_addr", &n->dev.ip_addr) || !requiredText(o, "mac_addr", &n->dev.mac_addr)
        || !requiredInteger(o, "status", &n->dev.status))
        return false;
    const json::value *children = o.if_contains("children");
    if (!children || !children->is_array())
        return true;
    for (const json::value &c : children->get_array()) {
        if (!c.is_object())
            return false;
        const json::object &co = c.get_object();
        TOPO_DEV_S child;
        if (!requiredText(co, "dev_name", &child.dev_name) || !requiredInteger(co, "dev_type", &child.dev_type)
            || !requiredText(co, "mac_addr", &child.mac_addr) || !requiredText(co, "ip_addr", &child.ip_addr))
            return false;
        n->children.push_back(std::move(child));
    }
    return true;
}

} // namespace

std::string CTopoModel::serialize(const TopoLevelMap &levels)
{
    json::object doc;
    doc["topo"] = topoObject(levels);
    return json::serialize(doc) + "\n";
}

int CTopoModel::parse(const char *data, size_t size, TopoLevelMap *out)
{
    out->clear();
    const size_t length = strnlen(data, size);
    json::parse_options options;     // strict JSON, nesting at most 32 deep
    // The writer copies names as the switches report them; a file it wrote must load again.
    options.allow_invalid_utf8 = true;
    json::error_code ec;
    const json::value doc = json::parse(json::string_view(data, length), ec, json::storage_ptr(), options);
    if (ec || !doc.is_object())
        return TOPO_FILE_INVALID;
    const json::value *topo = doc.get_object().if_contains("topo");
    if (!topo || !topo->is_object())
        return TOPO_FILE_INVALID;
    int64_t levelSum = 0;
    const json::value *sum = topo->get_object().if_contains("level_sum");
    const json::value *all = topo->get_object().if_contains("all_nodes");
    if (!sum || !readInteger(*sum, &levelSum) || !all || !all->is_array())
        return TOPO_FILE_INVALID;
    // Read into a map of our own: a document that is not whole leaves nothing behind.
    TopoLevelMap levels;
    for (const json::value &l : all->get_array()) {
        if (!l.is_object())
            return TOPO_FILE_INVALID;
        const json::object &lo = l.get_object();
        int32_t level = 0;
        if (!requiredInteger(lo, "level", &level))
            return TOPO_FILE_INVALID;
        const json::value *nodes = lo.if_contains("nodes");
        if (!nodes || !nodes->is_array())
            continue;
        for (const json::value &n : nodes->get_array()) {
            TOPO_NODE_S node;
            if (!n.is_object() || !readNode(n.get_object(), level, &node))
                return TOPO_FILE_INVALID;
            levels[level].push_back(std::move(node));
        }
    }
    *out = std::move(levels);
    return TOPO_FILE_OK;
}

bool CTopoModel::saveTopoFile(QString *error)
{
    m_doc["topo"] = topoObject(m_levels);
    if (m_filePath.empty()) {
        // The account's own folder cannot be used: nothing is saved anywhere else.
        if (error)
            *error = QCoreApplication::translate("CTopoModel", "没有可用的文件夹");
        return false;
    }
    const std::string text = json::serialize(m_doc) + "\n";
    QString system;
    int code = 0;
    // In the account's own folder every file is its owner's alone: one another account could write would
    // be moved aside at the next start.
    const CFileWrite::Access access = clientfiles::ownerOnly() ? CFileWrite::OwnerOnly : CFileWrite::KeepMode;
    if (CFileWrite::writeFile(QString::fromStdString(m_filePath), QByteArray::fromStdString(text), &system, access,
                              &code))
        return true;
    // Saved on the GUI thread: the reason is made in the language the window speaks.
    if (error)
        *error = writecause::text(code, system);
    return false;
}

int CTopoModel::loadTopoFile()
{
    m_levels.clear();
    if (m_filePath.empty())
        return TOPO_FILE_NOT_OPEN;
    // Read as the user the path gives: a client run as root reads through a link of the operator's only
    // what the operator could. A pipe at the name is not opened: it would hold the page.
    QByteArray bytes;
    int error = 0;
    if (!CFileWrite::readFile(QString::fromStdString(m_filePath), kMaxTopoFileBytes, &bytes, &error)) {
        // Only a file that is not there is missing. Anything else in its place (a folder, a pipe, a loop of
        // links, a file this user may not read, one past the bound) is a file that cannot be read, which the
        // page leaves alone rather than replace with an empty topology.
        return error == ENOENT ? TOPO_FILE_NOT_OPEN : TOPO_FILE_SHORT_READ;
    }
    return parse(bytes.constData(), size_t(bytes.size()), &m_levels);
}
