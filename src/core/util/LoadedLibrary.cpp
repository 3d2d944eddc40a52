/*
 * Loads a library at run time; dlerror is read straight after a failed dlopen, before another call
 * replaces it.
 */
#include "core/util/LoadedLibrary.h"

#include <dlfcn.h>

namespace vorn {

LoadedLibrary::LoadedLibrary(const char* soname)
    : handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) failure_ = QString::fromLocal8Bit(::dlerror());
}

void* LoadedLibrary::address(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

} // namespace vorn
