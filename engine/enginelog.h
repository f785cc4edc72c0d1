// The engine's one log: every engine unit writes its lines through
// EngineLog, to the framework log or, while a test has installed one, to a
// sink of its own. The scene file's LoaderLog writes through it as well.
#pragma once
#include <string_view>

typedef void (*EngineLogSink)(std::string_view line);

// The log's state, with its start value.
struct EngineLogState {
  // Where EngineLog writes (EngineSetLogSink); null: the framework log.
  EngineLogSink Sink = nullptr;
};
extern EngineLogState EngineLogUnit;

// Installs the sink (null puts the framework log back) and gives the one
// that was installed before.
EngineLogSink EngineSetLogSink(EngineLogSink sink);
// One line to the installed sink, or to the framework log without one.
void EngineLog(std::string_view text);
// One line to the given sink, or to the framework log for null: for a step
// that took the sink when its work began (a scene load).
void EngineLogTo(EngineLogSink sink, std::string_view text);
