// Queries of the host system and of this process: the kernel's version, the user's language,
// whether a network is up, and the process's scheduling priority.
#pragma once
#include <cstdint>
#include <string>

namespace PlatformSystem {

// The kernel's release as major and minor numbers; false when it cannot be read.
bool KernelVersion(int32_t* major, int32_t* minor);

// The language part of the user's message locale (LC_ALL, then LC_MESSAGES, then LANG; the first
// that is set and not empty), lower-case, e.g. "de" for "de_DE.UTF-8"; empty for "C", "POSIX"
// or no locale at all.
std::string UserLanguage();

// True when an interface other than loopback is up with an address.
bool NetworkConnected();

// Scheduling levels, from lowest to highest. Raising the priority above normal needs a privilege
// this process usually lacks; real-time scheduling is never asked for.
enum class Priority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest };
// False when the system refused the level.
bool SetProcessPriority(Priority priority);

// Large blocks (1 MB and more) are given back to the system as soon as they are freed, instead
// of the allocator's default of keeping ever larger ones in the heap once some have been freed:
// memory freed between live blocks there stays resident. For programs whose large blocks come
// and go (a software rasteriser compiling shaders and binning draws). Blocks below that stay in
// the heap, so that game code building long strings does not map and fault in fresh pages for
// every step; the heap keeps a free top of up to 64 MB, so that a rasteriser's per-frame blocks
// are not faulted in again every frame.
void ReturnLargeBlocksWhenFreed();

}  // namespace PlatformSystem
