/*
 * Routes engine log lines: while a sink is installed through EngineSetLogSink each line goes to
 * it, otherwise to the framework log.
 */
#include "engine/enginelog.h"

#include "units/sysunit.h"

EngineLogState EngineLogUnit;

EngineLogSink EngineSetLogSink(EngineLogSink sink) {
  const EngineLogSink old = EngineLogUnit.Sink;
  EngineLogUnit.Sink = sink;
  return old;
}

void EngineLogTo(EngineLogSink sink, std::string_view text) {
  if (sink) {
    sink(text);
    return;
  }
  Log(ShortString(text));
}

void EngineLog(std::string_view text) { EngineLogTo(EngineLogUnit.Sink, text); }
