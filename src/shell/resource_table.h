// Objects the front end refers to by integer id (update offers, downloaded
// packages), owned per window. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace lumivane::shell {

// Being polymorphic lets get() test an entry's real type at run time.
class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  uint32_t add(std::string_view window, std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    uint32_t id = next_id_++;
    table_[{std::string(window), id}] = std::move(resource);
    return id;
  }

  template <class T>
  std::shared_ptr<T> get(std::string_view window, uint32_t id) const {
    // An unknown id, another window's id and an entry of another type all give null. The returned
    // pointer keeps the object alive even if close() removes its entry.
    std::lock_guard lock(mutex_);
    auto it = table_.find({std::string(window), id});
    return it == table_.end() ? nullptr : std::dynamic_pointer_cast<T>(it->second);
  }

  bool close(std::string_view window, uint32_t id) {
    // Declared before the lock because locals are destroyed in reverse order.
    std::shared_ptr<Resource> released;  // destroyed outside the lock
    std::lock_guard lock(mutex_);
    auto it = table_.find({std::string(window), id});
    if (it == table_.end()) return false;
    released = std::move(it->second);
    table_.erase(it);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  // One counter serves the whole table, so two windows do not both start at 1.
  uint32_t next_id_ = 1;
  std::map<std::pair<std::string, uint32_t>, std::shared_ptr<Resource>> table_;
};

}  // namespace lumivane::shell
