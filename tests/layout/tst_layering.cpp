// The shape of the source tree: which folder may include which, and no bare result-code numbers.
//
// Folders link in one direction. Each product folder (a top-level folder the root CMakeLists.txt adds,
// tests and benchmarks aside) has a row below naming the folders its #include lines may reach. The REST
// client's files live in devicemanage/ but are a part of their own ("rest"), listed in
// devicemanage/rest-sources.txt, so that they cannot reach the device manager above them.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The REST client's part name. It is never a folder: it serves as a table key and as what partOf
// returns for the files listed in devicemanage/rest-sources.txt.
const QString kRest = QStringLiteral("rest");

// Part -> the parts it may include besides itself; "*" for any.
const QHash<QString, QStringList> &allowedParts()
{
    // The parts every feature folder may reach. A row built from it can add more, as devicepage
    // does with swconfig.
    static const QStringList feature{"common", "core", "platform", kRest, "devicemanage"};
    // An empty list lets a part include only itself. checkFile looks rows up with value(), so a
    // part missing from the table also gets an empty list, and all its includes into other parts
    // are refused.
    static const QHash<QString, QStringList> table{
        {"app", {"*"}},
        {"devicepage", feature + QStringList{"swconfig"}},
        {"alarm", feature},
        {"topo", feature},
        {"swconfig", feature},
        {"common", {"core", "platform"}},
        {kRest, {"core"}},
        // The capture program's message format is the one header devicemanage takes from it.
        {"devicemanage", {kRest, "core", "platform", "capture"}},
        // zarn-capture: its own message format and the C and C++ libraries, nothing of the client's.
        {"capture", {}},
        {"core", {}},
        {"platform", {}},
        {"launcher", {}},
        {"res", {}},
    };
    return table;
}

// Returns an empty text when the file cannot be opened. A missing CMakeLists.txt then yields no
// folders and a missing rest-sources.txt yields no REST files, without any error.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class Tree
{
public:
    // The root is made absolute so that relativeFilePath gives tree-relative paths such as
    // "alarm/a.cpp".
    explicit Tree(const QString &root)
        : m_root(QDir(root).absolutePath())
    {
        // Because of MultilineOption, ^ matches at the start of every line, and \s* allows
        // indentation. So "  add_subdirectory(tests)" inside an if() block is matched too and is
        // then dropped by name. A line starting with '#' never matches.
        const QRegularExpression sub(QStringLiteral("^\\s*add_subdirectory\\(\\s*([\\w-]+)"),
                                     QRegularExpression::MultilineOption);
        for (auto it = sub.globalMatch(readText(m_root + "/CMakeLists.txt")); it.hasNext();) {
            const QString folder = it.next().captured(1);
            // Tests and benchmarks are not product folders. Their files are neither scanned nor
            // reachable as include targets.
            if (folder != "tests" && folder != "bench")
                m_folders << folder;
        }
        // Each entry is a path relative to devicemanage/. For example "rc.cpp" becomes
        // "devicemanage/rc.cpp", the form partOf compares against. trimmed() also strips a
        // trailing '\r', and blank lines and '#' lines are skipped.
        for (const QString &line : readText(m_root + "/devicemanage/rest-sources.txt").split('\n')) {
            const QString name = line.trimmed();
            if (!name.isEmpty() && !name.startsWith('#'))
                m_restFiles.insert("devicemanage/" + name);
        }
    }

    QStringList folders() const { return m_folders; }
    QSet<QString> restFiles() const { return m_restFiles; }

    // One line per include outside the table: "file:line: part -> part (include)".
    QStringList violations() const
    {
        QStringList out;
        for (const QString &folder : m_folders) {
            // A folder without a row is reported once. Its files are still scanned, and with an
            // empty allowed list each of their includes into another part is reported as well.
            if (!allowedParts().contains(folder))
                out << folder + "/: a product folder without a row in the layering table";
            // Scanning recurses into subfolders, so app/update/u.cpp counts as part app. Forms
            // (.ui) are scanned because their <header> elements name headers too.
            QDirIterator it(m_root + "/" + folder, {"*.h", "*.hpp", "*.cpp", "*.cc", "*.c", "*.ui"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                checkFile(it.next(), out);
        }
        return out;
    }

private:
    // A path outside the root comes out starting with "../", which resolve uses to drop such
    // targets.
    QString relative(const QString &path) const { return QDir(m_root).relativeFilePath(path); }

    // Only an exact tree-relative path in the REST list makes a file part "rest". Any other file
    // belongs to its first path segment: "devicemanage/devicemanage.cpp" gives "devicemanage" and
    // "app/update/u.cpp" gives "app".
    QString partOf(const QString &rel) const
    {
        return m_restFiles.contains(rel) ? kRest : rel.section('/', 0, 0);
    }

    // The tree-relative file an include names, or an empty text for one outside the product (system
    // and library headers, generated forms).
    QString resolve(const QString &fromDir, const QString &name, bool quoted) const
    {
        // A quoted name is first looked for beside the including file, and only if it exists
        // there. For example "devicemanage.h" from devicemanage/rc.cpp becomes
        // devicemanage/devicemanage.h, and "../alarm/alarmpage.h" from common becomes
        // alarm/alarmpage.h.
        if (quoted && QFileInfo::exists(fromDir + "/" + name)) {
            const QString rel = relative(QDir::cleanPath(fromDir + "/" + name));
            return rel.startsWith("../") ? QString() : rel;
        }
        // Otherwise the name is read from the root, without checking that the file exists. It must
        // contain a slash and start with a product folder, so "ui_w.h" and <boost/json.hpp> both
        // come out empty.
        const QString rel = QDir::cleanPath(name);
        return m_folders.contains(rel.section('/', 0, 0)) && rel.contains('/') ? rel : QString();
    }

    // Reports each include in the file at path that leaves its part for one its row does not
    // allow, appending the lines to out.
    void checkFile(const QString &path, QStringList &out) const
    {
        const QString rel = relative(path);
        const QString from = partOf(rel);
        // Looked up once per file. The part of a REST file is "rest" even though it lives in
        // devicemanage/.
        const QStringList allowed = allowedParts().value(from);
        // Forms have no #include lines. Each <header> name is handled like a quoted include, so it
        // is tried beside the form first.
        const bool ui = path.endsWith(".ui");
        // Allows spaces before and after '#', as in "#  include". It captures the opening
        // delimiter and the name, and only the first include on a line is seen.
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*([\"<])([^\">]+)[\">]"));
        static const QRegularExpression header(QStringLiteral("<header[^>]*>([^<]+)</header>"));
        const QStringList lines = readText(path).split('\n');
        // The number reported is i + 1 because lines count from one. In directions the include
        // follows a comment line, so it is reported at ":2:".
        for (int i = 0; i < lines.size(); ++i) {
            QString name;
            bool quoted = true;
            if (ui) {
                const QRegularExpressionMatch m = header.match(lines.at(i));
                if (!m.hasMatch())
                    continue;
                name = m.captured(1).trimmed();
            } else {
                const QRegularExpressionMatch m = include.match(lines.at(i));
                if (!m.hasMatch())
                    continue;
                quoted = m.captured(1) == "\"";
                name = m.captured(2).trimmed();
            }
            // The file's absolute folder is passed so that a quoted name can be checked for
            // existence beside it.
            const QString target = resolve(QFileInfo(path).absolutePath(), name, quoted);
            if (target.isEmpty())
                continue;
            const QString to = partOf(target);
            // An include within the same part is always allowed, as is any include from a part
            // whose row holds "*", such as app.
            if (to == from || allowed.contains("*") || allowed.contains(to))
                continue;
            // For example: "common/w.cpp:2: common -> alarm (alarm/alarmpage.h)".
            out << QString("%1:%2: %3 -> %4 (%5)").arg(rel).arg(i + 1).arg(from, to, name);
        }
    }

    QString m_root;
    QStringList m_folders;
    QSet<QString> m_restFiles;
};

// text with its comments and the contents of its string and character literals blanked out.
QString codeOnly(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // States: ordinary code, a line comment, a block comment, and a string or character literal.
    enum { Code, Line, Block, Str, Chr } state = Code;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Past the last character next is a null QChar, so a lone final '/' opens nothing.
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (state) {
        case Code:
            // The state changes before the output step below, so the opening '/', '"' or '\'' is
            // already written as a space.
            if (c == '/' && next == '/')
                state = Line;
            else if (c == '/' && next == '*')
                state = Block;
            else if (c == '"')
                state = Str;
            else if (c == '\'')
                state = Chr;
            out += state == Code ? c : QChar(' ');
            break;
        // Line-comment text is dropped rather than blanked. The newline is kept, so line numbers
        // still match the source.
        case Line:
            if (c == '\n') {
                state = Code;
                out += c;
            }
            break;
        case Block:
            // The '*' and the '/' of the block end are both consumed, but only one space is
            // written. Columns may shift; line numbers do not.
            if (c == '*' && next == '/') {
                state = Code;
                ++i;
            }
            out += c == '\n' ? c : QChar(' ');
            break;
        case Str:
        case Chr:
            // A backslash skips the next character unwritten, so an escaped quote cannot end the
            // literal. In the row "string", 60002 after \" stays blank.
            if (c == '\\') {
                ++i;
            } else if (c == (state == Str ? '"' : '\'')) {
                state = Code;
            }
            out += c == '\n' ? c : QChar(' ');
            break;
        }
    }
    return out;
}

// Every named code of core/resultcode.h.
QSet<QString> namedCodes(const QString &root)
{
    QSet<QString> codes;
    // Only RC_ names given a five-digit number starting with 60 are collected, and they are kept
    // as text. For example "RC_CLIENT = 60001" adds "60001".
    static const QRegularExpression value(QStringLiteral("\\bRC_\\w+\\s*=\\s*(60\\d{3})\\b"));
    for (auto it = value.globalMatch(readText(root + "/core/resultcode.h")); it.hasNext();)
        codes.insert(it.next().captured(1));
    return codes;
}

// "file:line: number" for each named code written as a number in code.
QStringList bareCodes(const QString &rel, const QString &text, const QSet<QString> &codes)
{
    QStringList out;
    // The \b on both sides rejects 600011. A match such as 60000 is reported only if the set of
    // named codes holds it.
    static const QRegularExpression number(QStringLiteral("\\b60\\d{3}\\b"));
    // codeOnly keeps every newline, so index i still gives the source line.
    const QStringList lines = codeOnly(text).split('\n');
    for (int i = 0; i < lines.size(); ++i)
        for (auto it = number.globalMatch(lines.at(i)); it.hasNext();) {
            const QString n = it.next().captured(0);
            if (codes.contains(n))
                out << QString("%1:%2: %3").arg(rel).arg(i + 1).arg(n);
        }
    return out;
}

void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are created first, so a path such as "app/update/u.cpp" can be written into
    // an empty tree.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QString sourceRoot()
{
    // Empty when the variable is unset. productTree's first check then fails, because the resolved
    // root holds no product folders.
    return qEnvironmentVariable("ZARN_SOURCE_DIR");
}

} // namespace

class TestLayering : public QObject {
    Q_OBJECT

private slots:
    // One include in a small tree of the product's folders; a row shows a direction the table allows
    // or refuses.
    void directions_data()
    {
        // file is the tree-relative file to create, line its one include, and refused whether
        // exactly one violation must be found.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("refused");
        QTest::newRow("common to alarm") << "common/w.cpp" << "#include \"alarm/alarmpage.h\"" << true;
        QTest::newRow("common to the device manager")
            << "common/w.cpp" << "#include \"devicemanage/devicemanage.h\"" << true;
        // devicemanage/rc.h is listed as REST, and common's row does not name "rest".
        QTest::newRow("common to the REST client") << "common/w.cpp" << "#include \"devicemanage/rc.h\"" << true;
        QTest::newRow("common to core") << "common/w.cpp" << "#include \"core/c.h\"" << false;
        QTest::newRow("common to platform") << "common/w.cpp" << "#  include \"platform/p.h\"" << false;
        QTest::newRow("common to alarm, relative") << "common/w.cpp" << "#include \"../alarm/alarmpage.h\"" << true;
        QTest::newRow("common to alarm, angle brackets") << "common/w.cpp" << "#include <alarm/alarmpage.h>" << true;
        QTest::newRow("common form to alarm") << "common/w.ui" << "<header>alarm/alarmpage.h</header>" << true;
        QTest::newRow("REST client to the device manager")
            << "devicemanage/rc.cpp" << "#include \"devicemanage/devicemanage.h\"" << true;
        // Found beside rc.cpp, so it resolves to the device manager even without the folder
        // prefix.
        QTest::newRow("REST client to the device manager, same folder")
            << "devicemanage/rc.cpp" << "#include \"devicemanage.h\"" << true;
        QTest::newRow("REST client to platform") << "devicemanage/rc.cpp" << "#include \"platform/p.h\"" << true;
        QTest::newRow("REST client to core") << "devicemanage/rc.cpp" << "#include \"core/c.h\"" << false;
        QTest::newRow("device manager to the REST client")
            << "devicemanage/devicemanage.cpp" << "#include \"devicemanage/rc.h\"" << false;
        QTest::newRow("device manager to common") << "devicemanage/devicemanage.cpp" << "#include \"common/w.h\""
                                                  << true;
        QTest::newRow("core to platform") << "core/c.cpp" << "#include \"platform/p.h\"" << true;
        QTest::newRow("platform to core") << "platform/p.cpp" << "#include \"core/c.h\"" << true;
        QTest::newRow("swconfig to devicepage") << "swconfig/s.cpp" << "#include \"devicepage/d.h\"" << true;
        QTest::newRow("devicepage to swconfig") << "devicepage/d.cpp" << "#include \"swconfig/s.h\"" << false;
        QTest::newRow("topo to alarm") << "topo/t.cpp" << "#include \"alarm/alarmpage.h\"" << true;
        QTest::newRow("alarm to the device manager")
            << "alarm/a.cpp" << "#include \"devicemanage/devicemanage.h\"" << false;
        QTest::newRow("alarm to app") << "alarm/a.cpp" << "#include \"app/mainwindow.h\"" << true;
        QTest::newRow("app to everything") << "app/main.cpp" << "#include \"swconfig/s.h\"" << false;
        QTest::newRow("app subfolder to everything") << "app/update/u.cpp" << "#include \"alarm/alarmpage.h\""
                                                     << false;
        // No slash and no such file beside w.cpp, so it is skipped as generated.
        QTest::newRow("generated form header") << "common/w.cpp" << "#include \"ui_w.h\"" << false;
        QTest::newRow("library header") << "core/c.cpp" << "#include <boost/json.hpp>" << false;
        QTest::newRow("launcher to core") << "launcher/l.cpp" << "#include \"core/c.h\"" << true;
    }

    void directions()
    {
        QFETCH(QString, file);
        QFETCH(QString, line);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        // Includes an indented add_subdirectory and a tests folder inside if(), and no row-less
        // folder, so only the tested include can be reported.
        writeFile(root + "/CMakeLists.txt",
                  "add_subdirectory(platform)\nadd_subdirectory(core)\nadd_subdirectory(devicemanage)\n"
                  "add_subdirectory(common)\n  add_subdirectory(alarm)\nadd_subdirectory(devicepage)\n"
                  "add_subdirectory(topo)\nadd_subdirectory(swconfig)\nadd_subdirectory(launcher)\n"
                  "add_subdirectory(app)\nif(BUILD_TESTING)\n  add_subdirectory(tests)\nendif()\n");
        // Lists rc.h and rc.cpp, which makes devicemanage/rc.cpp part "rest" in the rows above.
        writeFile(root + "/devicemanage/rest-sources.txt", "# the REST client\nrc.h\nrc.cpp\n");
        for (const char *header : {"platform/p.h", "core/c.h", "devicemanage/rc.h", "devicemanage/devicemanage.h",
                                   "common/w.h", "alarm/alarmpage.h", "devicepage/d.h", "topo/t.h", "swconfig/s.h",
                                   "app/mainwindow.h"})
            writeFile(root + "/" + header, "#pragma once\n");
        // A test of the tree is no product file.
        writeFile(root + "/tests/alarm/tst_a.cpp", "#include \"app/mainwindow.h\"\n");
        writeFile(root + "/" + file, "// a file\n" + line.toUtf8() + "\n");

        const QStringList found = Tree(root).violations();
        if (refused) {
            QCOMPARE(found.size(), 1);
            QVERIFY2(found.first().startsWith(file + ":2: "), qPrintable(found.first()));
        } else {
            QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
        }
    }

    void folderWithoutRow()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // core has a row but no files, and extras has no row, so the only line expected is the
        // missing row.
        writeFile(dir.path() + "/CMakeLists.txt", "add_subdirectory(core)\nadd_subdirectory(extras)\n");
        writeFile(dir.path() + "/extras/e.cpp", "int e;\n");
        const QStringList found = Tree(dir.path()).violations();
        QCOMPARE(found, QStringList{"extras/: a product folder without a row in the layering table"});
    }

    // The product as it stands.
    void productTree()
    {
        const Tree tree(sourceRoot());
        QVERIFY2(tree.folders().contains("common") && tree.folders().contains("app"),
                 qPrintable("no product folders under " + sourceRoot()));
        // A REST file that must be listed shows that rest-sources.txt was read at all.
        QVERIFY2(tree.restFiles().contains("devicemanage/restrequest.cpp"), "devicemanage/rest-sources.txt not read");
        // An entry that names no file would leave the real file in part devicemanage, where it may
        // reach the device manager.
        for (const QString &rel : tree.restFiles())
            QVERIFY2(QFileInfo::exists(sourceRoot() + "/" + rel), qPrintable(rel + " is listed but missing"));
        const QStringList found = tree.violations();
        QVERIFY2(found.isEmpty(), qPrintable("\n" + found.join('\n')));
    }

    void bareCodeFinder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("found");
        QTest::newRow("returned") << "return 60001;" << 1;
        QTest::newRow("compared") << "if (r == 60502 || r == 60005)" << 2;
        QTest::newRow("line comment") << "return RC_CLIENT; // 60001" << 0;
        QTest::newRow("block comment") << "/* 60001\n 60002 */ int x;" << 0;
        QTest::newRow("string") << "log(\"code 60001 \\\" 60002\");" << 0;
        // 60000 matches the pattern but is not in the set.
        QTest::newRow("not a code") << "m_flowTimer.start(60000);" << 0;
        QTest::newRow("longer number") << "int n = 600011;" << 0;
    }

    void bareCodeFinder()
    {
        QFETCH(QString, text);
        QFETCH(int, found);
        // A fixed set of codes, so the finder is tested without reading core/resultcode.h.
        const QSet<QString> codes{"60001", "60002", "60005", "60502"};
        QCOMPARE(bareCodes("f.cpp", text, codes).size(), found);
    }

    // Result codes are used by name: core/resultcode.h holds each number once.
    void noBareResultCodes()
    {
        const QString root = sourceRoot();
        const QSet<QString> codes = namedCodes(root);
        // Without these two codes the set could be empty, and the scan would find nothing and
        // pass.
        QVERIFY2(codes.contains("60001") && codes.contains("60502"), "core/resultcode.h not read");
        QStringList found;
        for (const QString &folder : Tree(root).folders()) {
            // Forms are not scanned for numbers here.
            QDirIterator it(root + "/" + folder, {"*.h", "*.hpp", "*.cpp", "*.cc", "*.c"}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString rel = QDir(root).relativeFilePath(it.next());
                // The prefix skips core/resultcode.h and any other core/resultcode.* file, where
                // the numbers are written once.
                if (!rel.startsWith("core/resultcode."))
                    found += bareCodes(rel, readText(it.filePath()), codes);
            }
        }
        QVERIFY2(found.isEmpty(), qPrintable("\n" + found.join('\n')));
    }
};

// A QCoreApplication main: these tests need no GUI.
QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
