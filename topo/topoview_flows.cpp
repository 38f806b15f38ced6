// The page's flows: open, draw with or without a root, collapse, refresh of the online states. The
// switches are asked on a pool thread behind the busy overlay, on copies; the finished model and the
// states come back here, on the GUI thread, and only here are the model, the file and the drawing changed.
#include "topo/topoview.h"

#include "common/failuretoast.h"
#include "common/logintexts.h"
#include "common/msgbox.h"
#include "common/waittask.h"
#include "core/logger_iface.h"
#include "core/resultcode.h"
#include "core/transferabort.h"
#include "devicemanage/devicemanage.h"
#include "topo/topobuild.h"
#include "topo/toponodeitem.h"
#include "topo/toposcene.h"
#include "topo/topostates.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

bool drawable(const TopoLevelMap &levels)
{
    const auto root = levels.find(0);
    return root != levels.end() && !root->second.empty();
}

void sceneMissing()
{
    CMsgBox box(2, CTopoView::tr("提示"), CTopoView::tr("获取场景失败!"));
    box.setFixedWidth(350);
    box.exec();
}

// Addresses named in a text: at most three, then how many there are.
QString namedSwitches(const QStringList &ips)
{
    QString named = ips.mid(0, 3).join(CTopoView::tr("、"));
    if (ips.size() > 3)
        named = CTopoView::tr("%1 等 %2 台交换机").arg(named).arg(ips.size());
    return named;
}

// A draw that found no switch to ask: none is logged in, since the device manager holds the saved pairs
// of some back (refused, a lock-out, a list that cannot be saved: none is sent) and the others do not
// answer. "Check that devices have been added" would send the operator to the wrong place: the text names
// each cause.
QString noSwitchAskedText(const std::vector<ADDED_DEVICE_S> &added)
{
    QStringList refused, refusedNoCode, locked, unsaved, silent;
    const bool listUnsaved = CDeviceManage::getInstance()->savedPairsHeldBack();
    for (const ADDED_DEVICE_S &a : added) {
        const QString ip = QString::fromStdString(a.dev.ip);
        if (a.auth.loginState == 1)
            return QString();
        switch (CDeviceManage::decideLogin(a, listUnsaved, CDeviceManage::LoginPath::Draw).cause) {
        case LoginCause::None: silent << ip; break;
        case LoginCause::PairRefused: refused << ip; break;
        case LoginCause::Refused: refusedNoCode << ip; break;
        case LoginCause::LockedOut: locked << ip; break;
        case LoginCause::ListUnsaved: unsaved << ip; break;
        }
    }
    if (added.empty())
        return QString();
    QStringList lines{CTopoView::tr("拓扑图未绘制：没有可以询问的交换机。")};
    if (!refused.isEmpty())
        lines << CTopoView::tr("拒绝了保存的用户名或密码：%1").arg(namedSwitches(refused));
    if (!refusedNoCode.isEmpty())
        lines << CTopoView::tr("拒绝了登录：%1").arg(namedSwitches(refusedNoCode));
    if (!locked.isEmpty())
        lines << CTopoView::tr("已锁定本机的登录：%1").arg(namedSwitches(locked));
    if (!unsaved.isEmpty())
        lines << CTopoView::tr("设备列表无法保存，未自动登录：%1").arg(namedSwitches(unsaved));
    if (!silent.isEmpty())
        lines << CTopoView::tr("没有应答：%1").arg(namedSwitches(silent));
    if (!refused.isEmpty() || !refusedNoCode.isEmpty())
        lines << CTopoView::tr("请重新登录被拒绝的交换机。");
    return lines.join(QLatin1Char('\n'));
}

// The switches a build may ask: a copy of the list in which a switch whose stored pair the device
// manager holds back is not logged in, so the build never sends that pair.
std::vector<ADDED_DEVICE_S> askableCopy(std::vector<ADDED_DEVICE_S> added)
{
    const bool listUnsaved = CDeviceManage::getInstance()->savedPairsHeldBack();
    for (ADDED_DEVICE_S &a : added)
        if (a.auth.loginState == 1 && !CDeviceManage::decideLogin(a, listUnsaved, CDeviceManage::LoginPath::Draw).sendStored)
            a.auth.loginState = 0;
    return added;
}

// A refusal a draw met is the device manager's to keep, at once: no path sends the pair again. The list
// is read again, so what the draw then says names the cause the manager holds.
void handBackRefusals(const std::optional<TOPO_BUILD_S> &built, std::vector<ADDED_DEVICE_S> &added)
{
    if (!built || built->refused.empty())
        return;
    const auto manager = CDeviceManage::getInstance();
    for (const TOPO_BUILD_S::Refusal &r : built->refused)
        manager->credentialsRefused(r.ip, r.auth, r.code, nullptr);
    manager->getAddedDevices(added);
}

// A draw from a root whose stored pair the device manager holds back: the other switches were asked,
// but the root could not be; the text names it and its cause. Empty where the root is not held.
QString heldRootText(const std::vector<ADDED_DEVICE_S> &added, const std::string &rootMac, const std::string &rootIp)
{
    const ADDED_DEVICE_S *root = nullptr;
    for (const ADDED_DEVICE_S &a : added)
        if (a.dev.mac == rootMac && (!root || root->dev.ip != rootIp))
            root = &a;
    if (!root)
        return QString();
    const LoginCause cause =
        CDeviceManage::decideLogin(*root, CDeviceManage::getInstance()->savedPairsHeldBack(), CDeviceManage::LoginPath::Draw)
            .cause;
    if (cause == LoginCause::None)
        return QString();
    const QString ip = QString::fromStdString(root->dev.ip);
    // The sentences of a refusal and a lock-out name the switch themselves; the unsaved list's does not.
    if (cause == LoginCause::ListUnsaved)
        return CTopoView::tr("拓扑图未绘制：根节点 %1：%2请在该行登录后重新绘制。").arg(ip, loginCauseText(ip, cause));
    return CTopoView::tr("拓扑图未绘制：根节点 %1请在该行登录后重新绘制。").arg(loginCauseText(ip, cause));
}

// A drawing restored from the file shows the states the file holds; a switch the device manager holds as
// refused or offline now is drawn offline (the drawing only: the file keeps what the last refresh saw).
TopoLevelMap withHeldStates(TopoLevelMap levels)
{
    std::vector<ADDED_DEVICE_S> added;
    CDeviceManage::getInstance()->getAddedDevices(added);
    for (auto &level : levels)
        for (TOPO_NODE_S &node : level.second) {
            if (node.dev.dev_type != TOPO_TYPE_SWITCH)
                continue;
            const auto held = std::find_if(added.begin(), added.end(),
                                           [&](const ADDED_DEVICE_S &a) { return a.dev.ip == node.dev.ip_addr; });
            if (held != added.end() && held->auth.loginState != 1)
                node.is_online = false;
        }
    return levels;
}

void buildFailed(const std::vector<ADDED_DEVICE_S> &added, const QString &heldRoot = QString())
{
    const QString refused = heldRoot.isEmpty() ? noSwitchAskedText(added) : heldRoot;
    CMsgBox box(2, CTopoView::tr("提示"),
                refused.isEmpty() ? CTopoView::tr("无法获取设备信息，拓扑图绘制失败！\n请检查是否已添加设备!") : refused);
    box.setFixedWidth(450);
    box.exec();
}

bool ask(const QString &text)
{
    CMsgBox box(1, CTopoView::tr("提示"), text);
    return box.exec() == 1;
}

// The first node (ascending levels, then stored order) with that MAC takes the flag.
void markOnline(TopoLevelMap &levels, const std::string &mac, bool online)
{
    for (auto &level : levels)
        for (TOPO_NODE_S &node : level.second)
            if (node.dev.mac_addr == mac) {
                node.is_online = online;
                return;
            }
}

// The address of the drawn switch with that MAC: the listing the operator chose it by, when two
// listings claim the MAC. Empty when none is drawn.
std::string drawnAddress(const TopoLevelMap &levels, const std::string &mac)
{
    for (const auto &level : levels)
        for (const TOPO_NODE_S &node : level.second)
            if (node.dev.mac_addr == mac && node.dev.dev_type == TOPO_TYPE_SWITCH)
                return node.dev.ip_addr;
    return std::string();
}

} // namespace

void CTopoView::saveModel(CTopoScene::SaveOf what)
{
    QString error;
    const bool saved = m_model.saveTopoFile(&error);
    CTopoScene::reportSave(this, m_model, saved, error, what);
}

void CTopoView::takeBuild(const CTopoModel &built)
{
    m_model.setUnknownCount(built.unknownCount());
    m_model.setLevels(built.levels());
}

void CTopoView::showDrawTime()
{
    m_timeLbl->setText(tr("拓扑绘制时间: ") + m_drawTime);
}

void CTopoView::finishDraw(int drawn)
{
    if (drawn == 0) {
        m_drawTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        showDrawTime();
    } else {
        m_timeLbl->clear();
    }
    m_timeLbl->show();
    zoomReset();
    scrollToRoot();
}

int CTopoView::openTopoPage()
{
    if (m_working)
        return 0;
    CTopoScene *scene = topoScene();
    if (scene == nullptr) {
        sceneMissing();
        return -1;
    }
    if (!m_opened) {
        m_opened = true;
        const int loaded = m_model.loadTopoFile();
        if (loaded == CTopoModel::TOPO_FILE_INVALID) {
            CMsgBox box(2, tr("提示"), tr("配置读取失败，拓扑图绘制失败!"));
            box.setFixedWidth(400);
            box.exec();
            return RC_CLIENT;
        }
        // Nothing is written here: the model is the file's own tree, or empty where there is none (a file
        // that exists but could not be read whole stays for a later start that may read it). A save would
        // only repeat the file, and on a full disk tell of a drawing nobody made.
        const TopoLevelMap levels = m_model.levels();
        if (levels.size() >= 2 && drawable(levels)) {
            const std::string &rootMac = levels.at(0).front().dev.mac_addr;
            if (rootMac != CTopoModel::kVirtualRootMac)
                m_rootMac = QString::fromStdString(rootMac);
            scene->drawScene(withHeldStates(levels));
            zoomReset();
            scrollToRoot();
        }
    }
    if (!scene->items().isEmpty())
        return 0;
    if (ask(tr("网络拓扑图尚未绘制，是否绘制拓扑?")))
        finishDraw(drawTopo(scene));
    else
        m_timeLbl->clear();
    return 0;
}

int CTopoView::drawTopo(CTopoScene *scene)
{
    // The added list is copied under the device manager's lock here; the build asks the switches
    // without it.
    std::vector<ADDED_DEVICE_S> added;
    CDeviceManage::getInstance()->getAddedDevices(added);
    const int unknown = m_model.unknownCount();
    const QScopedValueRollback<bool> working(m_working, true);
    const std::optional<TOPO_BUILD_S> built = runWithWaiting(
        this, [asked = askableCopy(added), unknown] { return CTopoBuild::buildTopo(asked, unknown); });
    ZLOG_DEBUG("stop wait");
    handBackRefusals(built, added);
    if (!built && transferabort::applicationAborted())
        return -1;   // the client quits: a build cut short is no tree, and there is nobody to tell
    if (!built || !built->ok) {
        // The drawing, the model and the file keep the last good tree: a build that reached no switch
        // (a cable pulled, the switches not logged in yet), or that failed, must not wipe what was saved.
        buildFailed(added);
        return -1;
    }
    takeBuild(built->model);
    saveModel(CTopoScene::SaveOf::NewDrawing);
    const TopoLevelMap levels = m_model.levels();
    if (!drawable(levels))
        return -1;
    scene->drawScene(levels);
    return 0;
}

void CTopoView::onRepaintTopo()
{
    if (m_working)
        return;
    if (!ask(tr("重新绘制会更新所有组网信息，\n当前组网将失效。") + tr("\n\n是否确定重新绘制？")))
        return;
    CTopoScene *scene = topoScene();
    if (scene == nullptr) {
        sceneMissing();
        return;
    }
    m_rootMac.clear();
    finishDraw(drawTopo(scene));
}

void CTopoView::onRepaintTopoWithRoot()
{
    if (m_working)
        return;
    if (!m_rootMac.isEmpty()) {
        if (ask(tr("重新绘制会更新所有组网信息，\n当前组网将失效。") + tr("\n\n是否确定以当前根节点重新绘制？")))
            onSelectRoot(QString(m_rootMac));
        return;
    }
    if (!ask(tr("当前拓扑未指定根节点，\n继续拓扑绘制将不指定根节点。") + tr("\n\n是否确定重新绘制？")))
        return;
    CTopoScene *scene = topoScene();
    if (scene == nullptr) {
        sceneMissing();
        return;
    }
    m_rootMac.clear();
    finishDraw(drawTopo(scene));
}

void CTopoView::onSelectRoot(QString root_node)
{
    if (m_working)
        return;
    const QString lastRoot = m_rootMac;
    m_rootMac = root_node;
    const std::string rootMac = root_node.toStdString();
    CTopoScene *scene = topoScene();
    if (scene == nullptr) {
        sceneMissing();
        m_rootMac.clear();
        return;
    }
    std::vector<ADDED_DEVICE_S> added;
    CDeviceManage::getInstance()->getAddedDevices(added);
    const int unknown = m_model.unknownCount();
    const std::string rootIp = drawnAddress(m_model.levels(), rootMac);
    const QScopedValueRollback<bool> working(m_working, true);
    const std::optional<TOPO_BUILD_S> built = runWithWaiting(this, [rootMac, asked = askableCopy(added), unknown, rootIp] {
        return CTopoBuild::buildTopoFromRoot(rootMac, asked, unknown, rootIp);
    });
    ZLOG_DEBUG("stop wait");
    handBackRefusals(built, added);
    if (!built && transferabort::applicationAborted()) {
        // Cut by the quit: the tree drawn and saved stays, with the root it was drawn from.
        m_rootMac = lastRoot;
        return;
    }
    if (built && !built->missing.empty()) {
        // The builders lost a switch that answered (logged with its MAC): the drawing, the model, the
        // file and the root stay those of the last good draw.
        m_rootMac = lastRoot;
        showFailureToast(this);
        return;
    }
    if (!built || !built->ok) {
        // As for a draw without root: the last good tree stays drawn and saved.
        buildFailed(added, heldRootText(added, rootMac, rootIp));
        m_rootMac.clear();
        m_timeLbl->clear();
        return;
    }
    takeBuild(built->model);
    saveModel(CTopoScene::SaveOf::NewDrawing);
    m_timeLbl->show();
    m_drawTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    showDrawTime();
    const TopoLevelMap levels = m_model.levels();
    if (drawable(levels)) {
        scene->drawScene(levels);
        // The new drawing is seen from its root, as every other new drawing.
        zoomReset();
        scrollToRoot();
    }
}

void CTopoView::onHideTopoItem(std::string item_name)
{
    TopoLevelMap levels = m_model.levels();
    for (auto &level : levels) {
        auto it = std::find_if(level.second.begin(), level.second.end(),
                               [&](const TOPO_NODE_S &n) { return n.dev.mac_addr == item_name; });
        if (it != level.second.end())
            it->is_hide = !it->is_hide;
    }
    CTopoScene *scene = topoScene();
    if (scene == nullptr) {
        sceneMissing();
        return;
    }
    scene->drawScene(levels);
    m_model.setLevels(std::move(levels));
    saveModel(CTopoScene::SaveOf::SameDrawing);
}

void CTopoView::onFlushTopo()
{
    if (m_working)
        return;
    // Items found now may be gone after the wait (nothing redraws meanwhile, but a guard costs nothing).
    QList<QPointer<TopoNodeItem>> nodes;
    std::vector<std::string> switchIps;
    for (QGraphicsItem *item : items()) {
        if (item->type() != TopoNodeItem::Type)
            continue;
        auto *node = static_cast<TopoNodeItem *>(item);
        nodes.append(node);
        const TOPO_DEV_S dev = node->nodeInfo();
        if (dev.dev_type == TOPO_TYPE_SWITCH)
            switchIps.push_back(dev.ip_addr);
    }
    const QScopedValueRollback<bool> working(m_working, true);
    const std::optional<TOPO_STATES_S> found = runWithWaiting(this, [switchIps] { return fetchNodeStates(switchIps); });
    ZLOG_DEBUG("stop wait");
    if (!found) {
        // Cut by the quit, every switch would read as silent and every device as gone: the marks and
        // the file keep what the last refresh saw. A refresh that failed says so.
        if (!transferabort::applicationAborted())
            showFailureToast(this);
        return;
    }
    const TOPO_STATES_S &states = *found;

    // Every mark goes into one copy of the levels, written once at the end.
    TopoLevelMap levels = m_model.levels();
    for (const QPointer<TopoNodeItem> &node : qAsConst(nodes)) {
        if (node.isNull())
            continue;
        const TOPO_DEV_S dev = node->nodeInfo();
        if (dev.dev_type == TOPO_TYPE_UNKNOWN_SWITCH || dev.dev_type == TOPO_TYPE_VIRTUAL_ROOT)
            continue;
        if (dev.dev_type == TOPO_TYPE_SWITCH) {
            const auto found = std::find_if(states.onlineSwitches.begin(), states.onlineSwitches.end(),
                                             [&](const ADDED_DEVICE_S &a) { return a.dev.ip == dev.ip_addr; });
            if (found != states.onlineSwitches.end()) {
                ZLOG_DEBUG("flush sw node: " << node->name().toStdString());
                node->setOnline(1);
                // A switch added by its address has no name from the device list: it keeps the name it
                // was drawn with (the operator's), rather than losing its caption.
                const std::string &name = found->dev.name.empty() ? found->devName : found->dev.name;
                if (!name.empty())
                    node->setName(QString::fromStdString(name));
                markOnline(levels, dev.mac_addr, true);
            } else {
                ZLOG_DEBUG("[NOT FOUND]sw node: " << node->name().toStdString() << ",ip: " << dev.ip_addr);
                node->setOnline(0);
                markOnline(levels, dev.mac_addr, false);
            }
            continue;
        }
        const bool online =
            std::find(states.linkedIps.begin(), states.linkedIps.end(), dev.ip_addr) != states.linkedIps.end();
        node->setOnline(online ? 1 : 0);
        markOnline(levels, dev.mac_addr, online);
    }
    // Written once for the whole refresh, and only when a mark changed.
    if (levels != m_model.levels()) {
        m_model.setLevels(std::move(levels));
        saveModel(CTopoScene::SaveOf::SameDrawing);
    }
    zoomReset();
    scrollToRoot();
}
