#include "logging/MessageQueue.h"

#include "logging/ThreadCache.h"

#include <chrono>
#include <string>
#include <utility>

namespace hvxlog {
namespace {

// How long the worker naps after a drain before it sleeps until woken: long
// enough to span the gaps of a run of messages, short enough that a lone line
// reaches the file at once to the eye.
constexpr std::chrono::milliseconds kNap{2};
// A backlog that ends the nap early, well before the queue limit refuses anything.
constexpr std::size_t kWakeBacklog = kQueueLimit / 4;
// Drained messages kept for reuse, and the text buffer each may keep.
constexpr std::size_t kSpareLimit = kQueueLimit;
constexpr std::size_t kSpareTextCapacity = 256;

void FreeChain(LogMessage* head) noexcept
{
    while (head) {
        std::unique_ptr<LogMessage> message(head);
        head = message->next;
    }
}

}  // namespace

void FlushEvent::Signal()
{
    std::lock_guard<std::mutex> guard(lock_);
    signalled_ = true;
    done_.notify_all();
}

void FlushEvent::Wait()
{
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [this] { return signalled_; });
}

MessageList::~MessageList()
{
    FreeChain(head_);
}

MessageList& MessageList::operator=(MessageList&& other) noexcept
{
    if (this != &other) {
        FreeChain(head_);
        head_ = other.head_;
        other.head_ = nullptr;
    }
    return *this;
}

void MessageList::PushFront(std::unique_ptr<LogMessage> message) noexcept
{
    message->next = head_;
    head_ = message.release();
}

MessageQueue::~MessageQueue()
{
    FreeChain(head_);
    FreeChain(spare_);
}

std::unique_ptr<LogMessage> MessageQueue::Admit(bool bypassLimit)
{
    if (!bypassLimit && countHint_.load(std::memory_order_relaxed) >= kQueueLimit) {
        std::lock_guard<std::mutex> guard(lock_);
        if (count_ >= kQueueLimit) {
            ++lost_;
            return nullptr;
        }
    }
    ThreadCache* cache = platform::CurrentThreadCache();
    if (cache && cache->nextMessage) {
        return std::move(cache->nextMessage);
    }
    return std::make_unique<LogMessage>();
}

void MessageQueue::Append(std::unique_ptr<LogMessage> message, bool bypassLimit)
{
    ThreadCache* cache = platform::CurrentThreadCache();
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!bypassLimit && count_ >= kQueueLimit) {
            ++lost_;
            if (cache) {
                cache->nextMessage = std::move(message);
            }
            return;
        }
        LinkLocked(std::move(message));
        // The thread's next message comes from the spares now, while the lock is
        // held anyway, so Admit needs no lock of its own.
        if (spare_ && cache && !cache->nextMessage) {
            cache->nextMessage.reset(spare_);
            spare_ = spare_->next;
            --spareCount_;
            cache->nextMessage->next = nullptr;
        }
        // One wake is enough until the worker waits again.
        if (sleeping_ || (napping_ && count_ >= kWakeBacklog)) {
            sleeping_ = napping_ = false;
            wakeNow_ = true;
            wake = true;
        }
    }
    if (wake) {
        work_.notify_one();
    }
}

void MessageQueue::AppendAndWake(std::unique_ptr<LogMessage> message)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        LinkLocked(std::move(message));
        sleeping_ = napping_ = false;
        wakeNow_ = true;
    }
    work_.notify_one();
}

void MessageQueue::LinkLocked(std::unique_ptr<LogMessage> message) noexcept
{
    message->next = nullptr;
    LogMessage* node = message.release();
    if (tail_) {
        tail_->next = node;
    } else {
        head_ = node;
    }
    tail_ = node;
    ++count_;
    countHint_.store(count_, std::memory_order_relaxed);
}

MessageList MessageQueue::TakeAllLocked(std::size_t& lost) noexcept
{
    MessageList list(head_);
    lost = lost_;
    head_ = tail_ = nullptr;
    count_ = 0;
    countHint_.store(0, std::memory_order_relaxed);
    lost_ = 0;
    return list;
}

MessageList MessageQueue::TakeAll(std::size_t& lost)
{
    std::lock_guard<std::mutex> guard(lock_);
    return TakeAllLocked(lost);
}

bool MessageQueue::WaitAndTakeAll(const std::atomic<bool>& stop, MessageList& list, std::size_t& lost)
{
    std::unique_lock<std::mutex> guard(lock_);
    if (!head_ && !stop.load()) {
        // Messages tend to come in runs. Looking again after a short nap, instead
        // of asking to be woken, spares the producers a system call per message.
        napping_ = true;
        work_.wait_for(guard, kNap, [&] { return wakeNow_ || stop.load(); });
        napping_ = false;
    }
    while (!head_ && !stop.load()) {
        sleeping_ = true;
        work_.wait(guard);
    }
    sleeping_ = false;
    wakeNow_ = false;
    if (stop.load()) {
        return false;
    }
    list = TakeAllLocked(lost);
    return true;
}

void MessageQueue::WakeToStop(std::atomic<bool>& stop)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop.exchange(true);
        wakeNow_ = true;
    }
    work_.notify_all();
}

void MessageQueue::Recycle(MessageList list)
{
    std::size_t room = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        room = kSpareLimit - spareCount_;
    }
    // Prepared outside the lock; only this thread adds spares, so the room can
    // only have grown by the time they are linked in.
    LogMessage* first = list.head_;
    LogMessage* last = nullptr;
    std::size_t kept = 0;
    for (LogMessage* m = first; m && kept < room; m = m->next) {
        if (m->text.capacity() > kSpareTextCapacity) {
            std::string().swap(m->text);  // one long message must not pin its buffer
        }
        m->flush = nullptr;
        last = m;
        ++kept;
    }
    if (!last) {
        return;
    }
    list.head_ = last->next;  // the rest is freed with `list`
    std::lock_guard<std::mutex> guard(lock_);
    last->next = spare_;
    spare_ = first;
    spareCount_ += kept;
}

}  // namespace hvxlog
