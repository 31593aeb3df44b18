#include "kesa/signal.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/observer.h"

TEST(signal, release_disconnects_in_either_order)
{
    std::vector<int> seen;
    auto sig = std::make_unique<kesa::signal<int>>();
    auto a = sig->connect([&](int v) { seen.push_back(v); });
    auto b = sig->connect([&](int v) { seen.push_back(v * 10); });
    sig->emit(1);
    EXPECT_EQ(seen.size(), 2u);

    a.reset();
    seen.clear();
    sig->emit(2);
    EXPECT_EQ(seen, std::vector<int>{20});

    sig.reset();  // the token outlives its signal and becomes inert
    b.reset();
}

TEST(signal, callbacks_may_release_tokens_during_emit)
{
    // Each callback releases the token of another one (and its own): no
    // freed memory is touched and released callbacks are not called again.
    kesa::signal<> sig;
    std::vector<std::unique_ptr<kesa::signal<>::token>> tokens(6);
    int calls = 0;
    for (auto& t : tokens) {
        t = sig.connect([&] {
            ++calls;
            for (auto& other : tokens)
                other.reset();
        });
    }
    sig.emit();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sig.size(), 0u);

    int own = 0;
    std::unique_ptr<kesa::signal<>::token> self;
    self = sig.connect([&] {
        ++own;
        self.reset();
    });
    auto keep = sig.connect([&] { ++own; });
    sig.emit();
    sig.emit();
    EXPECT_EQ(own, 3);
}

namespace {

struct recording_observer : kesa::observer {
    explicit recording_observer(const std::string& name, std::vector<std::string>& out)
        : kesa::observer(name), out_(out)
    {
    }
    void on_message(const kesa::observable*, const std::string& text) override { out_.push_back(text); }
    std::vector<std::string>& out_;
};

struct queued_observer : kesa::single_thread_observer {
    explicit queued_observer(const std::string& name) : kesa::single_thread_observer(name) {}
    std::vector<std::string> order;
    void handle_message(const kesa::observable*, const std::string& text) override { order.push_back(text); }
    void handle_notification(const kesa::observable*, std::shared_ptr<kesa::notification>) override
    {
        order.push_back("notification");
    }
};

} // namespace

TEST(observer, notify_by_subject_name)
{
    auto& manager = kesa::observer_manager::instance();
    kesa::observable nobody("NOBODY_LISTENS");
    manager.notify_message(&nobody, "lost");
    EXPECT_TRUE(manager.has_subject("NOBODY_LISTENS"));

    std::vector<std::string> seen;
    kesa::observable subject("MEDIA_TASK_MANAGER");
    {
        recording_observer a("MEDIA_TASK_MANAGER", seen);
        recording_observer b("MEDIA_TASK_MANAGER", seen);
        manager.add_observer("MEDIA_TASK_MANAGER", &a); // twice: still once
        manager.notify_message(&subject, "done");
        EXPECT_EQ(seen.size(), 2u);
    }
    manager.notify_message(&subject, "after");
    EXPECT_EQ(seen.size(), 2u); // destroyed observers are unregistered
    manager.notify_message(nullptr, "null");
}

TEST(observer, single_thread_observer_handles_messages_first)
{
    kesa::observable subject("QUEUED_SUBJECT");
    auto& manager = kesa::observer_manager::instance();
    queued_observer q("QUEUED_SUBJECT");
    manager.notify(&subject, std::make_shared<kesa::notification>());
    manager.notify_message(&subject, "text");
    EXPECT_TRUE(q.order.empty());
    q.process_notifications();
    EXPECT_EQ(q.order, (std::vector<std::string>{"text", "notification"}));
    q.process_notifications();
    EXPECT_EQ(q.order.size(), 2u);

    {
        queued_observer dropped("QUEUED_SUBJECT");
        manager.notify_message(&subject, "never handled");
    }
}

TEST(status, code_zero_is_success)
{
    EXPECT_TRUE(kesa::status_t(0, "ok").ok());
    EXPECT_FALSE(kesa::status_t(-1, "bad").ok());
    EXPECT_FALSE(kesa::status_t(3).ok());
}
