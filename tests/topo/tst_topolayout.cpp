// The placement of a topology drawing, from tables of the positions the layout rules give.
#include "topo/topolayout.h"

#include <QtTest>

#include <map>

namespace {

// A level map from "level:mac<parent[+]" items separated by blanks; "+" marks a collapsed node. The root
// carries its own MAC as parent. A name starting with "-" is a switch without a MAC (its name and IP
// tell it apart), and "<-name" hangs a node under it. Children lists are filled from the parents given,
// so "noChildren" follows the map.
TopoLevelMap mapOf(const QString &text)
{
    TopoLevelMap levels;
    std::map<std::pair<int, size_t>, QString> parentOf;   // (level, index) -> the parent's name
    auto macOf = [](const QString &name) { return name.startsWith(QLatin1Char('-')) ? std::string() : name.toStdString(); };
    for (QString item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool collapsed = item.endsWith(QLatin1Char('+'));
        if (collapsed)
            item.chop(1);
        TOPO_NODE_S node;
        const int level = item.section(QLatin1Char(':'), 0, 0).toInt();
        const QString rest = item.section(QLatin1Char(':'), 1);
        const QString name = rest.section(QLatin1Char('<'), 0, 0);
        const QString parent = rest.contains(QLatin1Char('<')) ? rest.section(QLatin1Char('<'), 1) : name;
        node.dev.mac_addr = macOf(name);
        node.dev.dev_name = name.toStdString();
        node.dev.ip_addr = "ip" + name.toStdString();
        node.dev.dev_type = TOPO_TYPE_SWITCH;
        node.parent_mac = macOf(parent);
        node.level = level;
        node.is_hide = collapsed;
        parentOf[{level, levels[level].size()}] = parent;
        levels[level].push_back(node);
    }
    for (auto &level : levels)
        for (TOPO_NODE_S &node : level.second) {
            const auto next = levels.find(level.first + 1);
            if (next == levels.end())
                continue;
            for (size_t i = 0; i < next->second.size(); ++i)
                if (parentOf[{level.first + 1, i}].toStdString() == node.dev.dev_name)
                    node.children.push_back(next->second[i].dev);
        }
    return levels;
}

// "mac@x,y" per placed node, in drawing order.
QString placesOf(const TopoLevelMap &levels, const TOPO_LAYOUT_S &layout)
{
    QStringList out;
    for (const TOPO_PLACE_S &p : layout.places)
        out << QStringLiteral("%1@%2,%3")
                   .arg(QString::fromStdString(levels.at(p.level)[size_t(p.index)].dev.dev_name))
                   .arg(p.x)
                   .arg(p.y);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestTopoLayout : public QObject
{
    Q_OBJECT
private slots:
    void childXs_data();
    void childXs();
    void tree_data();
    void tree();
    void deepAndWideTreesAreWhole();
    void repeatedMacsDrawEachNodeOnce();
};

void TestTopoLayout::childXs_data()
{
    QTest::addColumn<int>("parentX");
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("levelSize");
    QTest::addColumn<int>("nextFree");
    QTest::addColumn<QList<int>>("xs");
    QTest::newRow("root, three children: S 640") << 3840 << 3 << 3 << 0 << QList<int>{3200, 3840, 4480};
    QTest::newRow("root, two children: S 960") << 3840 << 2 << 2 << 0 << QList<int>{3360, 4320};
    QTest::newRow("A's two of four") << 3360 << 2 << 4 << 0 << QList<int>{3120, 3600};
    QTest::newRow("B's two of four, after A's") << 4320 << 2 << 4 << 3600 << QList<int>{4080, 4560};
    QTest::newRow("30 on the level: S raised to 120") << 3840 << 2 << 30 << 0 << QList<int>{3780, 3900};
    QTest::newRow("centred x below F + S: F + 190") << 3700 << 1 << 4 << 3600 << QList<int>{3790};
    QTest::newRow("no room left of the parent") << 4320 << 2 << 4 << 4000 << QList<int>{4480, 4960};
    QTest::newRow("level filled beyond the parent") << 4320 << 2 << 4 << 5000 << QList<int>{5480, 5960};
    QTest::newRow("no children") << 3840 << 0 << 4 << 0 << QList<int>{};
}

void TestTopoLayout::childXs()
{
    QFETCH(int, parentX);
    QFETCH(int, children);
    QFETCH(int, levelSize);
    QFETCH(int, nextFree);
    QFETCH(QList<int>, xs);
    const std::vector<int> got = topoChildXs(parentX, children, levelSize, nextFree);
    QCOMPARE(QList<int>(got.begin(), got.end()), xs);
}

void TestTopoLayout::tree_data()
{
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("places");
    QTest::newRow("root alone") << "0:R" << "R@3840,300";
    QTest::newRow("root and three children")
        << "0:R 1:a<R 1:b<R 1:c<R" << "R@3840,300 a@3200,550 b@3840,550 c@4480,550";
    QTest::newRow("two children with two each, depth first")
        << "0:R 1:A<R 1:B<R 2:a1<A 2:a2<A 2:b1<B 2:b2<B"
        << "R@3840,300 A@3360,550 a1@3120,800 a2@3600,800 B@4320,550 b1@4080,800 b2@4560,800";
    QTest::newRow("collapsed child: its subtree is left out")
        << "0:R 1:A<R+ 1:B<R 2:a1<A 2:b1<B" << "R@3840,300 A@3360,550 B@4320,550 b1@4320,800";
    QTest::newRow("collapsed root: only the root") << "0:R+ 1:a<R 1:b<R" << "R@3840,300";
    QTest::newRow("a child with its parent's own MAC is not drawn under it")
        << "0:R 1:R<R 1:a<R" << "R@3840,300 a@3840,550";
    QTest::newRow("nodes of another parent are not children") << "0:R 1:a<X" << "R@3840,300";
    // Children name their parent by MAC only: two switches without one each keep their own children,
    // in whatever order the level stores them.
    QTest::newRow("two switches without a MAC")
        << "0:R 1:-s1<R 1:-s2<R 2:a<-s1 2:b<-s2"
        << "R@3840,300 -s1@3360,550 a@3360,800 -s2@4320,550 b@4320,800";
    QTest::newRow("their children stored the other way round")
        << "0:R 1:-s1<R 1:-s2<R 2:b<-s2 2:a1<-s1 2:a2<-s1"
        << "R@3840,300 -s1@3360,550 a1@3040,800 a2@3680,800 -s2@4320,550 b@4320,800";
    QTest::newRow("no node at level 0") << "1:a<R" << "";
    QTest::newRow("empty map") << "" << "";
}

void TestTopoLayout::tree()
{
    QFETCH(QString, map);
    QFETCH(QString, places);
    const TopoLevelMap levels = mapOf(map);
    QCOMPARE(placesOf(levels, topoLayout(levels)), places);
}

void TestTopoLayout::deepAndWideTreesAreWhole()
{
    // A chain of 40 levels and a root with 100 children: every node placed, the extent reported, so the
    // scene can grow to hold them (levels below 7 reach past y 2160, 100 children past x 7680).
    QString chain = QStringLiteral("0:n0");
    for (int i = 1; i < 40; ++i)
        chain += QStringLiteral(" %1:n%1<n%2").arg(i).arg(i - 1);
    const TopoLevelMap deep = mapOf(chain);
    const TOPO_LAYOUT_S d = topoLayout(deep);
    QCOMPARE(int(d.places.size()), 40);
    QCOMPARE(d.maxY, 300 + 39 * 250);

    QString star = QStringLiteral("0:R");
    for (int i = 0; i < 100; ++i)
        star += QStringLiteral(" 1:s%1<R").arg(i);
    const TopoLevelMap wide = mapOf(star);
    const TOPO_LAYOUT_S w = topoLayout(wide);
    QCOMPARE(int(w.places.size()), 101);
    QCOMPARE(w.maxX, 100 * 120);   // no room left of the root: F + (t + 1) S from F = 0
    QCOMPARE(w.minX, 120);
}

void TestTopoLayout::repeatedMacsDrawEachNodeOnce()
{
    // Two nodes with one MAC on every level, each listing the level below as its children: drawn by a plain
    // recursion over MACs, the tree would double per level (2^20 here); each stored node is placed once.
    QString text = QStringLiteral("0:M0");
    for (int level = 1; level <= 20; ++level)
        text += QStringLiteral(" %1:M%1<M%2 %1:M%1<M%2").arg(level).arg(level - 1);
    const TopoLevelMap levels = mapOf(text);
    QCOMPARE(int(topoLayout(levels).places.size()), 1 + 2 * 20);
}

QTEST_APPLESS_MAIN(TestTopoLayout)
#include "tst_topolayout.moc"
