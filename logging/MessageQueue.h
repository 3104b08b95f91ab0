#pragma once

// The worker's queue: a singly linked FIFO that owns its messages, and the
// hand-shake by which producers wake the worker only while it sleeps.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "logging/Logging.h"

namespace hvxlog {

// What a flush request waits on until the drain reaches it.
class FlushEvent {
public:
    void Signal();
    void Wait();

private:
    std::mutex lock_;
    std::condition_variable done_;
    bool signalled_ = false;
};

struct LogMessage {
    char channel[kMaxNameLength + 1] = {};
    Level level = Info;
    std::string text;
    std::int64_t time = 0;  // converted to local time only when the header is built
    FlushEvent* flush = nullptr;
    LogMessage* next = nullptr;  // owned by the list the message is in
};

// A chain of messages taken off the queue; frees whatever it still holds.
class MessageList {
public:
    MessageList() = default;
    ~MessageList();
    MessageList(MessageList&& other) noexcept : head_(other.head_) { other.head_ = nullptr; }
    MessageList& operator=(MessageList&& other) noexcept;
    MessageList(const MessageList&) = delete;
    MessageList& operator=(const MessageList&) = delete;

    bool Empty() const noexcept { return head_ == nullptr; }
    // The first message; the rest follow through `next`.
    const LogMessage* Front() const noexcept { return head_; }
    void PushFront(std::unique_ptr<LogMessage> message) noexcept;

private:
    friend class MessageQueue;
    explicit MessageList(LogMessage* head) noexcept : head_(head) {}
    LogMessage* head_ = nullptr;
};

class MessageQueue {
public:
    MessageQueue() = default;
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // A blank message for a producer to fill outside the lock, reused from an
    // earlier drain when one is spare; no lock is taken unless the queue looks
    // full. Null when it is: the refusal is counted and costs no allocation.
    std::unique_ptr<LogMessage> Admit(bool bypassLimit);
    // Appends at the tail unless the queue filled up meanwhile (then the message
    // is counted as lost and freed). Wakes the worker only when it sleeps, or
    // when a backlog builds while it naps.
    void Append(std::unique_ptr<LogMessage> message, bool bypassLimit);
    // Appends regardless of the limit and always wakes the worker: a flush
    // request must not wait for the end of a nap.
    void AppendAndWake(std::unique_ptr<LogMessage> message);

    // The whole queue and the count of refused messages, both reset.
    MessageList TakeAll(std::size_t& lost);
    // Worker side: waits until there is work or `stop` is set, then takes the
    // whole queue. Returns false (and takes nothing) once `stop` is set.
    bool WaitAndTakeAll(const std::atomic<bool>& stop, MessageList& list, std::size_t& lost);
    // Sets `stop` under the queue lock and wakes the worker.
    void WakeToStop(std::atomic<bool>& stop);
    // Takes dispatched messages back for Admit to hand out again; frees what the
    // spare list has no room for. Called by one draining thread at a time.
    void Recycle(MessageList list);

private:
    void LinkLocked(std::unique_ptr<LogMessage> message) noexcept;
    MessageList TakeAllLocked(std::size_t& lost) noexcept;

    std::mutex lock_;
    std::condition_variable work_;
    LogMessage* head_ = nullptr;
    LogMessage* tail_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> countHint_{0};  // count_ for a look without the lock
    std::size_t lost_ = 0;
    LogMessage* spare_ = nullptr;  // drained messages kept for reuse
    std::size_t spareCount_ = 0;
    bool sleeping_ = false;  // the worker waits for a wake with nothing queued
    bool napping_ = false;   // the worker waits a short while and looks again by itself
    bool wakeNow_ = false;   // ends the nap early: a backlog, a flush or stop
};

}  // namespace hvxlog
