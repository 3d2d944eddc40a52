/*
 * Each thread gets its own two buffers, so no locking is needed, but a later call on that thread
 * returns the same memory.
 */
#include "engine/copier/CopyBuffers.h"

#include <memory>
#include <new>

namespace vorn::copier {

namespace {
char* bufferOf(std::unique_ptr<char[]>& slot, size_t size) {
    // A failed allocation leaves the slot null, so the next call tries again.
    if (!slot) slot.reset(new (std::nothrow) char[size]);
    return slot.get();
}
} // namespace

char* CopyBuffers::chunk() {
    thread_local std::unique_ptr<char[]> buffer;
    return bufferOf(buffer, kChunkSize);
}

char* CopyBuffers::cipherOutput() {
    thread_local std::unique_ptr<char[]> buffer;
    return bufferOf(buffer, kChunkSize + kCipherSlack);
}

} // namespace vorn::copier
