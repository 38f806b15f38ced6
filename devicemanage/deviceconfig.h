// The switch REST client: one free function per endpoint of a switch, the records they fill or send,
// the reply envelope, the re-sent request after a challenge, and the login.
//
// Every endpoint takes the switch's address text (ip, or "ip:port") and the caller's SW_AUTH_INFO_S for
// that switch, runs synchronously, takes no lock and returns 0 or a 600xx result code. Readers append to
// the vector they are given (callers empty it) and fill their output only from a reply they could read.
#pragma once

#include "core/records.h"
#include "core/resultcode.h"

#include <cstdint>
#include <string>
#include <vector>

class CCurlClient;

struct SW_SYSTEM_INFO_S {
    std::string HostName;
    std::string ProductModel;
    std::string HWVersion;
    std::string SystemVersion;
    std::string Mac;
    std::string Ip;
    std::string NetMask;
    std::string GateWay;
    std::string DNS;
    std::string SystemSN;
    int64_t UpTime = 0;
    int32_t CloudLink = 0;
    int32_t TopoPriority = 50;    // a reply without the key leaves a device's own default priority
    bool is_dhcp = false;
    bool is_dns = false;
};

struct SW_PORT_POE_INFO_S {
    int32_t port_id = 0;
    std::string PortName;
    bool IsShutdown = false;
    int32_t poe_status = 0;
    int32_t power = 0;            // mW
};

struct SW_SET_POE_S {
    std::vector<uint32_t> PortIdList;
    uint32_t IsPoe = 0;           // 1 on, 0 off
};

struct SW_NEIGHBOR_INFO_S {
    std::string Ip;
    std::string Mac;
    std::string SN;
    std::string Module;
    std::string HostName;
    int32_t InPort = 0;
};

struct ONVIF_DEVICE_INFO_S {
    std::string Mac;
    std::string HostName;
    std::string Ip;
    std::string NetMask;
    std::string GateWay;
    std::string Manufactory;
    std::string DeviceFamily;
    std::string DevSeqNumber;
    std::string SoftwareVersion;
    int32_t DeviceType = 0;
    int32_t DevicePort = 0;
    int32_t ServerPort = 0;
    int32_t InPort = 0;
    std::string UpdateTime;
};

struct SW_PORT_STAT_S {
    int32_t PortId = 0;
    std::string PortName;
    uint32_t RxPkts = 0;
    uint32_t RxPktsDrop = 0;
    uint32_t RxBytesL = 0;
    uint32_t RxBytesH = 0;
    uint32_t TxPkts = 0;
    uint32_t TxPktsDrop = 0;
    uint32_t TxBytesL = 0;
    uint32_t TxBytesH = 0;
    uint32_t RxRate = 0;          // bit/s
    uint32_t RxPps = 0;
    uint32_t TxRate = 0;          // bit/s
    uint32_t TxPps = 0;
};

struct SW_PORT_CONFIG_S {
    uint32_t PortId = 0;
    std::string PortName;
    int32_t BondType = 0;         // kept when the reply gives no integer
    int32_t PortType = 0;
    int32_t IsShutdown = 0;
    int32_t LinkStatus = 0;
    uint32_t SpeedCfg = 0;        // 0 auto, 10, 100, 1000
    uint32_t DuplexCfg = 0;       // 0 auto, 1 half, 2 full
    uint32_t FlowControlCfg = 0;
    int32_t IsUpLink = 0;
    int32_t IsBond = 0;
};

struct SW_TIME_INFO_S {
    int32_t IsNtpEnable = 0;
    std::string NtpServer;
    std::string time;             // "yyyy-MM-dd HH:mm:ss"; read from CurrentTime, sent as Time
};

struct SW_PORT_LOOPBACK_S {
    int32_t PortId = 0;
    std::string PortName;
    int32_t IsEnable = 0;
    int32_t IsBlock = 0;          // blocked by the switch on a detected loop
};

struct SW_MIRROR_INFO_S {
    std::vector<uint32_t> SrcPortIdList;
    std::vector<uint32_t> ObservePortIdList;
    uint32_t Direction = 0;       // 0 both directions, 1 ingress, 2 egress
};

// One MAC-table entry; the topology also uses it for a managed switch seen on a port.
struct SW_MAC_INFO_S {
    int32_t Id = 0;
    std::string DevName;          // left empty by the MAC-table reader
    std::string Mac;
    std::string Ip;               // left empty by the MAC-table reader
    int32_t Type = 0;
    int32_t PortId = 0;
    std::string PortName;
};

struct SW_TRUNK_INFO_S {
    uint32_t AggId = 0;
    std::vector<uint32_t> MemberPortList;
};

struct SW_VLAN_ID_S {
    int32_t VlanId = 0;
    int32_t IsUsed = 0;
};

struct SW_VLAN_INFO_S {
    int32_t VlanNumber = 0;       // never read nor written by the reader
    std::vector<SW_VLAN_ID_S> VlanIdList;
};

struct SW_PORT_VLAN_S {
    int32_t Id = 0;
    std::string PortName;
    int32_t BondType = 0;         // kept when the reply gives no integer
    int32_t PortType = 0;
    int32_t VlanType = 0;         // 0 not configured, 1 access, 2 trunk
    int32_t NativeVlan = 0;
    std::vector<int32_t> PermitVlan;
};

struct SW_PORT_ID_S {
    uint32_t id = 0;
    uint32_t is_bond = 0;         // 1 for a port whose BondType is 2
};

struct SW_SET_PORT_VLAN_S {
    std::vector<SW_PORT_ID_S> PortIdList;
    uint32_t VlanType = 0;        // 1 access, 2 trunk
    uint32_t NativeVlan = 0;
    std::vector<uint32_t> PermitVlan;
};

struct SW_PORT_CAR_S {
    int32_t PortId = 0;
    std::string PortName;
    int32_t RxCar = 0;            // Mbps, 0 not limited
    int32_t TxCar = 0;
};

struct SW_SET_CAR_S {
    std::vector<uint32_t> PortIdList;
    uint32_t IsRxEnable = 0;
    uint32_t IsTxEnable = 0;
    uint32_t RxRate = 0;          // Mbps
    uint32_t TxRate = 0;
};

struct SW_STORM_PORT_S {
    int32_t PortId = 0;
    std::string PortName;
};

struct SW_STORM_INFO_S {
    int32_t Rate = 0;             // percent, one value for all three kinds
    int32_t PortBcNumber = 0;
    int32_t PortMcNumber = 0;
    int32_t PortUcNumber = 0;
    std::vector<SW_STORM_PORT_S> PortBcList;
    std::vector<SW_STORM_PORT_S> PortMcList;
    std::vector<SW_STORM_PORT_S> PortUcList;
};

struct SW_SET_STORM_S {
    std::vector<uint32_t> PortIdList;
    uint32_t Type = 0;            // 0 broadcast, 1 unicast, 2 multicast
    uint32_t IsEnable = 0;
    uint32_t Rate = 0;            // percent
};

// The reply envelope: the result code, and in dataText the Data object as compact JSON or the
// ResponseString. Never throws.
int parseRestResponse(const std::string &body, std::string &dataText);

// Sends a request once more after prevResult (RC_NOT_LOGGED_IN, RC_CHALLENGE or RC_STALE_NONCE), with the challenge found in the
// client's header text; logs in first after RC_NOT_LOGGED_IN. Updates auth's challenge and loginState
// (2 after a refusal of the credentials: a 60093 other than a login's only when it came with HTTP 401;
// for a login, any code as loginSwitch reads it).
int restFulCallWithAuth(int prevResult, CCurlClient &client, const std::string &ip, SW_AUTH_INFO_S &auth,
                        std::string method, std::string path, std::string body, std::string &dataText);

// 0 and loginState 1. Every other outcome decides the state too, and the callers take it from auth,
// not from the result: any code the switch answers with (the first reply's, or its re-call's after
// 60092, 60097 or 60098) refuses the pair, state 2, with auth.refusal 60093 or 60094 where the code
// was one of those and 0 for any other (a refusal without a code); the result is the code for 60093
// and 60094, the re-call's, or 60001. No reply (60005), a reply without a code to read, an unusable
// challenge or a failure in the client leave the switch offline, state 0.
int loginSwitch(const std::string &ip, SW_AUTH_INFO_S &auth);

// System
int editSwitchPasswd(const std::string &ip, SW_AUTH_INFO_S &auth, std::string currentPasswd,
                     const std::string &newPasswd);
int getSwitchSystemStatus(const std::string &ip, SW_AUTH_INFO_S &auth, int *cpu, int *mem);
int getSwitchInfo(const std::string &ip, SW_AUTH_INFO_S &auth, SW_SYSTEM_INFO_S *out);
int editSwitchName(const std::string &ip, SW_AUTH_INFO_S &auth, const std::string &hostName);
int editSwitchMgtIP(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_NET_INFO_S &net);

// PoE
int getSwitchPoe(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_POE_INFO_S> *vec,
                 uint32_t *totalPower);
int setSwitchPoe(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_SET_POE_S &req);

// Neighbours and linked devices
int getSwitchNeighbour(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_NEIGHBOR_INFO_S> *neighbours);
int getSwitchLinkDev(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<ONVIF_DEVICE_INFO_S> *devices);

// Ports
int getSwitchPortList(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<PORT_INFO_S> *ports);
int getSwitchPortStat(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_STAT_S> *stats);
int resetSwitchPortStat(const std::string &ip, SW_AUTH_INFO_S &auth);
int getSwitchPortInfo(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_CONFIG_S> *ports);
int setSwitchPortInfo(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<SW_PORT_CONFIG_S> &ports);

// Maintenance
int rebootSwitch(const std::string &ip, SW_AUTH_INFO_S &auth);
int recoverSwitch(const std::string &ip, SW_AUTH_INFO_S &auth);
int getSwitchLockIP(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<std::string> *ips);
int unlockSwitchIP(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<std::string> ips, int isAll);
int getSwitchTime(const std::string &ip, SW_AUTH_INFO_S &auth, SW_TIME_INFO_S *info);
int editSwitchClock(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_TIME_INFO_S &info);

// Loopback detection
int getSwitchPortLoopback(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_LOOPBACK_S> *records);
int setSwitchPortLoopback(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<int> &portIds,
                          int *isEnable);

// Mirror, isolation, MAC table
int getSwitchMirror(const std::string &ip, SW_AUTH_INFO_S &auth, SW_MIRROR_INFO_S *mirror);
int setSwitchMirror(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_MIRROR_INFO_S &mirror);
int delSwitchMirror(const std::string &ip, SW_AUTH_INFO_S &auth);
int getSwitchPortIsolate(const std::string &ip, SW_AUTH_INFO_S &auth, int *isolate);
int setSwitchPortIsolate(const std::string &ip, SW_AUTH_INFO_S &auth, const int &isolate);
int getSwitchMacTable(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_MAC_INFO_S> *table);
int clearSwitchDynamicMac(const std::string &ip, SW_AUTH_INFO_S &auth);

// Link aggregation and extend mode
int getSwitchTrunk(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_TRUNK_INFO_S> *trunks);
int addSwitchTrunk(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_TRUNK_INFO_S &trunk);
int delSwitchTrunk(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<int> &aggIds);
int getSwitchExtendMode(const std::string &ip, SW_AUTH_INFO_S &auth, int *enable);
int setSwitchExtendMode(const std::string &ip, SW_AUTH_INFO_S &auth, const int &enable);

// VLANs
int getSwitchVlan(const std::string &ip, SW_AUTH_INFO_S &auth, SW_VLAN_INFO_S *info);
int setSwitchVlan(const std::string &ip, SW_AUTH_INFO_S &auth, int *enable);
int addSwitchVlan(const std::string &ip, SW_AUTH_INFO_S &auth, unsigned int *vlanId);
int delSwitchVlan(const std::string &ip, SW_AUTH_INFO_S &auth, const std::vector<uint32_t> &vlanIds);
int getSwitchPortVlan(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_VLAN_S> *ports);
int setSwitchPortVlan(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_SET_PORT_VLAN_S &conf);

// Rate limits and storm control
int getSwitchPortCar(const std::string &ip, SW_AUTH_INFO_S &auth, std::vector<SW_PORT_CAR_S> *cars);
int setSwitchPortCar(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_SET_CAR_S &car);
int getSwitchPortStorm(const std::string &ip, SW_AUTH_INFO_S &auth, SW_STORM_INFO_S *storm);
int setSwitchPortStorm(const std::string &ip, SW_AUTH_INFO_S &auth, const SW_SET_STORM_S &storm);
