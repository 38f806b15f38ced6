// The identity a path gives a client running as root, and the guard that takes it on for one thread.
#include "core/fsidentity.h"

#include <QFile>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fsidentity {

namespace {

constexpr int kMaxLinks = 40;

// "a/b//c/" → {"a", "b", "c"}; "." is dropped, ".." kept (it is resolved against the walk).
std::vector<std::string> componentsOf(const std::string &path)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        const std::string::size_type end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty() && part != ".")
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::string workingFolder()
{
    std::vector<char> buf(PATH_MAX);
    while (::getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE)
            return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const std::string &part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

} // namespace

Identity forUser(uid_t uid, gid_t fallbackGroup)
{
    Identity identity;
    identity.uid = uid;
    if (uid == 0)
        return identity;
    struct passwd entry {};
    struct passwd *found = nullptr;
    std::vector<char> buf(16384);
    while (::getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) == ERANGE && buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (found)
        identity.gid = found->pw_gid;
    else
        identity.gid = fallbackGroup != 0 ? fallbackGroup : gid_t(uid);
    return identity;
}

WalkResult walk(const std::string &path, const std::function<bool(const std::string &, const struct stat &)> &visit)
{
    // `done` holds the components already passed, `todo` what is left, in order, each with where its text
    // came from: -1 for the path itself, else the index in `links` of the link whose target it is.
    struct Part {
        std::string name;
        int from;
    };
    struct Link {
        std::string path;
        std::string target;
    };
    std::vector<std::string> done;
    std::vector<Part> todo;
    std::vector<Link> links;
    const auto pushFront = [&todo](const std::vector<std::string> &names, int from) {
        for (auto it = names.rbegin(); it != names.rend(); ++it)
            todo.push_back({*it, from});
    };
    pushFront(componentsOf(path.empty() || path[0] != '/' ? workingFolder() + "/" + path : path), -1);
    struct stat st {};
    if (::lstat("/", &st) != 0)
        return {WalkEnd::Failed, errno, "/", std::string()};
    if (!visit("/", st))
        return {WalkEnd::Stopped, 0, "/", std::string()};
    while (!todo.empty()) {
        const Part part = todo.back();
        todo.pop_back();
        if (part.name == "..") {
            if (!done.empty())
                done.pop_back();
            continue;
        }
        done.push_back(part.name);
        const std::string here = joined(done);
        if (::lstat(here.c_str(), &st) != 0) {
            const int error = errno;
            if (error != ENOENT)
                return {WalkEnd::Failed, error, here, std::string()};
            const auto up = std::find_if(todo.rbegin(), todo.rend(), [](const Part &p) { return p.name == ".."; });
            if (up != todo.rend()) {
                WalkResult result{WalkEnd::UpFromMissing, error, here, std::string()};
                const int from = up->from >= 0 ? up->from : part.from;
                if (from >= 0) {
                    result.link = links[size_t(from)].path;
                    result.linkTarget = links[size_t(from)].target;
                }
                return result;
            }
            for (auto it = todo.rbegin(); it != todo.rend(); ++it)
                done.push_back(it->name);
            return {WalkEnd::Missing, error, here, joined(done)};
        }
        if (!visit(here, st))
            return {WalkEnd::Stopped, 0, here, std::string()};
        if (!S_ISLNK(st.st_mode))
            continue;
        if (int(links.size()) >= kMaxLinks)
            return {WalkEnd::TooManyLinks, ELOOP, here, std::string()};
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(here.c_str(), target.data(), target.size() - 1);
        if (n <= 0)
            return {WalkEnd::Failed, n < 0 ? errno : EINVAL, here, std::string()};
        const std::string to(target.data(), size_t(n));
        done.pop_back();
        if (!to.empty() && to[0] == '/')
            done.clear();
        links.push_back({here, to});
        pushFront(componentsOf(to), int(links.size()) - 1);
    }
    const std::string reached = joined(done);
    return {WalkEnd::Done, 0, reached, reached};
}

Identity forPath(const std::string &path)
{
    // The first folder or link not root's gives the identity; a link of root's is followed, since root
    // chose where it leads. Where the walk ends otherwise (a missing component: the rest would be made by
    // whoever the walk found so far), every component met was root's.
    Identity identity;
    walk(path, [&identity](const std::string &, const struct stat &st) {
        if ((S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) && st.st_uid != 0) {
            identity = forUser(st.st_uid, st.st_gid);
            return false;
        }
        return true;
    });
    return identity;
}

Identity forPath(const QString &path)
{
    return forPath(std::string(QFile::encodeName(path).constData()));
}

bool active()
{
    return ::geteuid() == 0;
}

Identity current()
{
    // An invalid id changes nothing and returns the one in force.
    Identity identity;
    identity.uid = uid_t(::setfsuid(uid_t(-1)));
    identity.gid = gid_t(::setfsgid(gid_t(-1)));
    return identity;
}

ScopedIdentity::ScopedIdentity(const Identity &identity)
    : m_identity(identity)
{
    take();
}

ScopedIdentity::ScopedIdentity(const std::string &path)
{
    if (active())
        m_identity = forPath(path);
    take();
}

ScopedIdentity::ScopedIdentity(const QString &path)
{
    if (active())
        m_identity = forPath(path);
    take();
}

// A thread started under a guard starts with its identity, as with every credential of the thread that
// made it, and keeps it: nothing inside the scope may start one.
void ScopedIdentity::take()
{
    if (!active() || m_identity.isRoot()) {
        if (!active())
            m_identity = Identity{::geteuid(), ::getegid()};
        return;
    }
    const Identity before = current();
    m_oldUid = before.uid;
    m_oldGid = before.gid;
    // The group first: once the fsuid is not 0 the thread may no longer pick any group.
    ::setfsgid(m_identity.gid);
    ::setfsuid(m_identity.uid);
    m_changed = true;
    const Identity now = current();
    if (!(now == m_identity)) {
        m_ok = false;
        m_error = QStringLiteral("cannot act as uid %1 (gid %2)").arg(m_identity.uid).arg(m_identity.gid);
    }
}

ScopedIdentity::~ScopedIdentity()
{
    if (!m_changed)
        return;
    // The uid first: back at 0 the thread may set any group again.
    ::setfsuid(m_oldUid);
    ::setfsgid(m_oldGid);
}

} // namespace fsidentity
