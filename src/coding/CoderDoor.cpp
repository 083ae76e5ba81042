/*
 * Keeps the one installed door in an atomic pointer that threads can share.
 */
#include "coding/CoderDoor.h"

#include <atomic>

namespace {

std::atomic<CoderDoor*> installed{nullptr};

} // namespace

CoderDoor* InstalledCoderDoor() {
    return installed.load();
}

void InstallCoderDoor(CoderDoor* door) {
    installed.store(door);
}
