// Fuzz target: any bytes as the topology file, read with the loader's rules. A document it accepts is
// whole: written again and read back, it gives the same levels.
#include "fuzz/fuzzcheck.h"
#include "topo/topomodel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TopoLevelMap levels;
    const int rc = CTopoModel::parse(reinterpret_cast<const char *>(data), size, &levels);
    FUZZ_CHECK(rc == CTopoModel::TOPO_FILE_OK || rc == CTopoModel::TOPO_FILE_INVALID);
    if (rc != CTopoModel::TOPO_FILE_OK) {
        FUZZ_CHECK(levels.empty());
        return 0;
    }
    const std::string text = CTopoModel::serialize(levels);
    TopoLevelMap again;
    FUZZ_CHECK(CTopoModel::parse(text.data(), text.size(), &again) == CTopoModel::TOPO_FILE_OK);
    FUZZ_CHECK(again == levels);
    FUZZ_CHECK(CTopoModel::serialize(again) == text);
    return 0;
}
