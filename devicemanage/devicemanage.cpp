// The device manager's instance, its two lists, discovery, and the aging pass with its thread.
#include "devicemanage/devicemanage.h"

#include "core/localconfig.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "core/utils.h"
#include "devicemanage/curlclient.h"
#include "devicemanage/deviceconfig.h"
#include "devicemanage/l2frame.h"
#include "devicemanage/restrequest.h"
#include "platform/clock.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/random.h>
#include <unistd.h>

struct CDeviceManage::SteadyTimer : boost::asio::steady_timer {
    using boost::asio::steady_timer::steady_timer;
};

namespace {
std::mutex gInstanceMutex;
std::shared_ptr<CDeviceManage> gInstance;

// The REST layer's question before a request's own login.
int guardRelogin(const std::string &ip, const SW_AUTH_INFO_S &auth)
{
    const std::shared_ptr<CDeviceManage> manager = std::atomic_load(&gInstance);
    return manager ? manager->reloginHeld(ip, auth) : 0;
}

uint64_t macKey(const uint8_t *bytes)
{
    uint64_t key = 0;
    for (int i = 0; i < 6; ++i)
        key = key << 8 | bytes[i];
    return key;
}

int lowerHexDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The key of a MAC stored as an announce gives it ("aa:bb:cc:dd:ee:ff"); false for any other text,
// which no announce's MAC equals.
bool macKeyOf(const std::string &text, uint64_t *key)
{
    if (text.size() != 17)
        return false;
    uint64_t value = 0;
    for (size_t i = 0; i < 17; ++i) {
        if (i % 3 == 2) {
            if (text[i] != ':')
                return false;
            continue;
        }
        const int digit = lowerHexDigit(text[i]);
        if (digit < 0)
            return false;
        value = value << 4 | uint64_t(digit);
    }
    *key = value;
    return true;
}

uint64_t rotl(uint64_t x, int bits)
{
    return x << bits | x >> (64 - bits);
}

void sipRound(uint64_t &v0, uint64_t &v1, uint64_t &v2, uint64_t &v3)
{
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
}

// 16 bytes from the kernel's random source. Should it fail (a kernel without getrandom), the key is
// made of what differs between runs (the clocks, the process id, where the stack and the heap lie),
// weaker than a random one, and the log says so.
CDeviceManage::SeenKey drawSeenKey()
{
    uint64_t words[2] = {0, 0};
    auto *bytes = reinterpret_cast<unsigned char *>(words);
    size_t got = 0;
    while (got < sizeof words) {
        const ssize_t n = ::getrandom(bytes + got, sizeof words - got, 0);
        if (n > 0)
            got += size_t(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    CDeviceManage::SeenKey key;
    if (got == sizeof words) {
        key.k0 = words[0];
        key.k1 = words[1];
        return key;
    }
    const int error = errno;
    const std::unique_ptr<int> heap(new int(0));
    key.k0 = uint64_t(std::chrono::system_clock::now().time_since_epoch().count()) ^ uint64_t(uintptr_t(&words));
    key.k1 = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^ uint64_t(::getpid()) << 40
             ^ uint64_t(uintptr_t(heap.get()));
    // Each word mixed under the other, so that neither is a clock reading or an address as such.
    key.k0 = CDeviceManage::seenHash(key.k0, CDeviceManage::SeenKey{key.k1, 0x5bd1e995u});
    key.k1 = CDeviceManage::seenHash(key.k1, CDeviceManage::SeenKey{key.k0, 0x27d4eb2fu});
    ZLOG_WARN("Discovered devices: no random source (getrandom: " << std::strerror(error)
              << "), the seen table's key is made from the clocks");
    return key;
}

int64_t msOf(LineRate::Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
} // namespace

uint64_t CDeviceManage::seenHash(uint64_t mac, const SeenKey &key)
{
    uint64_t v0 = key.k0 ^ 0x736f6d6570736575ull, v1 = key.k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = key.k0 ^ 0x6c7967656e657261ull, v3 = key.k1 ^ 0x7465646279746573ull;
    // One message word, then the last block: no bytes left over, the length (8) in its top byte.
    const uint64_t last = uint64_t(8) << 56;
    for (const uint64_t m : {mac, last}) {
        v3 ^= m;
        sipRound(v0, v1, v2, v3);
        sipRound(v0, v1, v2, v3);
        v0 ^= m;
    }
    v2 ^= 0xff;
    for (int i = 0; i < 4; ++i)
        sipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
}

CDeviceManage::SeenKey CDeviceManage::seenTableKey()
{
    std::lock_guard<std::mutex> lock(discoveredMutex);
    return seenKey;
}

void CDeviceManage::setSeenKeyForTests(const SeenKey &key)
{
    std::lock_guard<std::mutex> lock(discoveredMutex);
    seenKey = key;
    seenTable.reset();
}

void CDeviceManage::FreeDeleter::operator()(Seen *p) const
{
    std::free(p);
}

LineRate::Clock::time_point CDeviceManage::steadyNow()
{
    return LineRate::Clock::time_point(std::chrono::milliseconds(platform::steadyMs()));
}

std::shared_ptr<CDeviceManage> CDeviceManage::getInstance()
{
    // Capture threads ask for the instance on every frame: no lock once it exists.
    std::shared_ptr<CDeviceManage> p = std::atomic_load(&gInstance);
    if (!p) {
        std::lock_guard<std::mutex> lock(gInstanceMutex);
        p = std::atomic_load(&gInstance);
        if (!p) {
            p.reset(new CDeviceManage);
            std::atomic_store(&gInstance, p);
            setReloginGuard(&guardRelogin);
        }
    }
    return p;
}

CDeviceManage::CDeviceManage()
    : agingContext(new boost::asio::io_context), agingTimer(new SteadyTimer(*agingContext)),
      lineTimer(new SteadyTimer(*agingContext)),
      statusContext(new boost::asio::io_context), statusTimer(new SteadyTimer(*statusContext))
{
    seenKey = drawSeenKey();
}

CDeviceManage::~CDeviceManage()
{
    shutdown();
}

int CDeviceManage::getAddedDevices(std::vector<ADDED_DEVICE_S> &out)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    out = addedDevices;
    return 0;
}

int CDeviceManage::findAddedDevice(std::string ip, ADDED_DEVICE_S *out)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    for (const ADDED_DEVICE_S &item : addedDevices) {
        if (item.dev.ip == ip) {
            if (out)
                *out = item;
            return 0;
        }
    }
    return RC_PARAM;
}

void CDeviceManage::getDiscoveredDevices(std::vector<DISCOVERED_DEVICE_S> &out)
{
    std::lock_guard<std::mutex> lock(discoveredMutex);
    // Assigned in place: the strings of a copy taken every few seconds keep their buffers.
    out.resize(discoveredCount);
    size_t i = 0;
    for (uint32_t slot = listHead; slot != kNoSlot; slot = discoveredSlots[slot].next)
        out[i++] = discoveredSlots[slot].dev;
}

bool CDeviceManage::isInitDone() const
{
    return initDone.load();
}

bool CDeviceManage::isManagedAddress(const std::string &ip) const
{
    std::lock_guard<std::mutex> lock(managedMutex);
    return managedAddresses.count(ip) != 0;
}

void CDeviceManage::syncManagedAddresses()
{
    std::unordered_set<std::string> addresses;
    std::unordered_set<uint64_t> macs;
    for (const ADDED_DEVICE_S &item : addedDevices) {
        addresses.insert(item.dev.ip);
        uint64_t key = 0;
        if (macKeyOf(item.dev.mac, &key))
            macs.insert(key);
    }
    std::lock_guard<std::mutex> lock(managedMutex);
    managedAddresses.swap(addresses);
    addedMacKeys.swap(macs);
}

bool CDeviceManage::mayMatchAdded(const l2frame::AnnounceView &announce) const
{
    std::lock_guard<std::mutex> lock(managedMutex);
    return addedMacKeys.count(macKey(announce.mac)) != 0;
}

int CDeviceManage::newDeviceFound(const l2frame::AnnounceView &announce)
{
    int64_t firstMs = -1;
    if (!mayMatchAdded(announce)) {
        std::lock_guard<std::mutex> lock(discoveredMutex);
        discoveredKey.resize(17);
        l2frame::writeMacText(announce.mac, &discoveredKey[0]);
        const auto found = discoveredIndex.find(discoveredKey);
        char ip[15];
        const std::string_view address(ip, l2frame::ipText(announce.ip, ip));
        if (found != discoveredIndex.end() && discoveredSlots[found->second].dev.ip == address) {
            // What newDeviceFound(rec) takes from an announce at the same address, assigned into
            // the strings the entry already holds.
            DISCOVERED_DEVICE_S &entry = discoveredSlots[found->second].dev;
            entry.dynamicFactor.assign(announce.dynamicFactor.data(), announce.dynamicFactor.size());
            entry.deviceTime.assign(announce.deviceTime.data(), announce.deviceTime.size());
            entry.lastSeen = announce.lastSeen;
            entry.name.assign(announce.name.data(), announce.name.size());
            // The devices listed before a flood (the operator's own) announce through here: their span
            // grows with every announce, which is what keeps their place once the list is full.
            announcedAgain(found->second, platform::steadyMs(), false);
            return 0;
        }
        // No managed switch can be this device: a new one is turned away here, before a record is
        // built, so that a flood of new MACs costs a look-up and a slot of the seen table each.
        if (found == discoveredIndex.end() && discoveredCount >= kMaxDiscovered) {
            const LineRate::Clock::time_point now = steadyNow();
            if (!makeRoomFor(macKey(announce.mac), msOf(now), &firstMs)) {
                turnAway(now);
                return 0;
            }
        }
    }
    DISCOVERED_DEVICE_S rec;
    l2frame::fillAnnounce(announce, rec);
    return listAnnounced(rec, firstMs);
}

bool CDeviceManage::isManagedMac(const std::string &mac) const
{
    uint64_t key = 0;
    if (!macKeyOf(mac, &key))
        return false;
    std::lock_guard<std::mutex> lock(managedMutex);
    return addedMacKeys.count(key) != 0;
}

int CDeviceManage::newDeviceFound(DISCOVERED_DEVICE_S &rec)
{
    return listAnnounced(rec, -1);
}

int CDeviceManage::listAnnounced(DISCOVERED_DEVICE_S &rec, int64_t firstMs)
{
    modifyAddedDeivce(rec);
    // A managed switch is always listed, at its saved address or another one (DHCP, a change made
    // elsewhere): its commands and its "added" mark depend on it, and at a new address the operator
    // must be able to find it.
    const bool managed = rec.added != 0 || isManagedMac(rec.mac);

    std::lock_guard<std::mutex> lock(discoveredMutex);
    const LineRate::Clock::time_point now = steadyNow();
    const auto found = discoveredIndex.find(rec.mac);
    if (found != discoveredIndex.end()) {
        DISCOVERED_DEVICE_S &entry = discoveredSlots[found->second].dev;
        if (entry.ip != rec.ip) {
            // One MAC at a new address in every frame is a flood of these: ten a second, the rest counted.
            if (addressLines.take(now))
                ZLOG_INFO("Device[" << rec.mac << "] ipaddr change [" << entry.ip << "]->[" << rec.ip << "]");
            entry.ip = rec.ip;
            entry.added = rec.added;
        } else if (rec.added != 0) {
            // A managed switch at its listed address: marked from its first announce after its MAC was
            // learnt (a switch added by its address alone learns it from its own read).
            entry.added = 1;
        }
        entry.dynamicFactor = rec.dynamicFactor;
        entry.deviceTime = rec.deviceTime;
        entry.lastSeen = rec.lastSeen;
        entry.name = rec.name;
        announcedAgain(found->second, msOf(now), managed);
        tellCounts(takeDueCounts(now, false));
        return 0;
    }
    // The room made before the record was built may have been taken meanwhile by another adapter's
    // announce: the rule is applied again.
    if (!managed && discoveredCount >= kMaxDiscovered) {
        uint64_t key = 0;
        if (!macKeyOf(rec.mac, &key) || !makeRoomFor(key, msOf(now), &firstMs)) {
            turnAway(now);
            return 0;
        }
    }
    appendDiscovered(rec, firstMs >= 0 ? firstMs : msOf(now), msOf(now), managed);
    if (newDeviceLines.take(now))
        ZLOG_INFO("New Device detect, MAC[" << rec.mac << "], ip[" << rec.ip << "]");
    tellCounts(takeDueCounts(now, false));
    return 0;
}

void CDeviceManage::appendDiscovered(const DISCOVERED_DEVICE_S &rec, int64_t firstMs, int64_t nowMs, bool managed)
{
    uint32_t slot;
    if (freeSlots.empty()) {
        slot = uint32_t(discoveredSlots.size());
        discoveredSlots.emplace_back();
    } else {
        slot = freeSlots.back();
        freeSlots.pop_back();
    }
    Listed &e = discoveredSlots[slot];
    e.dev = rec;
    e.firstMs = std::min(firstMs, nowMs);
    e.lastMs = nowMs;
    e.next = kNoSlot;
    e.prev = listTail;
    if (listTail != kNoSlot)
        discoveredSlots[listTail].next = slot;
    else
        listHead = slot;
    listTail = slot;
    e.inGiveWay = false;
    if (!managed)
        linkGiveWayLast(slot);
    discoveredIndex.emplace(rec.mac, slot);
    ++discoveredCount;
}

void CDeviceManage::eraseDiscovered(uint32_t slot)
{
    Listed &e = discoveredSlots[slot];
    unlinkGiveWay(slot);
    (e.prev != kNoSlot ? discoveredSlots[e.prev].next : listHead) = e.next;
    (e.next != kNoSlot ? discoveredSlots[e.next].prev : listTail) = e.prev;
    e.prev = e.next = kNoSlot;
    discoveredIndex.erase(e.dev.mac);
    freeSlots.push_back(slot);
    --discoveredCount;
}

void CDeviceManage::unlinkGiveWay(uint32_t slot)
{
    Listed &e = discoveredSlots[slot];
    if (!e.inGiveWay)
        return;
    (e.wayPrev != kNoSlot ? discoveredSlots[e.wayPrev].wayNext : wayHead) = e.wayNext;
    (e.wayNext != kNoSlot ? discoveredSlots[e.wayNext].wayPrev : wayTail) = e.wayPrev;
    e.wayPrev = e.wayNext = kNoSlot;
    e.inGiveWay = false;
}

void CDeviceManage::linkGiveWayLast(uint32_t slot)
{
    Listed &e = discoveredSlots[slot];
    e.wayNext = kNoSlot;
    e.wayPrev = wayTail;
    (wayTail != kNoSlot ? discoveredSlots[wayTail].wayNext : wayHead) = slot;
    wayTail = slot;
    e.inGiveWay = true;
}

void CDeviceManage::announcedAgain(uint32_t slot, int64_t nowMs, bool managed)
{
    Listed &e = discoveredSlots[slot];
    e.lastMs = std::max(e.lastMs, nowMs);
    if (e.inGiveWay && e.wayNext == kNoSlot && !managed)
        return; // already last: the steady stream of one device costs nothing more
    unlinkGiveWay(slot);
    if (!managed)
        linkGiveWayLast(slot);
}

bool CDeviceManage::makeRoomFor(uint64_t mac, int64_t nowMs, int64_t *firstMs)
{
    if (!seenTable) {
        // Zero-filled pages straight from the system: the table takes memory as the slots are used.
        seenTable.reset(static_cast<Seen *>(std::calloc(kSeenSlots, sizeof(Seen))));
        if (!seenTable)
            return false; // without it the list stays first come
    }
    const uint64_t hash = seenHash(mac, seenKey);
    Seen &seen = seenTable.get()[hash & (kSeenSlots - 1)];
    const uint32_t fingerprint = std::max<uint32_t>(uint32_t(hash >> 32), 1);
    const uint32_t nowStamp = uint32_t(uint64_t(nowMs));
    // Differences wrap with the stamps' 32 bits (49 days).
    if (seen.fingerprint != fingerprint || uint32_t(nowStamp - seen.lastMs) > uint32_t(kSeenForgetMs)) {
        // The first sighting, a slot another MAC has since taken, or a MAC silent for longer than a
        // listed entry would have stayed: its span starts now.
        seen = Seen{fingerprint, nowStamp, nowStamp};
        return false;
    }
    seen.lastMs = nowStamp;
    const int64_t span = int64_t(uint32_t(nowStamp - seen.firstMs));
    if (span < kSeenAgainMs || wayHead == kNoSlot)
        return false; // the same frame on two adapters; or every entry is a managed switch
    const uint32_t oldest = wayHead;
    Listed &e = discoveredSlots[oldest];
    if (e.lastMs - e.firstMs >= span) {
        // It has announced over a longer time than the newcomer: it stays, and the next newcomer is
        // weighed against the entry after it.
        unlinkGiveWay(oldest);
        linkGiveWayLast(oldest);
        return false;
    }
    eraseDiscovered(oldest);
    *firstMs = nowMs - span;
    return true;
}

void CDeviceManage::turnAway(LineRate::Clock::time_point now)
{
    unlistedLines.hold(1);
    unlistedTotal.fetch_add(1, std::memory_order_relaxed);
    lastUnlistedMs.store(msOf(now), std::memory_order_relaxed);
    tellCounts(takeDueCounts(now, false));
}

bool CDeviceManage::discoveredListOverflowing() const
{
    const int64_t last = lastUnlistedMs.load(std::memory_order_relaxed);
    if (last < 0)
        return false;
    return platform::steadyMs() - last < int64_t(kUnlistedShownSeconds) * 1000;
}

CDeviceManage::HeldCounts CDeviceManage::takeDueCounts(LineRate::Clock::time_point now, bool force)
{
    HeldCounts c;
    c.newDevices = newDeviceLines.due(now, force);
    c.addressChanges = addressLines.due(now, force);
    c.aging = agingLines.due(now, force);
    c.unlisted = unlistedLines.due(now, force);
    return c;
}

void CDeviceManage::tellCounts(const HeldCounts &c)
{
    if (c.newDevices > 0)
        ZLOG_INFO("New Device detect lines held back (over 10 a second): " << c.newDevices);
    if (c.addressChanges > 0)
        ZLOG_INFO("Device ipaddr change lines held back (over 10 a second): " << c.addressChanges);
    if (c.aging > 0)
        ZLOG_DEBUG("Device aging lines held back (over 10 a second): " << c.aging);
    if (c.unlisted > 0)
        ZLOG_WARN("Discovered devices: list full at " << kMaxDiscovered << "; " << c.unlisted
                                                      << " announces of devices not listed in the last second");
}

void CDeviceManage::tellDiscoveryCounts(bool force)
{
    HeldCounts c;
    {
        std::lock_guard<std::mutex> lock(discoveredMutex);
        c = takeDueCounts(steadyNow(), force);
    }
    tellCounts(c);
}

void CDeviceManage::saveAnnouncedChanges(bool force)
{
    uint64_t offline = 0;
    {
        std::lock_guard<std::mutex> lock(addedMutex);
        if (announcedUnsaved) {
            announcedUnsaved = false;
            // A failed save is logged and told once per file by the save itself; the next announce
            // that changes the list marks it again.
            CLocalConfig::getInstance()->saveSwList(addedDevices);
        }
        offline = offlineLines.due(steadyNow(), force);
    }
    if (offline > 0)
        ZLOG_INFO("Added Device offline lines held back (over 10 a second): " << offline);
}

int CDeviceManage::updateDiscoveredInfo(DISCOVERED_DEVICE_S &rec)
{
    // A record with a MAC is that device, and only where it is still found at the record's address:
    // another device announcing the same address is not it, nor is the device's entry at an address
    // it moved to since. A record without one (an address typed, a delete) is the first at the address.
    const std::string mac = rec.mac.empty() ? std::string() : normalizedMac(rec.mac);
    std::lock_guard<std::mutex> lock(discoveredMutex);
    for (uint32_t slot = listHead; slot != kNoSlot; slot = discoveredSlots[slot].next) {
        DISCOVERED_DEVICE_S &entry = discoveredSlots[slot].dev;
        if (entry.ip == rec.ip && (mac.empty() || normalizedMac(entry.mac) == mac)) {
            entry.added = rec.added;
            // A switch just added never gives way, from now on rather than from its next announce; one
            // no longer managed joins the give-way order at its back.
            if (entry.added)
                unlinkGiveWay(slot);
            else if (!discoveredSlots[slot].inGiveWay && !isManagedMac(entry.mac))
                linkGiveWayLast(slot);
            rec = entry;
            break;
        }
    }
    return 0;
}

bool CDeviceManage::otherDeviceFoundAt(const std::string &ip, const std::string &mac)
{
    const std::string own = normalizedMac(mac);
    std::lock_guard<std::mutex> lock(discoveredMutex);
    for (uint32_t slot = listHead; slot != kNoSlot; slot = discoveredSlots[slot].next) {
        const DISCOVERED_DEVICE_S &entry = discoveredSlots[slot].dev;
        if (entry.ip == ip && normalizedMac(entry.mac) != own)
            return true;
    }
    return false;
}

// Matching of an announce against the managed switches, by MAC alone. An entry without a MAC (an
// address typed at an add whose login the switch did not accept) takes nothing from an announce at its
// address, which any station may send: the MAC comes from the switch's own read after a login it
// accepted (the status pass, a typed login), and that MAC's next announce marks its row.
int CDeviceManage::modifyAddedDeivce(DISCOVERED_DEVICE_S &rec)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    bool changed = false;
    // The stored MAC may be spelt as the switch's own read gave it.
    const std::string mac = normalizedMac(rec.mac);
    for (ADDED_DEVICE_S &item : addedDevices) {
        if (item.dev.mac.empty() || normalizedMac(item.dev.mac) != mac)
            continue;
        if (item.dev.ip == rec.ip) {
            item.dev.lastSeen = rec.lastSeen;
            if (rec.name != item.devName) {
                item.devName = rec.name;
                item.dev.name = rec.name;
                changed = true;
            }
            item.nameUnset = false;
            rec.added = 1;
        } else if (item.auth.loginState == 1) {
            item.auth.loginState = 0;
            changed = true;
            if (offlineLines.take(steadyNow()))
                ZLOG_INFO("Added Device ipaddr[" << item.dev.ip << "] change, set device offline.");
        }
    }
    // Saved within a second by the aging thread: an announce may come in every frame.
    if (changed)
        announcedUnsaved = true;
    return 0;
}

void CDeviceManage::deviceAging()
{
    const int64_t now = platform::nowSeconds();
    const LineRate::Clock::time_point lineNow = steadyNow();
    std::lock_guard<std::mutex> lock(discoveredMutex);
    for (uint32_t slot = listHead; slot != kNoSlot;) {
        const uint32_t next = discoveredSlots[slot].next;
        const DISCOVERED_DEVICE_S &entry = discoveredSlots[slot].dev;
        if (now - entry.lastSeen > 30) {
            if (agingLines.take(lineNow))
                ZLOG_DEBUG("Device[" << entry.mac << "] aging, devtime [" << entry.lastSeen
                                     << "], current timestamp[" << now << "].");
            {
                std::lock_guard<std::mutex> addedLock(addedMutex);
                // A refused pair stays refused: state 0 would have the status pass send it again.
                for (ADDED_DEVICE_S &item : addedDevices) {
                    if (item.dev.ip == entry.ip && item.auth.loginState != 2)
                        item.auth.loginState = 0;
                }
            }
            eraseDiscovered(slot);
        }
        slot = next;
    }
    tellCounts(takeDueCounts(lineNow, false));
}

// Takes back a command's login record.
int CDeviceManage::updateDeviceAuth(std::string ip, const SW_AUTH_INFO_S &auth, bool keepState, ListSave *listSave)
{
    return storeAuth(ip, false, auth, keepState, false, listSave);
}

int CDeviceManage::handBackAuth(std::string ip, const SW_AUTH_INFO_S &auth, bool changed)
{
    return storeAuth(ip, false, auth, !changed, true, nullptr);
}

int CDeviceManage::storeAuth(const std::string &key, bool byMac, const SW_AUTH_INFO_S &auth, bool keepState,
                            bool handBack, ListSave *listSave)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    for (ADDED_DEVICE_S &item : addedDevices) {
        if (byMac ? !isSwitchOf(item, key) : item.dev.ip != key)
            continue;
        // A window that met a refusal of the pair the manager holds hands it over as such: kept, with
        // its code, as credentialsRefused keeps it.
        const bool samePair = item.auth.username == auth.username && item.auth.password == auth.password;
        if (handBack && !keepState && samePair && auth.loginState == 2) {
            item.auth.nonce = auth.nonce;
            markRefused(item, auth.refusal);
            return 0;
        }
        // What a window saw of a pair the manager holds back (a state from before the refusal, an
        // offline read) never lifts the hold: only a login the operator types does.
        if (handBack && !keepState && samePair
            && !decideLogin(item, savedPairsHeldBack(), LoginPath::HandBack).sendStored)
            keepState = true;
        // An unchanged record is an older copy: its credentials may be ones a re-login has replaced.
        if (!keepState) {
            if (item.auth.username != auth.username || item.auth.password != auth.password)
                item.pairFromFile = false;
            item.auth.username = auth.username;
            item.auth.password = auth.password;
            item.auth.loginState = auth.loginState;
            item.auth.refusal = auth.loginState == 2 ? auth.refusal : 0;
        }
        item.auth.nonce = auth.nonce;
        // The password hash is a secret: the line names the switch and the user only.
        std::printf("!!!!!!update dev ip[%s], username[%s]\n", item.dev.ip.c_str(), item.auth.username.c_str());
        std::fflush(stdout);
        saveTakenChange(listSave);
        return 0;
    }
    return RC_CLIENT;
}

int CDeviceManage::credentialsRefused(std::string ip, const SW_AUTH_INFO_S &refused, int code,
                                      SW_AUTH_INFO_S *current)
{
    std::lock_guard<std::mutex> lock(addedMutex);
    ADDED_DEVICE_S *item = nullptr;
    for (ADDED_DEVICE_S &entry : addedDevices) {
        if (entry.dev.ip == ip) {
            item = &entry;
            break;
        }
    }
    if (!item)
        return RC_CLIENT;
    // Marked at once, not when the window closes: until then the status pass would send the refused
    // pair again, one more count toward the switch locking this computer out.
    if (item->auth.username == refused.username && item->auth.password == refused.password) {
        if (item->auth.loginState != 2)
            ZLOG_INFO("Device[" << ip << "] credentials refused to a window, user[" << item->auth.username << "].");
        markRefused(*item, code);
    }
    if (current)
        *current = item->auth;
    return 0;
}

// Loads the saved switches, logs them in on the start-up thread and starts the two timer threads.
void CDeviceManage::init()
{
    std::vector<ADDED_DEVICE_S> saved;
    const auto config = CLocalConfig::getInstance();
    config->loadSwList(saved);
    // A refusal outlives a restart only in localconf.ini: where the list cannot be written, each start
    // would send a refused pair again. So the list is saved as loaded before any login; where that
    // fails, no pass sends a saved pair until a save succeeds.
    if (!saved.empty()) {
        const uint64_t written = config->swListWritten();
        if (config->saveSwList(saved, CLocalConfig::SwListSave::BeforeLogins) != 0) {
            heldAtWrites = int64_t(written);
            ZLOG_WARN("the switch list cannot be saved: the saved switches are not logged in until it can");
        }
    }
    if (saved.empty()) {
        initDone = true;
    } else if (!initThread.joinable()) {
        initDone = false;
        // Listed (offline) and known to the alarm listener before the first login starts: the
        // listener and the device table never wait for a switch that does not answer.
        listSaved(saved);
        initThread = std::thread([this, saved]() mutable {
            CCurlClient::setThreadAbortFlag(&stopping);
            loginSaved(std::move(saved));
        });
    }
    if (!agingThread.joinable())
        agingThread = std::thread(&CDeviceManage::start, this);
    if (!statusThread.joinable())
        statusThread = std::thread(&CDeviceManage::startStatus, this);
}

bool CDeviceManage::savedPairsHeldBack() const
{
    const int64_t at = heldAtWrites.load();
    return at >= 0 && CLocalConfig::getInstance()->swListWritten() == uint64_t(at);
}

bool CDeviceManage::passMayLogIn(const ADDED_DEVICE_S &sw) const
{
    return decideLogin(sw, savedPairsHeldBack(), LoginPath::Pass).sendStored;
}

void CDeviceManage::markRefused(ADDED_DEVICE_S &item, int code)
{
    const int refusal = code == RC_LOCKED || code == RC_WRONG_PASSWORD ? code : 0;
    if (item.auth.loginState == 2 && item.auth.refusal == refusal)
        return;
    item.auth.loginState = 2;
    item.auth.refusal = refusal;
    // Saved: the refusal outlives a restart, whose passes must not send the pair again.
    CLocalConfig::getInstance()->saveSwList(addedDevices);
}

bool CDeviceManage::refusalMet(int r, const SW_AUTH_INFO_S &tried, int *code)
{
    if (r == RC_OK || (r != RC_LOCKED && tried.loginState != 2))
        return false;
    if (code) {
        // A re-login within the request may have read 60093 or 60094 where the request itself ends
        // with a refusal without a code: the login's own code is the one kept.
        const int read = r == RC_WRONG_PASSWORD || r == RC_LOCKED ? r : tried.refusal;
        *code = read == RC_WRONG_PASSWORD || read == RC_LOCKED ? read : 0;
    }
    return true;
}

bool CDeviceManage::keepRefusal(ADDED_DEVICE_S &item, int r, const SW_AUTH_INFO_S &tried)
{
    int code = 0;
    if (!refusalMet(r, tried, &code))
        return false;
    if (r != RC_LOCKED && (item.auth.username != tried.username || item.auth.password != tried.password))
        return true;
    if (item.auth.loginState != 2)
        ZLOG_INFO("Device[" << item.dev.ip << "] held: the switch refused its pair to a request, code[" << r << "].");
    markRefused(item, code);
    return true;
}

CDeviceManage::LoginDecision CDeviceManage::decideLogin(const ADDED_DEVICE_S &sw, bool listUnsaved, LoginPath path)
{
    LoginDecision d;
    if (sw.auth.loginState == 2) {
        d.cause = sw.auth.refusal == RC_LOCKED        ? LoginCause::LockedOut
            : sw.auth.refusal == RC_WRONG_PASSWORD ? LoginCause::PairRefused
                                                   : LoginCause::Refused;
    } else if (sw.pairFromFile && listUnsaved) {
        d.cause = LoginCause::ListUnsaved;
    }
    d.sendStored = d.cause == LoginCause::None;
    // Where an operator asked for the switch, the way back is offered at once: a lock-out too, since
    // the client cannot tell whether the switch has lifted it. Passes, requests under way, draws and
    // hand-backs have nobody to ask; their windows tell the cause.
    d.offerLogin = !d.sendStored
        && (path == LoginPath::Refresh || path == LoginPath::Window || path == LoginPath::Web);
    return d;
}

CDeviceManage::LoginDecision CDeviceManage::loginDecision(const std::string &ip, LoginPath path, ADDED_DEVICE_S *sw)
{
    const bool listUnsaved = savedPairsHeldBack();
    std::lock_guard<std::mutex> lock(addedMutex);
    for (const ADDED_DEVICE_S &item : addedDevices) {
        if (item.dev.ip != ip)
            continue;
        if (sw)
            *sw = item;
        return decideLogin(item, listUnsaved, path);
    }
    return LoginDecision();
}

int CDeviceManage::reloginHeld(const std::string &ip, const SW_AUTH_INFO_S &auth)
{
    ADDED_DEVICE_S sw;
    const LoginDecision d = loginDecision(ip, LoginPath::RestRelogin, &sw);
    // Another pair than the stored one is the operator's own (an add, a login typed, an edit): it goes.
    if (d.sendStored || sw.auth.username != auth.username || sw.auth.password != auth.password)
        return 0;
    return RC_LOGIN_HELD;
}

void CDeviceManage::start()
{
    try {
        repeatAfter(*agingTimer, std::chrono::seconds(5), [this] { deviceAging(); });
        // The last counts of a flood are told when it ends, not with the next announce, which may be
        // long in coming.
        repeatAfter(*lineTimer, std::chrono::seconds(1), [this] {
            tellDiscoveryCounts();
            saveAnnouncedChanges();
        });
        agingContext->run();
    } catch (const std::exception &e) {
        ZLOG_ERROR("CDeviceManage start error:" << e.what());
    }
}

void CDeviceManage::repeatAfter(SteadyTimer &timer, std::chrono::seconds every, std::function<void()> pass)
{
    timer.expires_after(every);
    timer.async_wait([this, &timer, every, pass = std::move(pass)](const boost::system::error_code &) {
        // A failed pass must not end the thread: the list would never be aged again.
        try {
            pass();
        } catch (const std::exception &e) {
            ZLOG_ERROR("CDeviceManage start error:" << e.what());
        }
        // Counted from the end of the pass, so passes never overlap.
        if (!stopping)
            repeatAfter(timer, every, pass);
    });
}

void CDeviceManage::startStatus()
{
    CCurlClient::setThreadAbortFlag(&stopping);
    try {
        statusTimer->expires_after(std::chrono::seconds(10));
        statusTimer->async_wait([this](const boost::system::error_code &) { onStatusTimer(); });
        statusContext->run();
    } catch (const std::exception &e) {
        ZLOG_ERROR("CDeviceManage startStatus error:" << e.what());
    }
}

void CDeviceManage::onStatusTimer()
{
    try {
        deviceStatusAging();
    } catch (const std::exception &e) {
        ZLOG_ERROR("CDeviceManage startStatus error:" << e.what());
    }
    if (stopping)
        return;
    statusTimer->expires_after(std::chrono::seconds(10));
    statusTimer->async_wait([this](const boost::system::error_code &) { onStatusTimer(); });
}

void CDeviceManage::stopPasses()
{
    stopping = true;
}

void CDeviceManage::shutdown()
{
    // A pass gives up at once: its transfers end with an error within about a second, and no
    // further switch is started.
    stopping = true;
    agingContext->stop();
    statusContext->stop();
    for (std::thread *t : {&initThread, &agingThread, &statusThread}) {
        if (t->joinable() && t->get_id() != std::this_thread::get_id())
            t->join();
    }
    tellDiscoveryCounts(true);
    // What announces changed in the last second, once the timer that saves it has stopped.
    saveAnnouncedChanges(true);
    // Last: main calls this once no pool task can still send a command.
    setCaptureLink(nullptr);
}
