// A fake device on one end of a veth pair: it sends announces of the private layer-2 protocol for
// the devices it is told to play and answers the commands addressed to them.
//
// Usage: fakedevice <interface>. Driven by lines on standard input, each answered by "ok" (or
// "error <why>") on standard output; "ready" is printed once the capture runs. Texts are single
// words, "-" for an empty one.
//   device <mac> <ip> <serial> <model> <name> [<deviceTime> <dynamicFactor>]   add or replace
//   announce <mac> <period ms>      announce at once and then every period; 0: this one only
//   reply <mac> <code>|none         answer commands to mac with code (default 0), or stay silent
//   raw <hex>                       send one frame as given
//   marked on|off                   announce serial, model and name with the fake switch's markup
//                                   (kFakeMark) at their end, as a device whose names hold markup
//   quit
// Every private frame the device receives that it did not send is printed as "rx <hex>".
#include "../fakeswitch/fakemark.h"

#include <pcap.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

struct Device {
    std::array<uint8_t, 6> mac{};
    std::array<uint8_t, 4> ip{};
    std::string serial, model, name, deviceTime, factor;
    int periodMs = 0;
    Clock::time_point next;
    int reply = 0; // -1: no reply
};

bool parseMac(const std::string &text, std::array<uint8_t, 6> &out)
{
    unsigned v[6];
    if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        out[size_t(i)] = uint8_t(v[i]);
    return true;
}

bool parseIp(const std::string &text, std::array<uint8_t, 4> &out)
{
    unsigned v[4];
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = uint8_t(v[i]);
    return true;
}

std::string word(const std::string &w)
{
    return w == "-" ? std::string() : w;
}

std::string hexOf(const uint8_t *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

bool fromHex(const std::string &text, Bytes &out)
{
    if (text.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned v;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &v) != 1)
            return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

void put(Bytes &f, size_t at, const std::string &text)
{
    if (f.size() < at + text.size() + 1)
        f.resize(at + text.size() + 1, 0);
    std::memcpy(f.data() + at, text.data(), text.size());
}

Bytes announceFrame(const Device &d, bool marked)
{
    const std::string mark = marked ? kFakeMark : "";
    Bytes f(180, 0);
    std::fill(f.begin(), f.begin() + 6, 0xff);
    std::copy(d.mac.begin(), d.mac.end(), f.begin() + 6);
    f[12] = 0x8a, f[13] = 0x9a, f[14] = 0xaa, f[15] = 0x01;
    std::copy(d.mac.begin(), d.mac.end(), f.begin() + 16);
    std::copy(d.ip.begin(), d.ip.end(), f.begin() + 24);
    put(f, 28, (d.serial + mark).substr(0, 31));
    put(f, 60, (d.model + mark).substr(0, 31));
    put(f, 92, (d.name + mark).substr(0, 63));
    put(f, 156, d.deviceTime.substr(0, 23));
    put(f, 180, d.factor);
    return f;
}

class FakeDevice
{
public:
    pcap_t *pcap = nullptr;
    std::map<std::string, Device> devices; // by MAC text as given
    bool marked = false;

    bool send(Bytes f)
    {
        if (f.size() < 60)
            f.resize(60, 0); // like a real adapter: libnet and pcap do not pad
        return pcap_inject(pcap, f.data(), f.size()) == int(f.size());
    }

    Device *find(const uint8_t *mac)
    {
        for (auto &kv : devices) {
            if (std::equal(kv.second.mac.begin(), kv.second.mac.end(), mac))
                return &kv.second;
        }
        return nullptr;
    }

    void onFrame(const uint8_t *p, size_t len)
    {
        if (len < 16 || p[12] != 0x8a || p[13] != 0x9a)
            return;
        std::cout << "rx " << hexOf(p, len) << std::endl;
        const unsigned sub = unsigned(p[14] << 8 | p[15]);
        if (sub != 0xaa02 && sub != 0xaa03)
            return;
        Device *d = find(p);
        if (!d || d->reply < 0)
            return;
        Bytes r(19, 0);
        std::copy(p + 6, p + 12, r.begin());
        std::copy(d->mac.begin(), d->mac.end(), r.begin() + 6);
        r[12] = 0x8a, r[13] = 0x9a, r[14] = 0xa0, r[15] = 0x02;
        r[16] = uint8_t(d->reply);
        send(r);
    }

    std::string command(const std::string &line)
    {
        std::istringstream in(line);
        std::string verb;
        in >> verb;
        if (verb == "device") {
            std::string mac, ip, serial, model, name, time = "-", factor = "-";
            in >> mac >> ip >> serial >> model >> name;
            if (!in)
                return "error device needs mac ip serial model name";
            in >> time >> factor;
            Device d;
            if (!parseMac(mac, d.mac) || !parseIp(ip, d.ip))
                return "error bad mac or ip";
            d.serial = word(serial), d.model = word(model), d.name = word(name);
            d.deviceTime = word(time), d.factor = word(factor);
            auto old = devices.find(mac);
            if (old != devices.end()) {
                d.periodMs = old->second.periodMs, d.next = old->second.next, d.reply = old->second.reply;
            }
            devices[mac] = d;
            return "ok";
        }
        if (verb == "announce") {
            std::string mac;
            int ms = 0;
            in >> mac >> ms;
            auto it = devices.find(mac);
            if (it == devices.end())
                return "error unknown device";
            it->second.periodMs = ms;
            it->second.next = Clock::now();
            if (ms <= 0 && !send(announceFrame(it->second, marked)))
                return "error send failed";
            return "ok";
        }
        if (verb == "reply") {
            std::string mac, code;
            in >> mac >> code;
            auto it = devices.find(mac);
            if (it == devices.end())
                return "error unknown device";
            it->second.reply = code == "none" ? -1 : std::stoi(code);
            return "ok";
        }
        if (verb == "marked") {
            std::string on;
            in >> on;
            if (on != "on" && on != "off")
                return "error marked needs on or off";
            marked = on == "on";
            return "ok";
        }
        if (verb == "raw") {
            std::string hex;
            in >> hex;
            Bytes f;
            if (!fromHex(hex, f) || f.empty())
                return "error bad hex";
            return send(f) ? "ok" : "error send failed";
        }
        return "error unknown command";
    }

    // Sends the announces that are due; returns the milliseconds until the next one (-1: none).
    int announceDue()
    {
        const Clock::time_point now = Clock::now();
        int wait = -1;
        for (auto &kv : devices) {
            Device &d = kv.second;
            if (d.periodMs <= 0)
                continue;
            if (d.next <= now) {
                send(announceFrame(d, marked));
                d.next = now + std::chrono::milliseconds(d.periodMs);
            }
            const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(d.next - now).count());
            wait = wait < 0 ? std::max(ms, 0) : std::min(wait, std::max(ms, 0));
        }
        return wait;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <interface>\n", argv[0]);
        return 2;
    }
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    FakeDevice dev;
    dev.pcap = pcap_create(argv[1], errbuf);
    if (!dev.pcap || pcap_set_snaplen(dev.pcap, 65536) || pcap_set_promisc(dev.pcap, 1)
        || pcap_set_immediate_mode(dev.pcap, 1) || pcap_activate(dev.pcap) < 0) {
        std::fprintf(stderr, "fakedevice: cannot open %s: %s\n", argv[1], dev.pcap ? pcap_geterr(dev.pcap) : errbuf);
        return 1;
    }
    struct bpf_program prog;
    if (pcap_compile(dev.pcap, &prog, "ether proto 0x8A9A", 1, PCAP_NETMASK_UNKNOWN) < 0
        || pcap_setfilter(dev.pcap, &prog) < 0 || pcap_setdirection(dev.pcap, PCAP_D_IN) < 0
        || pcap_setnonblock(dev.pcap, 1, errbuf) < 0) {
        std::fprintf(stderr, "fakedevice: cannot set up the capture: %s\n", pcap_geterr(dev.pcap));
        return 1;
    }
    pcap_freecode(&prog);
    std::cout << "ready" << std::endl;

    std::string pending;
    for (;;) {
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {pcap_get_selectable_fd(dev.pcap), POLLIN, 0}};
        const int wait = dev.announceDue();
        if (poll(fds, 2, wait < 0 ? 1000 : wait) < 0)
            continue;
        if (fds[1].revents & POLLIN) {
            struct pcap_pkthdr *h;
            const u_char *data;
            while (pcap_next_ex(dev.pcap, &h, &data) == 1)
                dev.onFrame(data, h->caplen);
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0)
                break; // the test went away
            pending.append(buf, size_t(n));
            size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                if (line == "quit") {
                    pcap_close(dev.pcap);
                    return 0;
                }
                std::cout << dev.command(line) << std::endl;
            }
        }
    }
    pcap_close(dev.pcap);
    return 0;
}
