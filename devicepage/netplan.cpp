// Subnet arithmetic and the checks of the layer-2 network pages.
#include "devicepage/netplan.h"

#include "core/utils.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>

namespace netplan {

namespace {

bool validIp(const std::string &text)
{
    return isValidIp(text.c_str());
}

// A usable host address: a dotted quad that is neither 0.0.0.0 nor 255.255.255.255.
bool validHost(const std::string &text)
{
    return validIp(text) && text != "0.0.0.0" && text != "255.255.255.255";
}

// The step field holds digits (its validator); anything else is 0, as the page always read it. Capped
// at 2^32, which no subnet can hold, so the span of a batch never overflows.
uint64_t stepValue(const std::string &text)
{
    const uint64_t cap = uint64_t(1) << 32;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        v = std::min(cap, v * 10 + uint64_t(c - '0'));
    }
    return v;
}

Refusal refuse(Field field, const char *message)
{
    return Refusal{field, message};
}

} // namespace

uint32_t ipValue(const std::string &text)
{
    uint32_t value = 0;
    parseIpv4(text, &value);
    return value;
}

std::string ipText(uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (value >> 24) & 0xFF, (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                  value & 0xFF);
    return buf;
}

uint32_t networkAddress(uint32_t ip, uint32_t mask)
{
    return ip & mask;
}

uint32_t broadcastAddress(uint32_t ip, uint32_t mask)
{
    return ~mask | (ip & mask);
}

bool sameSubnet(uint32_t a, uint32_t b, uint32_t mask)
{
    return (a & mask) == (b & mask);
}

// The checks run in field order and return at the first failure, so the operator sees one message
// at a time, for the earliest bad field.
Refusal checkNetwork(const NetInput &in)
{
    if (in.ip.empty())
        return refuse(Field::Ip, QT_TRANSLATE_NOOP("CCommonDlg", "IP地址不能为空"));
    if (!validHost(in.ip))
        return refuse(Field::Ip, QT_TRANSLATE_NOOP("CCommonDlg", "IP地址不合法"));
    if (in.mask.empty())
        return refuse(Field::Mask, QT_TRANSLATE_NOOP("CCommonDlg", "子网掩码不能为空"));
    // A mask whose one-bits are not contiguous would be sent to the device as it stands.
    if (!validHost(in.mask) || !isValidMask(in.mask.c_str()))
        return refuse(Field::Mask, QT_TRANSLATE_NOOP("CCommonDlg", "子网掩码不合法"));
    if (in.gateway.empty())
        return refuse(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址不能为空"));
    if (!validIp(in.gateway))
        return refuse(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址不合法"));
    if (in.gateway != "0.0.0.0") {
        const uint32_t ip = ipValue(in.ip);
        const uint32_t mask = ipValue(in.mask);
        const uint32_t gw = ipValue(in.gateway);
        const uint32_t net = networkAddress(ip, mask);
        const uint32_t bcast = broadcastAddress(ip, mask);
        if (!sameSubnet(gw, ip, mask))
            return refuse(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址与IP地址不在同一网段!"));
        if (gw == net)
            return refuse(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址不可设置为网段地址!"));
        if (gw == bcast)
            return refuse(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址不可设置为广播地址!"));
        if (ip == net)
            return refuse(Field::Ip, QT_TRANSLATE_NOOP("CCommonDlg", "IP地址不可设置为网段地址!"));
        if (ip == bcast)
            return refuse(Field::Ip, QT_TRANSLATE_NOOP("CCommonDlg", "IP地址不可设置为广播地址!"));
    }
    if (in.user.empty())
        return refuse(Field::User, QT_TRANSLATE_NOOP("CCommonDlg", "用户名不能为空"));
    if (in.password.empty())
        return refuse(Field::Password, QT_TRANSLATE_NOOP("CCommonDlg", "密码不能为空"));
    // A default Refusal has field None, which ok() reads as passed.
    return Refusal();
}

BatchPlan planBatch(const BatchInput &in)
{
    BatchPlan plan;
    // Each failure returns a copy of the plan with its refusal set and no addresses.
    auto fail = [&plan](Field field, const char *message) {
        plan.refusal = refuse(field, message);
        return plan;
    };
    if (!validHost(in.start))
        return fail(Field::Start, QT_TRANSLATE_NOOP("CCommonDlg", "起始IP地址非法"));
    if (!validHost(in.mask) || !isValidMask(in.mask.c_str()))
        return fail(Field::Mask, QT_TRANSLATE_NOOP("CCommonDlg", "子网掩码非法"));
    if (!validIp(in.gateway))
        return fail(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址非法"));

    const uint32_t s = ipValue(in.start);
    const uint32_t m = ipValue(in.mask);
    const uint32_t g = ipValue(in.gateway);
    const uint32_t net = networkAddress(s, m);
    const uint32_t bcast = broadcastAddress(s, m);
    // A count of zero or less gives n = 0; if every check passes, the plan then has no refusal and
    // an empty address list.
    const uint64_t n = in.count > 0 ? uint64_t(in.count) : 0; // at most 2^31, so v * n fits

    if (s == net)
        return fail(Field::Start, QT_TRANSLATE_NOOP("CCommonDlg", "起始IP地址不可为网段地址"));
    // This is sameSubnet(g, s, m) written against the network address already computed.
    if ((g & m) != net)
        return fail(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址与起始IP地址不在同一网段!"));
    if (g == net)
        return fail(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址不可设置为网段地址!"));
    if (g == bcast)
        return fail(Field::Gateway, QT_TRANSLATE_NOOP("CCommonDlg", "网关地址不可设置为广播地址!"));
    if (in.step.empty())
        return fail(Field::Step, QT_TRANSLATE_NOOP("CCommonDlg", "步长不能为空"));
    // Text that is not all digits reads as 0 and is refused at the zero-step check below, after
    // the span checks, which a zero step always passes.
    const uint64_t v = stepValue(in.step);
    if (s == bcast)
        return fail(Field::Start, QT_TRANSLATE_NOOP("CCommonDlg", "IP地址不可为广播地址"));
    // Widened: the span of a large batch never wraps round to look like a small one.
    const uint64_t span = n > 1 ? v * (n - 1) : 0;
    // The last address would land exactly on the broadcast: start .10, mask /24, step 5 and 50
    // devices give span 245 and a last address of .255.
    if (uint64_t(s) + span == uint64_t(bcast))
        return fail(Field::Step,
                    QT_TRANSLATE_NOOP("CCommonDlg", "将要配置交换机的IP地址中包含广播地址，请修改步长或掩码!"));
    // The last address would pass beyond the broadcast: with 51 devices the span is 250, but only
    // 245 addresses remain above .10. bcast - s cannot wrap, because s lies in the subnet and is
    // not the broadcast.
    if (n > 1 && uint64_t(bcast - s) < span)
        return fail(Field::Step, QT_TRANSLATE_NOOP("CCommonDlg", "步长过大，IP地址数量不足!"));
    if (v == 0)
        return fail(Field::Step, QT_TRANSLATE_NOOP("CCommonDlg", "步长不能为0"));
    // The gateway keeps its address: a device given it would cut the subnet off its router.
    if (g == s)
        return fail(Field::Start, QT_TRANSLATE_NOOP("CCommonDlg", "起始IP地址不可为网关地址"));
    // The gateway is one of the planned addresses when its distance from the start is a multiple
    // of the step and the quotient is a device index: start .10, step 5 and gateway .20 give index
    // 2, which is refused once there are three devices or more.
    if (g > s && (uint64_t(g) - s) % v == 0 && (uint64_t(g) - s) / v < n)
        return fail(Field::Step,
                    QT_TRANSLATE_NOOP("CCommonDlg", "将要配置交换机的IP地址中包含网关地址，请修改起始IP地址或步长!"));
    if (in.user.empty())
        return fail(Field::User, QT_TRANSLATE_NOOP("CCommonDlg", "用户名不能为空"));
    if (in.password.empty())
        return fail(Field::Password, QT_TRANSLATE_NOOP("CCommonDlg", "密码不能为空"));

    plan.addresses.reserve(size_t(n));
    for (uint64_t i = 0; i < n; ++i)
        plan.addresses.push_back(ipText(uint32_t(s + i * v)));
    return plan;
}

} // namespace netplan
