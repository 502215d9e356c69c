// A list of callbacks that components subscribe to while they are enabled. A subscriber is
// known by its owner, so it can leave without keeping a handle; a subscriber that leaves while
// the list is being raised is not called afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace haul {

template <class... Args>
class Event {
  public:
    void Add(const void* owner, std::function<void(Args...)> fn) {
        handlers_.push_back(Handler{next_id_++, owner, std::move(fn)});
    }
    void Remove(const void* owner) {
        std::erase_if(handlers_, [owner](const Handler& h) { return h.owner == owner; });
    }
    std::size_t size() const { return handlers_.size(); }

    void Invoke(Args... args) const {
        std::vector<std::uint64_t> ids;
        ids.reserve(handlers_.size());
        for (const Handler& h : handlers_)
            ids.push_back(h.id);
        for (std::uint64_t id : ids) {
            for (const Handler& h : handlers_) {
                if (h.id != id) continue;
                auto fn = h.fn;  // the handler may change the list
                fn(args...);
                break;
            }
        }
    }

  private:
    struct Handler {
        std::uint64_t id;
        const void* owner;
        std::function<void(Args...)> fn;
    };
    std::vector<Handler> handlers_;
    std::uint64_t next_id_ = 1;
};

}  // namespace haul
