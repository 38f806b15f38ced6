// The routes of the alarm listener: exact URI to handler.
#include "alarm/route_table.h"

#include "alarm/alarminhandler.h"
#include "alarm/reply.h"
#include "alarm/request.h"

namespace http {
namespace server {

const route route_table[1] = {
    {"/AlarmIn", &alarmInHandler},
};

void dispatch(const request &req, reply &rep)
{
    for (const route &r : route_table) {
        if (req.uri == r.uri) {
            r.handler(req, rep);
            return;
        }
    }
    rep = reply::stock_reply(reply::not_found);
}

} // namespace server
} // namespace http
