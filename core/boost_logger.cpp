// The file log of the process, written by Boost.Log through an asynchronous sink into the log's files.
#include "core/boost_logger.h"

#include "core/clientfiles.h"
#include "core/writecause.h"
#include "core/logfolder.h"
#include "core/writereport.h"

#include <QCoreApplication>
#include <QFile>

#include <boost/log/attributes/current_process_name.hpp>
#include <boost/log/attributes/function.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/async_frontend.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/bounded_fifo_queue.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/utility/exception_handler.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/counter.hpp>
#include <boost/log/attributes/current_process_id.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <sstream>
#include <ostream>
#include <stdexcept>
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

// Records the feeding thread has not written yet. At 4,096 of at most 4 KiB of text each the queue
// holds about 20 MB, however fast lines come and however slow the disk is.
constexpr std::size_t kQueuedRecords = 4096;
constexpr std::size_t kLineBytes = 4096;

// Lines turned away at a full queue, counted where the queue drops them and told by the feeding thread.
struct DropCount {
    std::atomic<uint64_t> lines{0};
};

// Set while init() constructs the sink on its own thread: Boost default-constructs the overflow
// strategy inside the queue, which inherits it privately, so this is how it learns its counter.
thread_local DropCount *gConstructingCount = nullptr;

// Drops a record that finds the queue full, and counts it. on_overflow runs under the queue's lock.
class counting_drop
{
public:
    counting_drop() : m_count(gConstructingCount) {}

    template <typename LockT>
    bool on_overflow(const logging::record_view &, LockT &)
    {
        if (m_count)
            m_count->lines.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    void on_queue_space_available() {}
    void interrupt() {}

private:
    DropCount *m_count;
};

// Hands each formatted record to the log's files on the sink's feeding thread, which is where every
// file is opened, rotated and removed.
class folder_backend : public sinks::basic_formatted_sink_backend<char, sinks::synchronized_feeding>
{
public:
    folder_backend(std::shared_ptr<LogFolder> folder, std::shared_ptr<DropCount> dropped,
                   std::function<std::string(const std::string &)> asRecord)
        : m_folder(std::move(folder)), m_dropped(std::move(dropped)), m_asRecord(std::move(asRecord))
    {
    }

    void consume(const logging::record_view &, const string_type &line)
    {
        if (void (*hook)() = s_beforeRecord.load(std::memory_order_acquire))
            hook();
        // A record was just taken off the queue, so it has room again. The count goes into the files
        // directly: queued, it would be one more line for the queue it counts. At most one a second
        // while lines keep being dropped, so a flood does not double the lines the disk has to take.
        if (m_dropped->lines.load(std::memory_order_relaxed) != 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - m_lastCount >= std::chrono::seconds(1)) {
                m_lastCount = now;
                writeDropped();
            }
        }
        m_folder->write(line);
    }

    // The lines dropped since the last count, as one record of the log's layout.
    void writeDropped()
    {
        const uint64_t lines = m_dropped->lines.exchange(0, std::memory_order_relaxed);
        if (lines != 0)
            m_folder->write(m_asRecord(std::to_string(lines) + " log lines dropped: the log could not keep up"));
    }

    static std::atomic<void (*)()> s_beforeRecord;

private:
    std::shared_ptr<LogFolder> m_folder;
    std::shared_ptr<DropCount> m_dropped;
    std::function<std::string(const std::string &)> m_asRecord;
    std::chrono::steady_clock::time_point m_lastCount{};
};

std::atomic<void (*)()> folder_backend::s_beforeRecord{nullptr};

using file_sink = sinks::asynchronous_sink<folder_backend, sinks::bounded_fifo_queue<kQueuedRecords, counting_drop>>;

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

// "2026-03-09 23:59:58.123456" in local time, as the TimeStamp of a record is written.
std::string localTimeText()
{
    const auto now = std::chrono::system_clock::now();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const time_t seconds = time_t(micros / 1000000);
    struct tm local {};
    ::localtime_r(&seconds, &local);
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%06d", int(micros % 1000000));
    return text;
}

} // namespace

struct boost_logger::Impl {
    explicit Impl(const std::string &logDir) : folder(QFile::decodeName(QByteArray::fromStdString(logDir))) {}

    // The log's files stopped taking records (error) or take them again (0): told once per failure.
    void folderState(int error)
    {
        FailureTeller tell;
        {
            std::lock_guard<std::mutex> lock(tellMutex);
            failure = error;
            if (error == 0) {
                writereport::succeeded(folder);
                return;
            }
            if (!teller || !writereport::firstFailure(folder))
                return;
            tell = teller;
        }
        tell(folder, error);
    }

    const QString folder;
    std::mutex tellMutex;
    FailureTeller teller;
    int failure = 0;

    std::shared_ptr<DropCount> dropped = std::make_shared<DropCount>();
    boost::shared_ptr<logging::core> core;
    boost::shared_ptr<file_sink> sink;
    // The core's record counter, shared with every logger of the process.
    logging::attribute lineId;
};

std::string boost_logger::warnRecord(const std::string &line)
{
    // extract() refers into the attribute value: each value is kept alive while it is read.
    static const std::string process = [] {
        const logging::attribute_value value = attrs::current_process_name().get_value();
        const auto name = value.extract<std::string>();
        return name ? name.get() : std::string();
    }();
    std::string number;
    if (impl->lineId) {
        const logging::attribute_value value = impl->lineId.get_value();
        if (const auto counter = value.extract<unsigned int>())
            number = std::to_string(counter.get());
    }
    std::ostringstream out;
    out << "[" << localTimeText() << "][" << process << ":" << threadIdText() << ":" << number << "]["
        << static_cast<log_level>(::warn) << "] " << line;
    std::string text = out.str();
    if (text.empty() || text.back() != '\n')
        text += '\n';
    return text;
}

boost_logger::boost_logger(const std::string &logDir)
    : logDir(logDir), impl(new Impl(logDir))
{
}

boost_logger::~boost_logger()
{
    if (impl->sink)
        stop();
}

void boost_logger::init()
{
    const bool created = !impl->sink;
    if (created) {
        // A line the files have to tell about themselves becomes a record of the same layout, numbered
        // from the same counter, written by the files themselves: a record pushed from the sink's own
        // thread could arrive after stop() has taken the sink away.
        auto asRecord = [this](const std::string &line) { return warnRecord(line); };
        auto folder = std::make_shared<LogFolder>(logDir, asRecord);
        folder->setOwnerOnly(clientfiles::ownerOnly());
        // Found now rather than on the sink's thread, where it would cost every record.
        std::string reason;
        Impl *state = impl.get();
        folder->setWatcher([state](int error) { state->folderState(error); });
        if (!folder->openFolder(&reason))
            throw std::runtime_error(reason);
        {
            struct Handing {
                explicit Handing(DropCount *count) { gConstructingCount = count; }
                ~Handing() { gConstructingCount = nullptr; }
            } handing(impl->dropped.get());
            impl->sink = boost::make_shared<file_sink>(
                boost::make_shared<folder_backend>(folder, impl->dropped, asRecord));
        }
        // A file that cannot be written (disk full, no rights) loses records, not the process.
        impl->sink->set_exception_handler(logging::make_exception_suppressor());
    }

    impl->core = logging::core::get();
    impl->core->set_logging_enabled(true);
    // Our own thread id replaces Boost's, so the common attributes are added one by one.
    impl->core->add_global_attribute("LineID", attrs::counter<unsigned int>(1));
    impl->core->add_global_attribute("TimeStamp", attrs::local_clock());
    impl->core->add_global_attribute("ProcessID", attrs::current_process_id());
    {
        const logging::attribute_set globals = impl->core->get_global_attributes();
        const auto found = globals.find("LineID");
        if (found != globals.end())
            impl->lineId = found->second;
    }
    if (created)
        impl->core->add_sink(impl->sink);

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
        // Off before the sink goes: a record pushed in between would find no sink, and with none Boost.Log
        // falls back to printing on the console.
        impl->core->set_logging_enabled(false);
        impl->core->remove_sink(impl->sink);
    }
    impl->sink->stop();
    impl->sink->flush();
    // Lines dropped after the last record was written are told last.
    impl->sink->locked_backend()->writeDropped();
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

void boost_logger::tellWriteFailures(FailureTeller teller)
{
    int failure = 0;
    {
        std::lock_guard<std::mutex> lock(impl->tellMutex);
        impl->teller = std::move(teller);
        if (!impl->teller || impl->failure == 0 || !writereport::firstFailure(impl->folder))
            return;
        failure = impl->failure;
        teller = impl->teller;
    }
    teller(impl->folder, failure);
}

QString boost_logger::writeFailureText(const QString &folder, int error)
{
    return QCoreApplication::translate("boost_logger", "无法向文件夹 %1 写入日志：%2。在写入再次成功之前，日志记录会丢失。")
        .arg(folder, writecause::text(error));
}

void boost_logger::setBeforeRecord(void (*fn)())
{
    folder_backend::s_beforeRecord.store(fn, std::memory_order_release);
}

void boost_logger::write(int severity, const std::string &line)
{
    auto &source = threadSource();
    logging::record rec = source.open_record(logging::keywords::severity = static_cast<log_level>(severity));
    if (rec) {
        logging::record_ostream stream(rec);
        // Cut before it is queued (a reply body logged whole can be megabytes), and not inside a
        // UTF-8 sequence.
        if (line.size() > kLineBytes) {
            size_t end = kLineBytes;
            while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
                --end;
            stream.write(line.data(), std::streamsize(end));
        } else {
            stream << line;
        }
        stream << '\n';
        stream.flush();
        source.push_record(std::move(rec));
    }
}

void boost_logger::debug(const std::string &line) { write(::debug, line); }
void boost_logger::info(const std::string &line) { write(::info, line); }
void boost_logger::warn(const std::string &line) { write(::warn, line); }
void boost_logger::error(const std::string &line) { write(::error, line); }
void boost_logger::critical(const std::string &line) { write(::critical, line); }
