#include "mivora/process_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mivora::engine {

void prepareHeap()
{
#if defined(__GLIBC__)
    // No fast bins: a small block freed is merged with its free neighbours at once. A page of records frees
    // hundreds of thousands of short texts; held in fast bins they were all walked again, cold, by the
    // consolidation that the next large block (the next page's records) set off.
    static const bool prepared = [] { return mallopt(M_MXFAST, 0) == 1; }();
    static_cast<void>(prepared);
#endif
}

} // namespace mivora::engine
