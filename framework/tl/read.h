// The loader's default file access over the framework file layer: images come
// from mounted packs, the archive or plain files alike.
#pragma once
#include <cstdint>

#include "framework/tl/TL.h"

int txIOpen(const char* name);
uint8_t* txIRead(void);
int64_t txIFSize(void);
int txIClose(void);
int64_t txIFExist(const char* name);

// The open file in a tracked block of exactly its size, failing as txIRead
// does: the loader's own read through the default access, since none of its
// readers looks past the file's end (each is bounded by the length), so the
// zero-filled half of txIRead would only be written, never read.
uint8_t* txIReadExact(void);

// The five callbacks above as one record.
extern const txFunctions txDefaultFunctions;
