// The topology model: the level map of one levelled tree, the builders that make it from the switches'
// neighbour tables, and its file (tamo.topo). Widget-free and lock-free: a build runs on one thread on a
// model of its own, and the finished model is handed to the GUI thread.
#pragma once

#include "core/resultcode.h"
#include "topo/toporecords.h"

#include <boost/json/object.hpp>

#include <QString>

#include <functional>
#include <string>
#include <vector>

class CTopoModel
{
public:
    // Result codes of loadTopoFile; the file shares its numbers with the archive import's codes.
    enum : int {
        TOPO_FILE_OK = RC_OK,
        TOPO_FILE_SHORT_READ = RC_CLIENT,     // it is there, but its whole content cannot be read
        TOPO_FILE_NOT_OPEN = RC_NOT_ZIP,      // it is not there
        TOPO_FILE_INVALID = RC_NO_INI,        // not a topology document
    };

    // The devices a managed switch reports on its ports, asked for once per switch that buildLevels
    // places (by its IP). Without a source, switches get no linked devices.
    using LinkedDeviceSource = std::function<std::vector<ONVIF_DEVICE_INFO_S>(const std::string &ip)>;

    static const char *const kDefaultFile;     // "tamo.topo", relative to the working folder
    // Where the client keeps its tamo.topo: kDefaultFile, or the file in the account's own folder where
    // the account does not own the installation root; empty when that folder cannot be used (nothing is
    // then read or saved).
    static std::string defaultFilePath();
    static const char *const kVirtualRootMac;  // "00:00:00:00:00:00"

    CTopoModel();

    const TopoLevelMap &levels() const { return m_levels; }
    void setLevels(TopoLevelMap levels) { m_levels = std::move(levels); }
    int unknownCount() const { return m_unknownCount; }
    void setUnknownCount(int count) { m_unknownCount = count; }
    const std::string &filePath() const { return m_filePath; }
    void setFilePath(std::string path) { m_filePath = std::move(path); }
    void setLinkedDeviceSource(LinkedDeviceSource source) { m_linkedDevices = std::move(source); }

    // Empties the level map only: the counter and the file stay.
    void clearLevels();
    // Copies the level map into *out (unless out is the model's own map), then saves; 0.
    int copyLevels(TopoLevelMap *out);
    // The first node (ascending levels, then order) with that MAC gets the flag, and the file is saved;
    // nothing happens when no node has the MAC.
    void setNodeOnline(const std::string &mac, bool online);

    // Links from the switches' neighbour tables, under a virtual root: when links come back, the first
    // one's dev_a is the virtual root. Leaves that no link holds are left in *leaves. Cables both ends'
    // tables agree on are drawn as links on those ports, as for a chosen root, and the virtual root
    // hangs on none of their ports.
    void buildNodePairs(std::vector<TOPO_SWITCH_S> switches, std::vector<TOPO_LINK_S> *links,
                        std::vector<TOPO_LEAF_S> *leaves);
    // The same links without a virtual root, for a tree that starts at a chosen switch of the input.
    // Whichever switch that is, the walk from it reaches every switch of the input that the tables tie
    // to it, and draws each cable both ends' tables agree on (one lists the other alone on a port, the
    // other names it nowhere or alone) as a link on those ports.
    void buildLeafNodes(std::vector<TOPO_SWITCH_S> switches, std::vector<TOPO_LINK_S> *links,
                        std::vector<TOPO_LEAF_S> *leaves);
    // The lowest port of the first switch with mac1 that lists mac2; 0 when none does.
    static int findNodePair(const std::vector<TOPO_SWITCH_S> &switches, const std::string &mac1,
                            const std::string &mac2);
    // Places node at level and everything the links reach from it, depth first, each device once; the
    // links used are removed from *links. A device reached over a link keeps its port on that link as
    // its in-port, 0 included; only the start takes its port on its first link.
    void buildLevels(TOPO_DEV_S node, int level, std::vector<TOPO_LINK_S> *links, std::string parentMac,
                     int parentPort);

    // Writes the level map to the file through CFileWrite, so a failure leaves the old file whole.
    // false when it could not be written, with the reason in *error.
    bool saveTopoFile(QString *error = nullptr);
    // Replaces the level map by the file's; on any result but 0 the level map is left empty.
    int loadTopoFile();
    // The file's text for a level map, and the level map of a file's bytes (the loader's rules).
    static std::string serialize(const TopoLevelMap &levels);
    static int parse(const char *data, size_t size, TopoLevelMap *out);

private:
    friend class CTopoPasses;

    TopoLevelMap m_levels;
    int m_unknownCount = 0;
    boost::json::object m_doc;
    std::string m_filePath;
    LinkedDeviceSource m_linkedDevices;
};
