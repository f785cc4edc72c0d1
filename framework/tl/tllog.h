// The log macros of the texture loader's parts that share a tag: "[TL]" for
// the loader and its pixel converters, "[TL][dds]" for the DDS filter and
// the DXT decoders it calls.
#pragma once
#include "framework/base/log.h"

#define TL_LOG(level, ...) SYS_LOG_TAGGED(level, "[TL]", __VA_ARGS__)
#define TL_LOG_AS(level, fn, ...) SYS_LOG_TAGGED_AS(level, "[TL]", fn, __VA_ARGS__)
#define TL_DDS_LOG(level, ...) SYS_LOG_TAGGED(level, "[TL][dds]", __VA_ARGS__)
#define TL_DDS_LOG_AS(level, fn, ...) SYS_LOG_TAGGED_AS(level, "[TL][dds]", fn, __VA_ARGS__)
