#pragma once

#include "logging/Logging.h"

namespace hvxlog {

// Receives each drained message. Write is only called by the worker's drain,
// one message at a time under the worker's plugin lock, so plugins need no
// locks of their own.
class OutputPlugin {
public:
    virtual ~OutputPlugin() = default;
    // Identifies the plugin; the worker keeps at most one plugin per name.
    virtual const char* GetName() const = 0;
    // `header` is the line prefix ending in "] ", `text` the UTF-8 message; neither has a line end.
    virtual void Write(Level level, const char* channel, const char* header, const char* text) = 0;
};

}  // namespace hvxlog
