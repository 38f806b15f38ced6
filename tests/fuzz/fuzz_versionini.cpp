// Fuzz target: any version.ini content through the client's "key: value" line search, read the way
// the client reads the file (text mode, UTF-8).
#include "core/localconfig.h"
#include "fuzz/fuzzcheck.h"

#include <QBuffer>
#include <QTextStream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QBuffer file;
    file.setData(reinterpret_cast<const char *>(data), int(size));
    FUZZ_CHECK(file.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&file);
    in.setCodec("UTF-8");
    for (const char *key : {"Client version", "Exterior version"}) {
        in.seek(0);
        const QString value = CLocalConfig::colonLineValue(in, QString::fromLatin1(key));
        FUZZ_CHECK(value == value.trimmed());
        FUZZ_CHECK(!value.contains(QLatin1Char('\n')));
    }
    return 0;
}
