// Typed callback lists whose connections end when their tokens are released.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kesa/noncopyable.h"

namespace kesa {

/// Owned by whoever connected; releasing it disconnects the callback.
class signal_token_base : public noncopyable {
public:
    virtual ~signal_token_base() = default;
};

using signal_token_ptr = std::unique_ptr<signal_token_base>;

/// Callbacks run on the emitting thread under the signal's recursive lock, in
/// the order of their tokens' addresses. A callback may connect or release
/// tokens of the same signal, its own included, while the signal emits.
template <class... Args>
class signal : public noncopyable {
public:
    using callback_type = std::function<void(Args...)>;

    class token : public signal_token_base {
    public:
        token(signal* owner, std::shared_ptr<std::recursive_mutex> lock) : signal_(owner), lock_(std::move(lock)) {}
        ~token() override
        {
            std::lock_guard<std::recursive_mutex> guard(*lock_);
            if (signal_)
                signal_->connections_.erase(this);
        }

    private:
        friend class signal;
        signal* signal_;
        std::shared_ptr<std::recursive_mutex> lock_;
    };

    signal() : lock_(std::make_shared<std::recursive_mutex>()) {}

    ~signal()
    {
        std::lock_guard<std::recursive_mutex> guard(*lock_);
        for (auto& [tok, cb] : connections_)
            tok->signal_ = nullptr;
        connections_.clear();
    }

    [[nodiscard]] std::unique_ptr<token> connect(callback_type cb)
    {
        auto tok = std::make_unique<token>(this, lock_);
        std::lock_guard<std::recursive_mutex> guard(*lock_);
        connections_.emplace(tok.get(), std::make_shared<callback_type>(std::move(cb)));
        return tok;
    }

    void emit(Args... args)
    {
        std::lock_guard<std::recursive_mutex> guard(*lock_);
        // Walk a snapshot of the tokens: a callback may release any token,
        // including the next one, without invalidating this walk. Each
        // callback is kept alive while it runs even if its token goes.
        std::vector<token*> order;
        order.reserve(connections_.size());
        for (const auto& entry : connections_)
            order.push_back(entry.first);
        for (token* tok : order) {
            auto it = connections_.find(tok);
            if (it == connections_.end())
                continue;
            std::shared_ptr<callback_type> cb = it->second;
            (*cb)(args...);
        }
    }

    std::size_t size() const
    {
        std::lock_guard<std::recursive_mutex> guard(*lock_);
        return connections_.size();
    }

private:
    std::map<token*, std::shared_ptr<callback_type>> connections_;
    std::shared_ptr<std::recursive_mutex> lock_;
};

} // namespace kesa
