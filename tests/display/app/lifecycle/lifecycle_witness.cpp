// A global of another unit: it must be constructed after the application object (the log
// already exists) and destroyed before it (its block is freed before the leak report).
#include "zylcore.h"

namespace {

struct Witness {
    void* pBlock;
    Witness() : pBlock(ZylAlloc(48, __FILE__, __LINE__, 0))
    {
        ZYL_LOG_INFO("Witness constructed (log %s)", g_pDebugLog ? "open" : "missing");
    }
    ~Witness()
    {
        ZylFree(pBlock, __FILE__, __LINE__);
        ZYL_LOG_INFO("Witness destroyed (log %s)", g_pDebugLog ? "open" : "missing");
    }
};

Witness s_cWitness;

} // namespace
