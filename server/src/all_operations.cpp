/*
 * Fills the registry with the common operations, then the entry ones.
 */
#include "operation.h"

namespace mivora::server {

void registerAllOperations(OperationRegistry& registry)
{
    registerCommonOperations(registry);
    registerEntryOperations(registry);
}

} // namespace mivora::server
