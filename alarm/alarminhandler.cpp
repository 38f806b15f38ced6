// The handler of POST /AlarmIn: a switch's JSON alarm body into the alarm store.
#include "alarm/alarminhandler.h"

#include "core/logger_iface.h"
#include "alarm/alarmmanage.h"
#include "alarm/mime_types.h"
#include "alarm/reply.h"
#include "alarm/request.h"

#include <boost/json.hpp>

#include <arpa/inet.h>

namespace {

// The switches expect this envelope byte for byte; "执行成功" goes out in the GBK code page.
const char kAcceptedReply[] =
    "{\"Response\":{\"ResponseURL\":\"/AlarmIn\",\"ResponseCode\":0,"
    "\"ResponseString\":\"\xD6\xB4\xD0\xD0\xB3\xC9\xB9\xA6\",\"StatusCode\":0}}";

bool readInteger(const boost::json::object &obj, const char *key, int64_t &out)
{
    const boost::json::value *v = obj.if_contains(key);
    if (!v || !v->is_int64())
        return false;
    out = v->get_int64();
    return true;
}

bool readText(const boost::json::object &obj, const char *key, std::string &out)
{
    const boost::json::value *v = obj.if_contains(key);
    if (!v || !v->is_string())
        return false;
    const boost::json::string &s = v->get_string();
    const std::string whole(s.data(), s.size());
    out = whole.substr(0, whole.find('\0'));
    return true;
}

} // namespace

bool parseAlarmBody(const std::string &content, SW_EVENT_INFO_S &alarm)
{
    boost::json::parse_options options;
    options.allow_comments = false;
    options.allow_trailing_commas = false;
    options.allow_invalid_utf8 = false;
    options.max_depth = 32;
    boost::system::error_code ec;
    const boost::json::value body = boost::json::parse(content, ec, boost::json::storage_ptr(), options);
    if (ec || !body.is_object())
        return false;
    const boost::json::object &obj = body.get_object();

    int64_t type = 0;
    int64_t level = 0;
    int64_t clientIp = 0;
    SW_EVENT_INFO_S parsed;
    if (!readInteger(obj, "Type", type) || !readInteger(obj, "Level", level)
        || !readText(obj, "AlarmTime", parsed.alarmTime) || !readText(obj, "Description", parsed.description)
        || !readInteger(obj, "ClientIp", clientIp))
        return false;
    parsed.type = static_cast<int32_t>(static_cast<uint32_t>(type));
    parsed.level = static_cast<int32_t>(static_cast<uint32_t>(level));
    // The switch sends the address bytes in network order read as one little-endian number.
    parsed.clientIp = ntohl(static_cast<uint32_t>(clientIp));
    alarm = std::move(parsed);
    return true;
}

void alarmInHandler(const http::server::request &req, http::server::reply &rep)
{
    using http::server::reply;
    std::shared_ptr<CAlarmManage> store = CAlarmManage::getInstance();
    if (!store->admitSender(req.remote_address)) {
        rep = reply::stock_reply(reply::forbidden);
        return;
    }

    // A body that cannot be used is the sender's error (400), not an empty success (204).
    SW_EVENT_INFO_S alarm;
    if (!parseAlarmBody(req.content, alarm)) {
        rep = reply::stock_reply(reply::bad_request);
        return;
    }

    // Stored before anyone hears of it, so a view that rebuilds on the notice finds it.
    store->insertAlarm(alarm);
    if (store->m_alarmCallback)
        store->m_alarmCallback(alarm);

    rep.status = reply::ok;
    rep.content.assign(kAcceptedReply, sizeof(kAcceptedReply) - 1);
    rep.headers.clear();
    rep.headers.push_back({"Content-Length", std::to_string(rep.content.size())});
    rep.headers.push_back({"Content-Type", http::server::mime_types::extension_to_type("json")});
}
