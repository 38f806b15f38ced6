// The application-wide look set at start-up.
#include "common/startuplook.h"

#include "core/filewrite.h"
#include "core/logger_iface.h"

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QPalette>

#include <cerrno>
#include <cstring>

#include <unistd.h>

QStringList loadStartupFonts(const QString &fontDir)
{
    const char *const files[] = {"/SourceHanSansCN-Medium.otf", "/SourceHanSansCN-Normal.otf",
                                 "/SourceHanSansCN-Regular.otf"};
    QStringList loaded;
    for (const char *file : files) {
        const QString path = fontDir + QLatin1String(file);
        // The font engine opens the file itself, with no look first: a pipe there would hold the start for
        // ever, a device never end. Only a plain file the folder's user may read is handed on, and by its
        // descriptor: by name, whatever took the name after the look would be opened. The engine opens the
        // face again whenever it draws with it, so the descriptor stays open for the process's life (it is
        // not inherited: close-on-exec). The bytes themselves would cost 16 MiB a face.
        const int fd = CFileWrite::openRead(path);
        if (fd < 0) {
            if (errno != ENOENT)
                zarnlog::printLine("font file " + path.toStdString() + " not loaded: " + std::strerror(errno));
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(QStringLiteral("/proc/self/fd/%1").arg(fd));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            if (id >= 0)
                QFontDatabase::removeApplicationFont(id);
            ::close(fd);
            continue;
        }
        loaded << families.first();
        zarnlog::printLine("font family: " + families.first().toStdString());
        // Only the Normal face becomes the application font; the others are named by the style sheet.
        if (QString::fromLatin1(file).endsWith(QLatin1String("-Normal.otf"))) {
            QFont font = QApplication::font();
            font.setFamily(families.first());
            font.setPixelSize(14);
            font.setWeight(50);
            QApplication::setFont(font);
        }
    }
    return loaded;
}

bool loadStartupStyleSheet(QApplication &app)
{
    QFile qss(QStringLiteral(":/res/qss/psblack.qss"));
    if (!qss.open(QFile::ReadOnly))
        return false;
    const QByteArray bytes = qss.readAll();
    const QString text = QLatin1String(bytes.constData());
    QPalette palette(QColor(QStringLiteral("#FFFFFF")));
    // The generated placeholder grey (black at half alpha) reads 3.9:1 on a white field: a little darker.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::PlaceholderText, QColor(0, 0, 0, 140));
    app.setPalette(palette);
    app.setStyleSheet(text);
    return true;
}
