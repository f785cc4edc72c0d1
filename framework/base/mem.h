// The tracked allocator: every framework block carries its origin and guard
// words and sits on one list, so leaks and bad releases can be reported.
// Kept differences:
// - the log and the release report print addresses whole with %p, where 0x%x cut a 64-bit address to its low half (plainly wrong result);
// - a block marked with SYS_MemKeepPastDone stays allocated and listed after SYS_MemDone, where the release freed the record of a thread that was never killed while the thread still used it (crash).
#pragma once
#include <cstddef>
#include <cstdint>

#include "framework/base/srcname.h"

#define SYS_MEM_GUARD 0x71726E7Au

void* _SYS_MemGet(size_t size, const char* file, int line);
// A block that its caller overwrites whole at once (a file read into it, a
// copy of pixels): listed, guarded and reported as every other block, but
// its bytes are not cleared first, as nothing could ever see the zeros.
void* _SYS_MemGetFilled(size_t size, const char* file, int line);
void _SYS_MemFree(void** pointer, const char* file, int line);
void* _SYS_MemRealloc(void** pointer, size_t size, const char* file, int line);
// Both answer only for a live block of this allocator: a null, released or
// foreign pointer gives -1 with code 10, and its memory is never read.
int64_t SYS_MemSize(const void* pointer);
int SYS_MemDump(const char* name, const void* pointer);
int SYS_MemInfo(const char* name);
uint64_t SYS_MemTotal(void);
uint64_t SYS_MemAvail(void);
// The start also tunes the system heap under the blocks: a block of up to
// 64 MiB comes from the heap and goes back to it when released, instead of
// being mapped afresh and unmapped each time (an image of 2048 x 2048 x 32
// bits read whole takes 32 MiB and would fault in all its pages at every
// load), and the heap's free top is handed back to the system only once it
// exceeds 128 MiB. The cost: the process may keep up to 128 MiB of released
// memory at the top of its heap, besides the released blocks inside it.
int SYS_MemInit(void);
int SYS_MemDone(void);
// Marks a live block that something outside the framework's life still
// uses after the release (the record of a thread that may still run):
// SYS_MemDone reports it as every other block but leaves it allocated and
// listed, to be released as usual. Anything else is ignored.
void SYS_MemKeepPastDone(const void* pointer);

// Typed helpers: release or resize through a variable of any pointer type.
template <class T>
inline void SYS_MemFreeAt(T*& pointer, const char* file, int line) {
  void* p = const_cast<void*>(static_cast<const void*>(pointer));
  _SYS_MemFree(&p, file, line);
  pointer = static_cast<T*>(p);
}
template <class T>
inline T* SYS_MemReallocAt(T*& pointer, size_t size, const char* file, int line) {
  void* p = static_cast<void*>(pointer);
  void* r = _SYS_MemRealloc(&p, size, file, line);
  pointer = static_cast<T*>(p);
  return static_cast<T*>(r);
}

// Every block records where it came from: its module's name, the one the
// module's log lines carry ("TM", "_png"), or a tag of its own where the
// block has one ("pngRead: row", "temp str"), with the allocating line. A
// name longer than the record holds is cut to its first 43 characters.
#define SYS_MemGetTagged(size, tag) _SYS_MemGet((size), (tag), __LINE__)
#define SYS_MemGetFilledTagged(size, tag) _SYS_MemGetFilled((size), (tag), __LINE__)
#define SYS_MemGet(size) SYS_MemGetTagged((size), SYS_LOG_MODULE)
#define SYS_MemGetFilled(size) SYS_MemGetFilledTagged((size), SYS_LOG_MODULE)
#define SYS_MemFree(var) SYS_MemFreeAt((var), SYS_LOG_MODULE, __LINE__)
#define SYS_MemRealloc(var, size) SYS_MemReallocAt((var), (size), SYS_LOG_MODULE, __LINE__)
