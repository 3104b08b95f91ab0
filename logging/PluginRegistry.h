#pragma once

// The installed output plugins, at most one per name, under one lock.

#include <memory>
#include <mutex>
#include <vector>

#include "logging/OutputPlugin.h"

namespace hvxlog {

class PluginRegistry {
public:
    // Replaces an installed plugin of the same GetName(); null is ignored.
    void Add(std::shared_ptr<OutputPlugin> plugin);
    std::shared_ptr<OutputPlugin> Find(const char* name);
    // False when no plugin of that name was installed.
    bool Remove(const char* name);

    // Holds the lock for a whole drain, so the plugins see one list at a time.
    class Writer {
    public:
        explicit Writer(PluginRegistry& registry) : guard_(registry.lock_), plugins_(registry.plugins_) {}
        void Write(Level level, const char* channel, const char* header, const char* text) const
        {
            for (const auto& plugin : plugins_) {
                plugin->Write(level, channel, header, text);
            }
        }

    private:
        std::lock_guard<std::mutex> guard_;
        const std::vector<std::shared_ptr<OutputPlugin>>& plugins_;
    };

private:
    using Plugins = std::vector<std::shared_ptr<OutputPlugin>>;
    // The one lookup by name; the caller holds lock_.
    Plugins::iterator Position(const char* name);

    std::mutex lock_;
    Plugins plugins_;
};

}  // namespace hvxlog
