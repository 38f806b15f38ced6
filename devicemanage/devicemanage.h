// The device manager: the devices seen on the network, the managed switches, their passes, and the
// layer-2 commands to discovered devices.
#pragma once

#include "core/linerate.h"
#include "core/localconfig.h"
#include "core/records.h"
#include "core/resultcode.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace l2frame {
struct AnnounceView;
}

namespace boost {
namespace asio {
class io_context;
}
} // namespace boost

struct ONVIF_DEVICE_INFO_S;
struct SW_SYSTEM_INFO_S;
class CCaptureLink;

// One process-wide instance (getInstance). No Qt object and no signals: windows poll the lists and
// work on the copies they are given. Lock order: commandMutex, captureLinkMutex, a switch's own lock,
// discoveredMutex, addedMutex, managedMutex, replyWaitMutex; a path may skip a mutex but never takes an
// earlier one while it holds a later one, and no network call runs under discoveredMutex or addedMutex.
class CDeviceManage
{
public:
    static std::shared_ptr<CDeviceManage> getInstance();
    ~CDeviceManage();
    CDeviceManage(const CDeviceManage &) = delete;
    CDeviceManage &operator=(const CDeviceManage &) = delete;

    // An operation that changes at the switch what the list stores about it (its password, address or
    // name) saves the list as it stands first, under the list lock, and sends nothing where that fails:
    // a switch changed while the list cannot keep the change would refuse the next start's stored
    // pair, or be looked for where it no longer is. A save that succeeds also ends the hold of the
    // saved pairs (savedPairsHeldBack). The save after a change the switch took may still fail (the disk
    // filled meanwhile): that is noted too, for the window to tell.
    struct ListSave {
        bool notSent = false;         // the list could not be saved as it stood: nothing was sent (RC_FILE)
        bool changedNotSaved = false; // the switch took the change, the list could not be saved with it
        bool pairNotSaved = false;    // with changedNotSaved: an add's new pair, which the switch took
        bool addedNotSaved = false;   // an add listed the switch, the list could not be saved with it
        CLocalConfig::WriteCause cause; // why the write failed
    };

    // Copies of the lists.
    int getAddedDevices(std::vector<ADDED_DEVICE_S> &out);
    // 0 and a copy of the first switch at ip, or RC_PARAM with *out untouched.
    int findAddedDevice(std::string ip, ADDED_DEVICE_S *out);
    void getDiscoveredDevices(std::vector<DISCOVERED_DEVICE_S> &out);
    bool isInitDone() const;
    // True while the switch list, saved as loaded before the start's first login, could not be written
    // and no save of it has succeeded since: a refusal could not be kept, so no pass (start-up, status,
    // an announce's completion) logs in with a pair read from localconf.ini; the operator logs in from
    // each row. The status pass tries the save again before its logins.
    bool savedPairsHeldBack() const;

    // The ways a stored pair may go out to a switch. Each asks loginDecision before it sends.
    enum class LoginPath {
        Pass,        // the start-up and status passes, the login after an announce completes an entry
        RestRelogin, // the login a request makes after the switch answered "not logged in"
        Refresh,     // a row's Refresh; the Users page's refresh after a password change
        Window,      // the configuration window, its pages and sub-dialogs; the device information window
        Web,         // the switch's web view, which carries the pair in its address
        Draw,        // the topology's draws and its refresh of the online states
        HandBack,    // a window hands its record back: what it saw never lifts a hold
    };
    struct LoginDecision {
        bool sendStored = true;   // the path may send the stored pair
        bool offerLogin = false;  // the path offers the operator a typed login instead
        LoginCause cause = LoginCause::None;
    };
    // The one rule: a pair the switch refused (state 2, with its code) or locked this computer out for,
    // and a pair read from localconf.ini while the list cannot be saved (a refusal of it would not be
    // kept), are not sent by any path; only a login the operator types brings such a switch back, and
    // the paths an operator drives offer it. listUnsaved: savedPairsHeldBack().
    static LoginDecision decideLogin(const ADDED_DEVICE_S &sw, bool listUnsaved, LoginPath path);
    // The same for the listed switch at ip, with a copy of its entry in *sw; a switch not listed has
    // no stored pair, and nothing holds a pair back.
    LoginDecision loginDecision(const std::string &ip, LoginPath path, ADDED_DEVICE_S *sw = nullptr);
    // RC_LOGIN_HELD where the listed switch at ip holds exactly this pair and the decision for a
    // request's own login keeps it back; 0 otherwise. The REST layer asks it before that login.
    int reloginHeld(const std::string &ip, const SW_AUTH_INFO_S &auth);
    // Whether ip is the address of a managed switch. Takes only a short lock of its own, never one
    // held across a network call, so the alarm listener can ask on every accepted connection. The
    // set holds the saved switches from init on (before any login) and follows add, delete and
    // address changes.
    bool isManagedAddress(const std::string &ip) const;

    // Discovery: every decoded announce ends in newDeviceFound (the capture link's announce worker).
    int newDeviceFound(DISCOVERED_DEVICE_S &rec);
    // The same for an announce read in place, with the same outcome. A device already listed at the
    // same address that no managed switch can match (the steady stream of a busy network) is updated
    // in place without a record built; anything else goes through the record above.
    int newDeviceFound(const l2frame::AnnounceView &announce);
    int modifyAddedDeivce(DISCOVERED_DEVICE_S &rec);
    // Marks the found entry of rec's device with rec.added and makes rec a copy of it: with a MAC, the
    // entry of that MAC (any spelling) while it is at rec's address; without, the first at the address.
    int updateDiscoveredInfo(DISCOVERED_DEVICE_S &rec);
    // Whether the found list holds a device with another MAC than mac at ip.
    bool otherDeviceFoundAt(const std::string &ip, const std::string &mac);
    // What the managed list says of the device mac found at ip, from the list alone (no network): no
    // switch listed there; the listed switch is that device (or, without a MAC given, an address typed,
    // whatever is listed there); the listed switch is another device (another MAC); or the listed switch
    // has no MAC yet, and only a read of the switch can tell.
    enum class ListedAt { None, ThisDevice, OtherDevice, NotKnown };
    ListedAt listedAt(const std::string &ip, const std::string &mac);

    // The discovered list holds at most this many entries of devices not on the managed list; a MAC on
    // the managed list is always listed, whatever its address. A station on the LAN can announce a new
    // MAC in every frame: unbounded, the list would take the client's memory. The bound is what the
    // devices-found window refreshes within 100 ms, turns over whole (a flood's entries aging out
    // together) within the time of its first fill, and selects all of within 100 ms
    // (bench_onlinedevdlg measures 500, 1,000 and 2,000 rows).
    //
    // Once full, an entry keeps its place by announcing over time, so that a flood of new MACs, even
    // one that repeats each of them, cannot hide a device that keeps announcing. Each MAC turned away
    // is noted in a table of kSeenSlots (made when the list first turns one away) with its first and
    // last sighting. When one of them announces again, kSeenAgainMs or more after its first sighting,
    // the entry at the head of the give-way order (the oldest last announce) gives way to it when that
    // entry's span of announces (last - first) is shorter than the newcomer's (now - first sighting);
    // an entry that holds its place goes to the back of that order, so the next newcomer is weighed
    // against the next entry. A sighting silent for longer than the aging time starts afresh, as a
    // listed entry would have aged out. Managed switches never give way.
    //
    // The table's slot and fingerprint come from a keyed hash (SipHash-2-4) whose key is drawn once per
    // process from the system's random source: a station that sees a device's announces cannot compute
    // MACs that share its slot, and so cannot keep resetting its sighting with one frame a second.
    static constexpr size_t kMaxDiscovered = 2000;
    static constexpr size_t kSeenSlots = size_t(1) << 22; // 12 bytes each: 48 MB
    // Shorter than this is the same frame captured on two adapters, or a sender repeating each MAC.
    static constexpr int64_t kSeenAgainMs = 1000;
    // A sighting older than this is forgotten: the aging pass drops an entry silent for more than 30 s.
    static constexpr int64_t kSeenForgetMs = 31000;
    struct SeenKey {
        uint64_t k0 = 0, k1 = 0;
    };
    // The seen table's hash of mac (its 48 bits as one word) under key: the low bits pick the slot
    // (hash & (kSeenSlots - 1)), the high 32 are the fingerprint there.
    static uint64_t seenHash(uint64_t mac, const SeenKey &key);
    // The key this process drew, and one set in its place by tests and benchmarks (the sightings noted
    // under the key before are forgotten).
    SeenKey seenTableKey();
    void setSeenKeyForTests(const SeenKey &key);
    // Whether the full list turned a device away within the last kUnlistedShownSeconds: devices
    // announce again and again, so some are missing from the list for as long as this holds.
    static constexpr int kUnlistedShownSeconds = 35;
    bool discoveredListOverflowing() const;
    // Announces of devices left out of the full list since the start.
    uint64_t unlistedAnnounces() const { return unlistedTotal.load(); }
    // Writes the counts of discovery's lines held back (over 10 a second), and of the devices left out
    // of the full list, once a second has passed since the last such line (force: at once). The aging
    // thread calls it every second.
    void tellDiscoveryCounts(bool force = false);
    // Saves the switch list when announces changed it (a switch renamed, or set offline at a new
    // address) since the last save, and tells the held-back count of those lines. Announces only mark
    // the list, so a station renaming a switch in every frame costs one save a second: the aging thread
    // calls this every second, and shutdown once more after the timers stop.
    void saveAnnouncedChanges(bool force = false);

    // Layer-2 commands to a discovered device, named by its MAC and the address the operator saw it at:
    // 0 done, 1 refused, RC_L2_GONE when mac is no longer listed at ip (nothing sent), RC_PARAM a bad
    // address, RC_NETWORK no reply within the wait, or the capture's not-sent codes. One command at a
    // time; announces keep being taken in while a command waits.
    int editDeviceInfoPrivate(std::string mac, std::string ip, std::string user, std::string passwd,
                              const SW_NET_INFO_S &net);
    // For a device that is a managed switch (the switch whose MAC is the device's), the password command
    // goes out only once the list was saved as it stands (else RC_FILE and *listSave), and the new pair
    // it took is stored on that switch; a switch at the same address with another MAC keeps its pair.
    int editDevicePasswdPrivate(std::string mac, std::string ip, std::string user, std::string oldPasswd,
                                std::string newPasswd, ListSave *listSave = nullptr);
    int addRespWait(std::string mac);
    // A reply from mac (the capture link's reader); returns refused as 0 or 1.
    int getModifyNetResp(std::string mac, bool refused);
    // Waits for the awaited reply: its result, or RC_NETWORK when none came within about 2.1 s.
    int waitModifyNetResp();
    // The reply wait, for tests that need a command to stay waiting while they look (0: the usual 2.1 s).
    static void setReplyWaitForTests(std::chrono::milliseconds wait);

    // Operations on one managed switch.
    // A name typed for the switch (System/SetHostname) goes out only once the list was saved as it
    // stands (*listSave); the add itself, and its logins and reads, go out either way. A new entry the
    // list could not be saved with is noted (addedNotSaved), as is a listed switch's new pair the switch
    // took (changedNotSaved, pairNotSaved): the status pass writes the list once it can.
    // A dev.mac given is the found row's device: the add is refused (RC_OTHER_MAC, nothing sent) where
    // the found list holds another MAC at dev's address, and a new switch is stored only where the
    // switch it logged in to reports that MAC (else RC_OTHER_MAC, nothing stored). At a listed address
    // (listedAt) another device is RC_OTHER_MAC before anything is sent; the listed switch itself is
    // RC_ALREADY_ADDED, logged in with dev's pair where it was offline; a listed switch without a MAC
    // learns the row's MAC from a read that reports it, and a read that reports another is RC_OTHER_MAC
    // with nothing stored. The row reads added only once its device is known to be the listed switch.
    int addDevice(ADDED_DEVICE_S &dev, ListSave *listSave = nullptr);
    int deleteDevice(std::string ip);
    int reloginDevice(std::string key, std::string user, std::string password);
    // The edit dialog's fields as it opened (the list's record then) and as the operator left them;
    // only what differs is the operator's. The typed pair signs every request.
    struct MgtEdit {
        std::string openedName;
        std::string name;
        SW_NET_INFO_S opened;
        // The opened settings were the switch's as read (the record's settingsRead, or a dialog refilled
        // from a read). Otherwise none of them was shown as the switch's: taking the switch's own for a
        // field left as it was is no news (sentSwitchSettings stays false).
        bool openedRead = false;
        SW_NET_INFO_S typed;
        std::string user;
        std::string password;  // MD5 hex
    };
    // A changed field that the switch's own setting leaves unused.
    enum class UnusedField { None, Address, Dns };
    struct MgtEditResult {
        bool nameNotSet = false;     // a changed name did not reach the switch
        bool mergeRefused = false;   // the switch's settings with the changes fail the check: nothing sent
        // The switch takes its address by DHCP (Address) or uses no static DNS (Dns), and the edit
        // changed the address, mask or gateway (or the DNS address) under a box left as it was:
        // nothing sent.
        UnusedField unused = UnusedField::None;
        // With mergeRefused or unused: the switch's settings as it reported them, which the list takes
        // too.
        SW_NET_INFO_S current;
        bool pairRefused = false;    // the switch refused the typed pair
        bool mgtSent = false;        // the switch took SetMgtIp with `sent`
        SW_NET_INFO_S sent;
        // `sent` holds a setting taken from the switch that the dialog showed otherwise (changed
        // elsewhere since it opened).
        bool sentSwitchSettings = false;
        ListSave listSave;
    };
    // Sends what the edit changed, under the switch's lock. Every edit first reads System/SystemInfo
    // with the typed pair (after a login with it where the switch is not logged in) and goes on only
    // where the switch reports the listed MAC (an empty stored MAC is learnt; another device:
    // RC_OTHER_MAC, nothing further sent, nothing stored). Then:
    // - a management field (DHCP, address, mask, gateway, DNS) changed: the changed fields are laid
    //   over what the read reported, and the result, once it passes the dialog's own checks, goes out
    //   as SetMgtIp; a changed name follows at the new address (not with DHCP, whose next address is
    //   unknown: nameNotSet);
    // - the name alone: SetHostname at the listed address;
    // - the typed pair alone: the read is its proof;
    // - nothing, with the stored pair typed: nothing sent, 0.
    // The typed pair is stored once the switch took the edit. Nothing is sent where the list cannot be
    // saved (RC_FILE, listSave.notSent).
    int setDeviceMgtIp(std::string key, const MgtEdit &edit, MgtEditResult *out = nullptr);
    int refreshDevice(std::string ip, ADDED_DEVICE_S *out);
    int getOnvifDevices(const std::string &ip, std::vector<ONVIF_DEVICE_INFO_S> &out);
    // keepState: only the record's nonce is taken (a window hands back a record whose credentials and
    // state it did not change: what the manager learnt since the window copied it, a newer password or
    // a state a pass found, stays).
    // listSave: the caller tells a failed save of a pair the switch already took (changedNotSaved).
    int updateDeviceAuth(std::string ip, const SW_AUTH_INFO_S &auth, bool keepState = false,
                         ListSave *listSave = nullptr);
    // A window hands back its record as it closes; changed: the window changed the pair or the state it
    // opened with. It asks the login decision: what the window saw of a pair the manager holds back (a
    // state from before the refusal, an offline read) never lifts the hold, and a refusal the window met
    // of the pair the manager holds is kept with its code, as credentialsRefused keeps it.
    int handBackAuth(std::string ip, const SW_AUTH_INFO_S &auth, bool changed);
    std::string getPortName(const std::string &mac, int portId);

    // The password change of the configuration window's user page, under the switch's own lock as
    // every operation on it (the status pass waits for it, so it never logs in with a password the
    // switch has just replaced): SetPasswd with the record the manager holds and, when its reply is
    // lost, one login with the new password to learn whether the switch took it. A change taken is
    // the manager's at once; a refusal keeps the stored credentials (60094, and a 60093 the switch gave
    // the stored pair itself, mark them rejected and saved, as a refused login does; not where the current
    // password typed differs from the stored one, since a switch may answer a wrong current password with
    // the same 401). The record as the operation left it is given back for the window to take.
    struct PasswdChange {
        bool replyLost = false; // SetPasswd got no reply, so the new password was tried once
        int loginCode = 0;      // that login's result
        bool pairRefused = false; // 60093 for the stored pair the change was signed with (HTTP 401), not
                                  // for the current password it carried
        bool mayBeCurrentPassword = false; // pairRefused, but the current password typed is not the
                                           // stored one: the 401 may be the switch's answer to that
                                           // password, so the stored pair is not marked
        SW_AUTH_INFO_S auth;    // the manager's record afterwards (as it was given when not listed)
        ListSave listSave;      // nothing sent (RC_FILE), or a change taken and not saved
    };
    // SetPasswd under the switch's lock, after a read of System/SystemInfo in the same work: where the
    // address answers with another MAC nothing is sent (RC_OTHER_MAC), and a read that refused the
    // stored pair holds it as any request's refusal does.
    int changeSwitchPasswd(std::string ip, const std::string &oldHash, const std::string &newHash,
                           PasswdChange *out);
    // A window's request was refused for its credentials (code: 60093, 60094). The manager marks the
    // switch rejected (2, with the code, saved) only while it still holds the pair the window sent; a
    // newer record it holds (a re-login, another window) stays as it is. Either way *current gets the
    // manager's record, which the window takes in place of its own. RC_CLIENT (and *current untouched)
    // for a switch not listed.
    int credentialsRefused(std::string ip, const SW_AUTH_INFO_S &refused, int code, SW_AUTH_INFO_S *current);

    // Start-up, the aging pass (5 s) and the status pass (10 s).
    void init();
    void devInit(std::vector<ADDED_DEVICE_S> list);
    void start();
    void startStatus();
    void onStatusTimer();
    void deviceAging();
    void deviceStatusAging();
    // The first step of shutdown, when the event loop ends: the start-up and status passes give up
    // their transfers at once and store nothing more, so a window's task that waits for a switch a
    // pass holds goes on; the threads run on until shutdown().
    void stopPasses();
    // Stops both timer loops and joins every thread of the manager; main calls it after the capture
    // has stopped, so no thread is left using the manager when it is destroyed.
    void shutdown();

    // The capture link the layer-2 commands go out through, once it has started; nullptr (and
    // shutdown) leaves the commands with nothing to send on: they answer RC_NO_CAPTURE.
    void setCaptureLink(std::shared_ptr<CCaptureLink> link);
    // Whether the capture that was started has stopped since (its program ended, or has sent nothing
    // for CCaptureLink::kSilenceLimit): nothing more is discovered and no command goes out. False
    // without a link (nothing was started). Never waits for a command.
    bool captureStopped() const;
    // Why, for the texts: a silent program may answer again (the state goes back to Running), an
    // ended one never does.
    enum class CaptureState { Running, Ended, Silent };
    CaptureState captureState() const;
    // Layer-2 commands told as not confirmed whose late answer said they had gone out, counted over
    // the current capture link (0 without one). Never waits for a command.
    uint64_t lateSentCommands() const;
    // The last few of them, numbered above seen (numbers count from 1, as lateSentCommands does):
    // which command and for which device, where the link still knew (Unknown and an empty device
    // for an answer to a send given up on long before).
    struct LateCommand {
        enum Kind { Unknown, NetworkSettings, Password };
        uint64_t number = 0;
        Kind kind = Unknown;
        std::string device; // its MAC text
    };
    std::vector<LateCommand> lateSentCommandsAfter(uint64_t seen) const;

private:
    CDeviceManage();

    // Puts frame (its source address left zero: the capture program writes each adapter's own) out
    // through the capture link: 0 when an adapter took it.
    int sendOnAdapters(std::vector<uint8_t> frame);
    void dropRespWait();
    // Rebuilds the managed-address set and the announce keys from addedDevices; called with addedMutex
    // held, after every change of the list's addresses or MACs.
    void syncManagedAddresses();
    // Whether the announce could match an entry of addedDevices (by its MAC): false only where
    // modifyAddedDeivce would leave the list and the announce as they are.
    bool mayMatchAdded(const l2frame::AnnounceView &announce) const;
    // newDeviceFound(rec); firstMs: the full list has just made room for this device, which the seen
    // table showed announcing since firstMs (steady ms); -1 otherwise.
    int listAnnounced(DISCOVERED_DEVICE_S &rec, int64_t firstMs);
    // Whether mac is on the managed list (managedMutex taken).
    bool isManagedMac(const std::string &mac) const;
    // The manager's monotonic now, for the line budgets and the seen table (platform::steadyMs).
    static LineRate::Clock::time_point steadyNow();
    // A device not listed and not managed announces into the full list: notes it in the seen table and,
    // when it is seen again there, makes room for it by the give-way rule (true, *firstMs its first
    // sighting). Costs no pass over the list. discoveredMutex held.
    bool makeRoomFor(uint64_t mac, int64_t nowMs, int64_t *firstMs);
    // An announce of a device the full list does not take: counted, never listed. discoveredMutex held.
    void turnAway(LineRate::Clock::time_point now);
    // Lists a device at the end of the list order; managed: it never gives way. discoveredMutex held.
    void appendDiscovered(const DISCOVERED_DEVICE_S &rec, int64_t firstMs, int64_t nowMs, bool managed);
    // Takes the entry in slot out of the list, its place free for the next one. discoveredMutex held.
    void eraseDiscovered(uint32_t slot);
    // An announce of the entry in slot: its last announce is now, and it goes to the back of the
    // give-way order (out of it for a managed switch). discoveredMutex held.
    void announcedAgain(uint32_t slot, int64_t nowMs, bool managed);
    void unlinkGiveWay(uint32_t slot);
    void linkGiveWayLast(uint32_t slot);
    // The counts that are due, taken under discoveredMutex (held) and written by the caller.
    struct HeldCounts {
        uint64_t newDevices = 0, aging = 0, unlisted = 0, addressChanges = 0;
    };
    HeldCounts takeDueCounts(LineRate::Clock::time_point now, bool force);
    static void tellCounts(const HeldCounts &counts);
    // Appends the saved switches to the added list (offline) and publishes their addresses.
    void listSaved(const std::vector<ADDED_DEVICE_S> &list);
    // The logins of the start-up pass.
    void loginSaved(std::vector<ADDED_DEVICE_S> list);
    // updateDeviceAuth, and with handBack the decision for a window's hand-back (handBackAuth). The
    // switch is the first listed whose IP is key, or with byMac whose MAC (normalised) is key.
    int storeAuth(const std::string &key, bool byMac, const SW_AUTH_INFO_S &auth, bool keepState, bool handBack,
                  ListSave *listSave);
    // Whether item is the switch of the discovered device with MAC mac (normalised, lower case with
    // colons); a switch whose MAC is not learnt yet is none.
    static bool isSwitchOf(const ADDED_DEVICE_S &item, const std::string &mac);
    // The discovered device a row showed: out is the entry of mac while it is listed at ip, else
    // RC_L2_GONE (logged for command).
    int rowDevice(const std::string &mac, const std::string &ip, const char *command, DISCOVERED_DEVICE_S &out);
    // Whether a pass may log in to sw by itself (loginDecision for LoginPath::Pass).
    bool passMayLogIn(const ADDED_DEVICE_S &sw) const;
    // Marks the entry's pair refused with code (60093, 60094; any other code: refused without one) and
    // saves the list; addedMutex held.
    void markRefused(ADDED_DEVICE_S &item, int code);
    // Whether a request's result r, with `tried` the record it was made with, is a refusal of the pair
    // it carried: a lock-out of this computer, or a refusal the REST layer or a login read (state 2).
    // code: what the refusal is kept with, 60093 or 60094 as the request or its login read it, else 0.
    static bool refusalMet(int r, const SW_AUTH_INFO_S &tried, int *code = nullptr);
    // A refusal a request of the manager's own or an operator's edit met (refusalMet) is held on the
    // entry (markRefused): a lock-out whatever pair the request carried (the pair stays), a refusal of
    // the pair only while the entry holds that very pair (a typed one that differs says nothing of the
    // stored one). True when r is such a refusal, held or not; addedMutex held.
    bool keepRefusal(ADDED_DEVICE_S &item, int r, const SW_AUTH_INFO_S &tried);

    // The manager stops, or the thread's transfers are being given up (the client quits).
    bool quitting() const;
    // What a failed login leaves in the record it was made with, as the login read the switch's answer
    // (loginSwitch): a pair the switch refused, with whatever code, is not tried again by any pass (2,
    // its code kept where it is 60093 or 60094); anything else may be a passing fault (0).
    static void settleFailedLogin(SW_AUTH_INFO_S &auth);
    // The lock of the first listed switch whose IP (or, with orMac, MAC) is key; nullptr when none.
    std::shared_ptr<std::mutex> switchLock(const std::string &key, bool orMac);
    // The entry that holds op; addedMutex held. nullptr when it has left the list.
    ADDED_DEVICE_S *entryOf(const std::shared_ptr<std::mutex> &op);
    // A copy of the entry that holds op, under addedMutex; false when it has left the list.
    bool copyEntry(const std::shared_ptr<std::mutex> &op, ADDED_DEVICE_S &out);
    // One operation on a listed switch: its own lock, held while the operation lives, and a copy of its
    // entry taken once the lock is held.
    struct SwitchOp {
        std::shared_ptr<std::mutex> op;
        std::unique_lock<std::mutex> serial;
        ADDED_DEVICE_S sw;
    };
    // Starts an operation on the first listed switch whose IP (or, with orMac, MAC) is key; false when
    // there is none or it left the list while the lock was awaited.
    bool beginSwitchOp(const std::string &key, bool orMac, SwitchOp &out);
    // saveAfterPass: the start-up pass's add of a saved switch, which takes the switch's own name, adds
    // nothing not listed, and sets *saveAfterPass where the entry changed in what is saved.
    int addDevice(ADDED_DEVICE_S &dev, bool *saveAfterPass, ListSave *listSave);
    // *readMac (where given) gets the MAC the switch reported after the login, empty where none was read.
    bool addListed(const ADDED_DEVICE_S &dev, const std::shared_ptr<std::mutex> &op, bool takeName,
                   ListSave *listSave, std::string *readMac = nullptr);
    // An operator's add of a found row's device (dev.dev.mac) at the address of the listed switch op.
    int addFoundAtListed(ADDED_DEVICE_S &dev, const std::shared_ptr<std::mutex> &op, ListSave *listSave);
    // The save of the list as it stands before a request that changes what it stores of a switch
    // (addedMutex held): false, and *listSave told, where it cannot be saved.
    bool saveBeforeChange(ListSave *listSave);
    // The save of a change the switch took (addedMutex held): a failure goes to *listSave for the
    // window to tell; without one (or where the change stores nothing the switch holds) it is told
    // as any failed save is. noted: the flag of *listSave that the failure sets.
    void saveTakenChange(ListSave *listSave, bool ListSave::*noted = &ListSave::changedNotSaved);
    // The status pass for one switch.
    void statusOne(const std::shared_ptr<std::mutex> &op);
    // Keeps in item (addedMutex held) who answered a read at its address: reported is the MAC the
    // switch's system information gave. Another device's MAC is noted, and logged when it changes; the
    // listed switch clears the note.
    static void noteAnswerAt(ADDED_DEVICE_S &item, const std::string &reported);
    // noteAnswerAt for the entry of op, taking addedMutex.
    void noteAnswerAt(const std::shared_ptr<std::mutex> &op, const std::string &reported);
    // The status pass's write-back of one switch: taken only while the switch still holds the
    // credentials and the state the pass started from, so a record handed back meanwhile stands.
    // info: the system information the pass read of the listed switch, if it read one.
    void storeStatusResult(const std::shared_ptr<std::mutex> &op, const SW_AUTH_INFO_S &used,
                           const SW_AUTH_INFO_S &auth, const std::vector<PORT_INFO_S> *ports,
                           const std::string &learntMac, const SW_SYSTEM_INFO_S *info);

    struct SteadyTimer; // boost::asio::steady_timer, defined where Asio is included (slow to compile)
    // Runs `pass` on the aging thread `every` so long after the end of its last run, until the stop.
    void repeatAfter(SteadyTimer &timer, std::chrono::seconds every, std::function<void()> pass);

    std::atomic<bool> initDone{false};
    // The count of the switch list's written saves when the save before the first login failed, or -1:
    // the saved pairs are held back until that count grows.
    std::atomic<int64_t> heldAtWrites{-1};
    // Set when the event loop ends (stopPasses) and by shutdown: the start-up and status passes end
    // early, and a pass cut short stores nothing.
    std::atomic<bool> stopping{false};
    std::thread initThread;            // the start-up pass; joined by shutdown
    std::mutex discoveredMutex;
    // The discovered list. Entries stay in the slot they were given for as long as they are listed (a
    // slot number is their handle in discoveredIndex), so neither a give-way nor aging moves the others.
    // Two orders run through the slots: the list order that the copies and the devices-found window
    // follow (an entry leaves in place, a new one comes last), and the give-way order of the entries
    // not managed, oldest last announce first (apart from the entries that held their place, which go
    // to its back).
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    struct Listed {
        DISCOVERED_DEVICE_S dev;
        int64_t firstMs = 0, lastMs = 0; // steady ms of its first and last announce
        uint32_t prev = kNoSlot, next = kNoSlot;       // list order
        uint32_t wayPrev = kNoSlot, wayNext = kNoSlot; // give-way order
        bool inGiveWay = false;
    };
    std::vector<Listed> discoveredSlots;
    std::vector<uint32_t> freeSlots;
    uint32_t listHead = kNoSlot, listTail = kNoSlot, wayHead = kNoSlot, wayTail = kNoSlot;
    size_t discoveredCount = 0;
    // mac -> slot of its entry
    std::unordered_map<std::string, uint32_t> discoveredIndex;
    std::string discoveredKey; // discoveredMutex held: the look-up key of an announce read in place
    // The seen table (kSeenSlots slots, zero-filled pages taken from the system as they are touched):
    // per slot, a fingerprint of the MAC noted there (never 0, which marks an empty slot) and the low
    // 32 bits of the steady milliseconds of its first and last sighting. Made when the list first turns
    // a device away; discoveredMutex.
    struct Seen {
        uint32_t fingerprint, firstMs, lastMs;
    };
    struct FreeDeleter {
        void operator()(Seen *p) const;
    };
    std::unique_ptr<Seen, FreeDeleter> seenTable;
    SeenKey seenKey; // discoveredMutex
    // Under discoveredMutex: "New Device detect", the address-change and the aging lines, at most 10 a
    // second each, and the count of announces the full list turned away, told once a second.
    LineRate newDeviceLines{10}, addressLines{10}, agingLines{10}, unlistedLines{0};
    std::atomic<uint64_t> unlistedTotal{0};
    std::atomic<int64_t> lastUnlistedMs{-1}; // steady clock, when the full list last turned one away
    std::thread agingThread;
    std::mutex addedMutex;
    std::vector<ADDED_DEVICE_S> addedDevices;
    // Under addedMutex: an announce changed addedDevices since the last save (saveAnnouncedChanges),
    // and the "set device offline" lines, at most 10 a second.
    bool announcedUnsaved = false;
    LineRate offlineLines{10};
    // One per entry of addedDevices, at the same position: the lock that serialises the operations
    // on that switch. It belongs to the entry, so an address change keeps it. Taken before
    // addedMutex, never while holding it; no network call runs under addedMutex.
    std::vector<std::shared_ptr<std::mutex>> addedLocks;
    // The addresses of addedDevices; taken after addedMutex where both are held, never before it.
    mutable std::mutex managedMutex;
    std::unordered_set<std::string> managedAddresses;
    // Under managedMutex too: the MACs of addedDevices (as numbers), which is all that
    // modifyAddedDeivce matches an announce by.
    std::unordered_set<uint64_t> addedMacKeys;
    std::unique_ptr<boost::asio::io_context> agingContext;
    std::unique_ptr<SteadyTimer> agingTimer;
    // On the aging thread, every second: the held-back counts, and the save of what announces changed.
    std::unique_ptr<SteadyTimer> lineTimer;
    std::thread statusThread;
    std::unique_ptr<boost::asio::io_context> statusContext;
    std::unique_ptr<SteadyTimer> statusTimer;
    // The commands' way out, from the capture's start to shutdown; set under commandMutex and
    // captureLinkMutex, read under either.
    std::shared_ptr<CCaptureLink> captureLink;
    mutable std::mutex captureLinkMutex;
    std::mutex replyWaitMutex;
    std::condition_variable replyWaitCond;
    std::vector<std::string> replyWaitList;
    int32_t replyResult = 0;
    // Serialises the layer-2 commands: the reply-wait list and replyResult belong to one command
    // at a time, while the discovered list stays free for announces during the wait.
    std::mutex commandMutex;
};
