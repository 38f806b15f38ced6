// Fuzz target: any reply body of a switch through the reply envelope reader, and the Data it hands
// on through the readers the endpoints build their records with.
#include "devicemanage/deviceconfig.h"
#include "devicemanage/restrequest.h"
#include "fuzz/fuzzcheck.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace json = boost::json;

namespace {

// One list entry read the way the port and VLAN readers read theirs.
bool readEntry(const json::object &e)
{
    std::string name;
    uint32_t id = 0;
    int32_t small = 0;
    bool on = false;
    int64_t loose = 0;
    restdata::str(e, "PortName", name);
    restdata::low(e, "PortId", id);
    restdata::low(e, "PortType", small);
    restdata::flag(e, "IsPoeSupport", on);
    restdata::number(e, "Speed", loose);
    return true;
}

// Equal values; a number that Boost.JSON only holds as a double may come back one rounding step off
// after the Data text is parsed a second time (its parser is not exact to the last bit).
bool sameValue(const json::value &a, const json::value &b)
{
    if (a.is_double() && b.is_double()) {
        const double x = a.get_double();
        const double y = b.get_double();
        return x == y || std::fabs(x - y) <= 1e-15 * std::max(std::fabs(x), std::fabs(y));
    }
    if (a.kind() != b.kind())
        return false;
    if (a.is_array()) {
        const json::array &x = a.get_array();
        const json::array &y = b.get_array();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    if (a.is_object()) {
        const json::object &x = a.get_object();
        const json::object &y = b.get_object();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->key() != j->key() || !sameValue(i->value(), j->value()))
                return false;
        return true;
    }
    return a == b;
}

// The Data object of the body as the switch sent it, when it has one.
const json::value *sentData(const std::string &body, json::value &root)
{
    json::error_code ec;
    json::parse_options options;
    options.max_depth = 32;
    root = json::parse(body, ec, json::storage_ptr(), options);
    if (ec || !root.is_object())
        return nullptr;
    const json::value *response = root.get_object().if_contains("Response");
    if (!response || !response->is_object())
        return nullptr;
    const json::value *d = response->get_object().if_contains("Data");
    return d && d->is_object() ? d : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string body(reinterpret_cast<const char *>(data), size);
    std::string dataText = "stale";
    const int result = parseRestResponse(body, dataText);
    if (result == 60002)
        return 0;

    json::error_code ec;
    const json::value parsed = json::parse(dataText, ec);
    if (ec || !parsed.is_object())
        return 0; // a reading endpoint answers 60002
    const json::object &o = parsed.get_object();

    // Data taken from the envelope reaches the endpoint as the switch sent it.
    json::value root;
    const json::value *sent = sentData(body, root);
    if (result == 0 && sent)
        FUZZ_CHECK(sameValue(parsed, *sent));

    restdata::list(o, "PortNum", "PortList", readEntry, false, false);
    restdata::list(o, "VlanNum", "VlanList", readEntry, true, true);
    return 0;
}
