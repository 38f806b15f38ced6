// What the launcher asks of the operating system, behind one interface that tests replace.
#pragma once

#include <string>
#include <vector>

// A user the launcher may start the client as.
struct UserAccount
{
    unsigned uid = 0;
    unsigned gid = 0;
    std::string name;
    std::string home;
};

class LauncherPlatform
{
public:
    // How a client opened for a start as a user stands with the capture capability, which its capture program
    // (zarn-capture beside it) holds.
    enum class ClientGrant {
        Present,  // the capture program carries it already, and nothing more
        Set,      // it was set on the capture program now, in place of nothing or of an attribute that granted more
        Ignored,  // its file system ignores file capabilities (nosuid)
        NotSet,   // it could not be set (no extended attributes, refused)
        Unsafe    // a file or a folder is not under the control of root or that user, a capture program of root's
                  // lies in a folder of that user's, or the client carries a capability: not started
    };

    virtual ~LauncherPlatform() = default;

    // Absolute path of the running program with symbolic links resolved; empty with *error set on failure.
    virtual std::string ownPath(int* error) = 0;
    // Effective user id 0.
    virtual bool isRoot() = 0;
    // The file carries CAP_NET_RAW as a permitted and effective file capability, and sits on a file system
    // that honours it.
    virtual bool hasCaptureCapabilities(const std::string& path) = 0;
    virtual bool fileExists(const std::string& path) = 0;
    // The value of an environment variable of this process; false when it is not set.
    virtual bool environmentValue(const std::string& name, std::string* value) = 0;
    // Absolute path of pkexec, empty when it is not installed.
    virtual std::string pkexecPath() = 0;
    // Runs argv[0] (an absolute path, no shell) with argv and waits for it. Returns 0 and sets *status to
    // its exit code (128 + the signal number when a signal ended it), or the error number of the start.
    virtual int runAndWait(const std::vector<std::string>& argv, int* status) = 0;
    // Starts the program at path with no arguments, the inherited environment and workingFolder as its
    // current folder, without waiting. Returns 0 or the error number of the start.
    virtual int startDetached(const std::string& path, const std::string& workingFolder) = 0;
    // True when this process may not run the program at path because only the members of the file's group may
    // (the group may execute it, others may not) and this process is none of them; *group is that group's name.
    virtual bool onlyGroupMayRun(const std::string& path, std::string* group) = 0;
    // Loads the shared library by name through the ordinary search and releases it at once.
    virtual bool loadLibrary(const std::string& name, std::string* error) = 0;
    // A modal error box on the desktop, where there is one: text in the client's language, englishText for a
    // box tool that shows only ASCII (xmessage reads UTF-8 as Latin-1).
    virtual void showMessageBox(const std::string& text, const std::string& englishText) = 0;
    // This process's own account (its real user id); false when the password database has none.
    virtual bool ownAccount(UserAccount* account) = 0;
    // True when the installation root (one only root controls) keeps a group for its capture program and the
    // program at capturePath is not yet root:group 0750; *group is that group's name.
    virtual bool captureGroupPending(const std::string& root, const std::string& capturePath, std::string* group) = 0;

    // How a client stands for a start as root.
    enum class RootClient {
        Ready,    // root's own: the client is open for startRootClient
        Missing,  // a part of the path cannot be opened, or zarn is no regular file
        Refused,  // a part belongs to another user, others may write it, or zarn has other hard links
        CaptureRefused  // the installation keeps a group for its capture program, and the program could not be
                        // made root:group 0750 with the capture capability (or the group file is not root's)
    };

    // The account of an existing user; false when there is none.
    virtual bool userAccount(unsigned uid, UserAccount* account) = 0;
    // Opens the installation root, the version folder holding the client at path (below root), its capture
    // program (zarn-capture) and the client, each without following links, and checks them. Root, folder and both
    // files belong to root or to uid and none may be written by group or others; both files are regular. The
    // capture program, which alone holds the capability, also has no other hard link, and where the root or the
    // version folder is uid's only uid's own capture program passes; one of uid's becomes executable by uid alone,
    // one of root's keeps its owner, group and mode. Where the installation (a root only root controls) keeps a
    // group for the capture program (install-root --group), the program must be root's and becomes root:group 0750
    // before anything is granted; one that cannot is Unsafe. The client must carry no file capability. Then gives the
    // capture program exactly the capture capability (CAP_NET_RAW, permitted and effective) unless it carries just
    // that. The client stays open for startClientAs; *why says what stood in the way for any result but Present
    // and Set, and for Set that an attribute granting more was replaced.
    virtual ClientGrant prepareClient(const std::string& root, const std::string& path, unsigned uid,
                                      std::string* why) = 0;
    // Opens the installation root, the version folder holding the client at path (below root) and the client,
    // each without following links, and checks that all three belong to root, that neither group nor others
    // may write them and that the client has no other hard link. The root and the client stay open for
    // startRootClient. Where the installation (a root only root controls) keeps a group for the capture program,
    // the version's zarn-capture, opened the same way, must be root's with one link and not writable by group or
    // others; it becomes root:group 0750 and then gets exactly the capture capability, read back (CaptureRefused
    // where any of it fails or the group file is bad). *why names the part that stood in the way, with its owner
    // and mode, for any result but Ready.
    //
    // Where it makes the version's program the group's, it does the same for every other version's capture program
    // that carries a capability; one that is not root's alone (its folder, owner or hard links) is left as it is,
    // and capturesLeft() names it afterwards.
    virtual RootClient prepareRootClient(const std::string& root, const std::string& path, std::string* why) = 0;
    // The capture programs of other versions that the last prepareRootClient left with a capability and not the
    // installation group's: "path: why: what to do" each.
    virtual std::vector<std::string> capturesLeft() const = 0;
    // A capability attribute found on a zarn of the installation.
    struct CapabilityRemoval
    {
        std::string path;
        std::string failure;  // empty: removed
    };
    // Removes the capability attribute from the zarn of every folder of the installation root, each opened without
    // following links: only the capture program holds one. A zarn with another hard link keeps it (the other name
    // may be another program's). Lists every zarn that carried one.
    virtual std::vector<CapabilityRemoval> removeClientCapabilities(const std::string& root) = 0;
    // Starts the client that prepareClient opened, as that user (its groups, group and user id), with the
    // inherited environment changed by assignments ("NAME=value") and workingFolder as its current folder,
    // without waiting. Returns 0 or the error number of the start.
    virtual int startClientAs(const UserAccount& account, const std::vector<std::string>& assignments,
                              const std::string& workingFolder) = 0;
    // Starts the client that prepareRootClient opened, as this process is, with the inherited environment and
    // the root it opened as its current folder, without waiting. Returns 0 or the error number of the start.
    virtual int startRootClient() = 0;
};
