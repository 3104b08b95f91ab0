/*
 * Keeps shared output plugins in a vector and looks them up by name, with Add, Find and Remove
 * each taking lock_ before they call Position. Writer holds the same non-recursive lock while it
 * calls the plugins, so a plugin's Write must not call back into the registry.
 */
#include "logging/PluginRegistry.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hvxlog {

PluginRegistry::Plugins::iterator PluginRegistry::Position(const char* name)
{
    return std::find_if(plugins_.begin(), plugins_.end(), [name](const std::shared_ptr<OutputPlugin>& p) {
        return std::strcmp(p->GetName(), name) == 0;
    });
}

void PluginRegistry::Add(std::shared_ptr<OutputPlugin> plugin)
{
    if (!plugin) {
        return;
    }
    std::shared_ptr<OutputPlugin> replaced;  // a plugin's destructor may be slow: it runs after the lock
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = Position(plugin->GetName());
    if (it != plugins_.end()) {
        replaced = std::move(*it);
        plugins_.erase(it);
    }
    // A replacement goes to the back: replacing A in the list A, B leaves B, A, which is also the
    // order Writer calls them in.
    plugins_.push_back(std::move(plugin));
}

std::shared_ptr<OutputPlugin> PluginRegistry::Find(const char* name)
{
    if (!name) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = Position(name);
    // The returned copy shares ownership, so the plugin outlives a Remove on another thread.
    return it != plugins_.end() ? *it : nullptr;
}

bool PluginRegistry::Remove(const char* name)
{
    if (!name) {
        return false;
    }
    std::shared_ptr<OutputPlugin> removed;  // released after the lock, as in Add
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = Position(name);
    if (it == plugins_.end()) {
        return false;
    }
    removed = std::move(*it);
    plugins_.erase(it);
    return true;
}

}  // namespace hvxlog
