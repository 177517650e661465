// Things found by exact name, such as exec's libraries and devices, safe to
// use from any thread. It holds pointers: what is registered must outlive
// its registration, and registering a name again replaces the earlier one.
#ifndef LINUX_EXEC_NAME_REGISTRY_H
#define LINUX_EXEC_NAME_REGISTRY_H

#include <map>
#include <mutex>
#include <string>

namespace exec_layer {

template <typename Entry>
class NameRegistry {
 public:
  void Add(const std::string& name, Entry* entry) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_[name] = entry;
  }

  void Remove(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.erase(name);
  }

  // What use(entry) returns, run with the entry named `name` (null when
  // there is none) while no other thread changes the registry.
  template <typename Use>
  auto With(const std::string& name, Use use) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = entries_.find(name);
    return use(found == entries_.end() ? nullptr : found->second);
  }

  // The entry named `name`, or null.
  Entry* Find(const std::string& name) {
    return With(name, [](Entry* entry) { return entry; });
  }

  // Runs use() under the same lock, for changes to an entry found before.
  template <typename Use>
  void Locked(Use use) {
    std::lock_guard<std::mutex> hold(lock_);
    use();
  }

  // "discard.device, printer.device, spool.device", or "none".
  std::string Names() const {
    std::lock_guard<std::mutex> hold(lock_);
    std::string names;
    for (const auto& entry : entries_) {
      if (!names.empty()) names += ", ";
      names += entry.first;
    }
    return names.empty() ? "none" : names;
  }

 private:
  mutable std::mutex lock_;
  std::map<std::string, Entry*> entries_;
};

}  // namespace exec_layer

#endif
