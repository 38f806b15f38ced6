// The file log of the process, written by Boost.Log through an asynchronous text-file sink.
#include "core/boost_logger.h"

#include "core/fileowner.h"

#include <boost/filesystem.hpp>
#include <boost/log/attributes/current_process_name.hpp>
#include <boost/log/attributes/function.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/async_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/utility/exception_handler.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/current_process_id.hpp>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ios>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace logging = boost::log;
namespace sinks = boost::log::sinks;
namespace attrs = boost::log::attributes;
namespace expr = boost::log::expressions;

// Severity of a record, written into the file by name.
enum log_level { debug = 0, info = 1, warn = 2, error = 3, critical = 4 };

static std::ostream &operator<<(std::ostream &out, log_level level)
{
    static const char *const names[] = {"debug", "info", "warn", "error", "critical"};
    const int value = static_cast<int>(level);
    if (value >= 0 && value < 5)
        out << names[value];
    else
        out << value;
    return out;
}

namespace {

constexpr uintmax_t kLogRotationSize = 10 * 1024 * 1024;
constexpr uintmax_t kLogFolderLimit = 256 * 1024 * 1024;

using file_sink = sinks::asynchronous_sink<sinks::text_file_backend>;

// The kernel's id of the calling thread, as "0x" and eight hex digits.
std::string threadIdText()
{
    thread_local const std::string text = [] {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%08x", static_cast<unsigned>(::gettid()));
        return std::string(buf);
    }();
    return text;
}

logging::sources::severity_logger<log_level> &threadSource()
{
    thread_local logging::sources::severity_logger<log_level> source;
    return source;
}

// A folder made by the logger takes the owner of the folder it is made in, as any file the client makes
// there does (core/fileowner.h): a run as root must not leave the operator a log folder it cannot write.
void createFolder(const boost::filesystem::path &dir)
{
    boost::system::error_code ec;
    if (boost::filesystem::exists(boost::filesystem::symlink_status(dir, ec)))
        return;
    const boost::filesystem::path parent = dir.has_parent_path() ? dir.parent_path() : boost::filesystem::path(".");
    if (dir.has_parent_path() && dir.parent_path() != dir)
        createFolder(parent);
    if (::mkdir(dir.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return;
        throw boost::filesystem::filesystem_error("log folder cannot be created", dir,
                                                  boost::system::error_code(errno, boost::system::system_category()));
    }
    const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat holder {};
    if (parentFd >= 0 && ::fstat(parentFd, &holder) == 0 && fileowner::folderOfInstallOwner(holder)) {
        const int fd = ::openat(parentFd, dir.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            fileowner::takeFolderOwner(fd, holder);
            ::close(fd);
        }
    }
    if (parentFd >= 0)
        ::close(parentFd);
}

} // namespace

struct boost_logger::Impl {
    boost::shared_ptr<logging::core> core;
    boost::shared_ptr<file_sink> sink;
    // The log folder, open for the life of the sink: each file is given its owner inside this folder.
    int folderFd = -1;

    ~Impl()
    {
        if (folderFd >= 0)
            ::close(folderFd);
    }

    // Right after the backend opened a file: when the folder is the operator's, so is the file. Looked
    // up by name in the open folder without following a link, and only a file of one name.
    void giveFile(const boost::filesystem::path &file) const
    {
        struct stat folder {};
        if (folderFd < 0 || ::fstat(folderFd, &folder) != 0 || !fileowner::folderOfInstallOwner(folder))
            return;
        const int fd = ::openat(folderFd, file.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
            fileowner::takeFolderOwner(fd, folder);
        ::close(fd);
    }
};

boost_logger::boost_logger(const std::string &logDir)
    : logDir(logDir), impl(new Impl)
{
}

boost_logger::~boost_logger()
{
    if (impl->sink)
        stop();
}

void boost_logger::init()
{
    boost::system::error_code ec;
    const boost::filesystem::file_status status = boost::filesystem::status(logDir, ec);
    if (ec || status.type() == boost::filesystem::file_not_found)
        createFolder(boost::filesystem::path(logDir).lexically_normal());
    // Found now rather than on the sink's thread, where it would end the process.
    if (!boost::filesystem::is_directory(logDir))
        throw boost::filesystem::filesystem_error("log folder is not a folder", logDir,
                                                  boost::system::errc::make_error_code(boost::system::errc::not_a_directory));

    impl->core = logging::core::get();
    impl->core->set_logging_enabled(true);
    // Our own thread id replaces Boost's, so the common attributes are added one by one.
    impl->core->add_global_attribute("LineID", attrs::counter<unsigned int>(1));
    impl->core->add_global_attribute("TimeStamp", attrs::local_clock());
    impl->core->add_global_attribute("ProcessID", attrs::current_process_id());

    auto backend = boost::make_shared<sinks::text_file_backend>(
        logging::keywords::file_name = logDir + "/%Y%m%d_%N.log",
        logging::keywords::open_mode = std::ios_base::out | std::ios_base::app,
        logging::keywords::rotation_size = kLogRotationSize,
        logging::keywords::time_based_rotation = sinks::file::rotation_at_time_point(0, 0, 0),
        logging::keywords::auto_flush = true);

    // The folder stays below 256 MiB: files finished by a rotation are kept up to this much, oldest
    // removed first, which leaves room for the file being written (rotated at 10 MiB). Scanned without
    // moving the counter, so a restart still appends to the day's file.
    backend->set_file_collector(sinks::file::make_collector(
        logging::keywords::target = logDir,
        logging::keywords::max_size = kLogFolderLimit - kLogRotationSize - 1024 * 1024));
    backend->scan_for_files(sinks::file::scan_matching, false);

    if (impl->folderFd < 0)
        impl->folderFd = ::open(logDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    sinks::text_file_backend *files = backend.get();
    Impl *owner = impl.get();
    backend->set_open_handler([files, owner](std::ostream &) { owner->giveFile(files->get_current_file_name()); });

    if (!impl->sink) {
        impl->sink = boost::make_shared<file_sink>(backend);
        // A file that cannot be written (disk full, no rights) loses records, not the process.
        impl->sink->set_exception_handler(logging::make_exception_suppressor());
        impl->core->add_sink(impl->sink);
    }

    impl->core->add_global_attribute("ThreadID", attrs::make_function(&threadIdText));
    impl->core->add_global_attribute("Process", attrs::current_process_name());

    applyFilter();
    impl->sink->set_formatter(
        expr::stream << "[" << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "%Y-%m-%d %H:%M:%S.%f")
                     << "][" << expr::attr<std::string>("Process") << ":" << expr::attr<std::string>("ThreadID")
                     << ":" << expr::attr<unsigned int>("LineID") << "][" << expr::attr<log_level>("Severity")
                     << "] " << expr::smessage);
}

void boost_logger::stop()
{
    if (!impl->sink)
        return;
    write(::warn, "boost logger stoping");
    // Out of the core first, so that nothing more is queued; then the feeding thread is joined and what
    // is still queued is written here. A flush while the feeding thread runs can return with a record
    // just queued still in the queue (it sees the flush request after finding the queue empty), and
    // stopping the thread then drops that record.
    if (impl->core) {
        impl->core->remove_sink(impl->sink);
        // With no sink left Boost.Log would fall back to printing on the console.
        impl->core->set_logging_enabled(false);
    }
    impl->sink->stop();
    impl->sink->flush();
    impl->sink.reset();
}

void boost_logger::set_level(int newLevel)
{
    level = newLevel;
    if (impl->sink)
        applyFilter();
}

int boost_logger::get_level()
{
    return level;
}

void boost_logger::applyFilter()
{
    const int threshold = level;
    // A record passes only with a severity of our type at or above the level.
    impl->sink->set_filter([threshold](const logging::attribute_value_set &values) {
        const auto severity = values["Severity"].extract<log_level>();
        return severity && static_cast<int>(severity.get()) >= threshold;
    });
}

void boost_logger::write(int severity, const std::string &line)
{
    auto &source = threadSource();
    logging::record rec = source.open_record(logging::keywords::severity = static_cast<log_level>(severity));
    if (rec) {
        logging::record_ostream stream(rec);
        stream << line << '\n';
        stream.flush();
        source.push_record(std::move(rec));
    }
}

void boost_logger::debug(const std::string &line) { write(::debug, line); }
void boost_logger::info(const std::string &line) { write(::info, line); }
void boost_logger::warn(const std::string &line) { write(::warn, line); }
void boost_logger::error(const std::string &line) { write(::error, line); }
void boost_logger::critical(const std::string &line) { write(::critical, line); }
