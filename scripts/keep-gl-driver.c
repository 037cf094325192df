// Preloaded in the sanitizer run: Mesa's DRI drivers stay mapped until the process ends instead of being
// unloaded when the last GL display closes. Blocks a driver keeps in its own globals would otherwise be
// reported as leaks once the globals are unmapped, with frames that can no longer be named or suppressed.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void* handle)
{
    static int (*next)(void*);
    if (!next)
        next = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    struct link_map* map = NULL;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && strstr(map->l_name, "/dri/"))
        return 0;
    return next(handle);
}
