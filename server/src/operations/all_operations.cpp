/*
 * Fills one registry with every operation group, so main needs a single call before serving.
 */
#include "operations/operation.h"

namespace mivora::server {

void registerAllOperations(OperationRegistry& registry)
{
    registerCommonOperations(registry);
    registerEntryOperations(registry);
    registerCustomOperations(registry);
    registerShareOperations(registry);
}

} // namespace mivora::server
