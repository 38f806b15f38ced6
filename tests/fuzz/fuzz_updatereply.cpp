// Fuzz target: any update server reply through the reader, twice over one offer as the about box
// reads a second reply after the first.
#include "app/update/updatereplyreader.h"
#include "fuzz/fuzzcheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    UpdateOffer offer;
    const UpdateReplyReader::Result first = UpdateReplyReader::read(reply, offer);
    const UpdateOffer once = offer;
    UpdateReplyReader::read(reply, offer);
    // Reading the same reply again changes nothing: every text comes from the reply alone.
    FUZZ_CHECK(offer.hasUpdate == once.hasUpdate);
    FUZZ_CHECK(offer.newVersion == once.newVersion && offer.downloadUrl == once.downloadUrl);
    FUZZ_CHECK(offer.description == once.description && offer.sha256 == once.sha256);
    FUZZ_CHECK(offer.signature == once.signature);
    FUZZ_CHECK(first.sawVersion || once.newVersion.isEmpty());
    return 0;
}
