// Fuzz target: any file given to the client-configuration import, through the in-memory unpacking
// of its zip (entry look-up, decryption with the password, inflate, CRC and INI checks).
#include "core/clientconfigzip.h"
#include "fuzz/fuzzcheck.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // QuaZip reports every bad seek of a damaged archive through Qt's message log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray zip(reinterpret_cast<const char *>(data), int(size));
    QByteArray content;
    const int result = unpackClientConfigZip(zip, QStringLiteral("secret"), content);
    FUZZ_CHECK(result == RC_OK || result == RC_FILE_UNREADABLE || result == RC_NOT_ZIP
               || result == RC_NO_INI);
    // Only a whole entry that reads as INI text is ever taken.
    if (result == RC_OK)
        FUZZ_CHECK(looksLikeIniText(content) && content.size() <= kClientConfigZipLimit);
    return 0;
}
