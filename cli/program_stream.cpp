// The pieces go through bounded queues, so the writer runs at most a few pieces ahead of the
// file and the memory stays a few times the piece size whatever the program's length.
#include "program_stream.h"

#include "program_origin.h"

#include "atomic_write.h"
#include "object_record.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kv::cli {
namespace {

using Piece = std::shared_ptr<const std::string>;

// One consumer's pieces, in order; at most CAP waiting.
class PieceQueue {
public:
    static constexpr std::size_t CAP = 4;

    // False when the consumer has stopped.
    bool push(Piece p) {
        std::unique_lock<std::mutex> lock(m_);
        room_.wait(lock, [&] { return q_.size() < CAP || stopped_; });
        if (stopped_) return false;
        q_.push_back(std::move(p));
        ready_.notify_one();
        return true;
    }
    // The next piece; null once the producer has finished and every piece was taken, or after stop.
    Piece pop() {
        std::unique_lock<std::mutex> lock(m_);
        ready_.wait(lock, [&] { return !q_.empty() || done_ || stopped_; });
        if (stopped_ || q_.empty()) return nullptr;
        Piece p = std::move(q_.front());
        q_.pop_front();
        room_.notify_one();
        return p;
    }
    void finish() {
        std::lock_guard<std::mutex> lock(m_);
        done_ = true;
        ready_.notify_all();
    }
    void stop() {
        std::lock_guard<std::mutex> lock(m_);
        stopped_ = true;
        q_.clear();
        room_.notify_all();
        ready_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable room_, ready_;
    std::deque<Piece> q_;
    bool done_ = false, stopped_ = false;
};

// A consumer stopped: the producer leaves off.
struct Stopped {};

// The producer and hasher threads, stopped and joined on every way out.
class Pipeline {
public:
    Pipeline(const ProgramMaker& make, bool hash) {
        maker_ = std::thread([this, &make, hash] {
            try {
                lines_ = make([&](std::string_view piece) {
                    const Piece p = copy(piece);
                    if (!file_.push(p) || (hash && !hashed_.push(p))) throw Stopped{};
                });
            } catch (const Stopped&) {
            } catch (...) {
                error_ = std::current_exception();
            }
            file_.finish();
            hashed_.finish();
        });
        if (hash)
            hasher_ = std::thread([this] {
                while (const Piece p = hashed_.pop()) hash_.add(*p);
            });
    }
    ~Pipeline() {
        file_.stop();
        hashed_.stop();
        join();
    }
    // Every piece in order through write; then the maker's exception, when it threw.
    void drain(const PieceWriter& write) {
        while (const Piece p = file_.pop()) write(*p);
        if (error_) std::rethrow_exception(error_);  // seen after the queue's end: set before it
    }
    // Waits for the hash and the maker; valid after drain.
    std::size_t finish() {
        join();
        return lines_;
    }
    const ContentHash& hash() const { return hash_; }

private:
    // A copy of piece in a buffer used before when one is free: fresh buffers of a few MB
    // each would cost a page fault per 4 kB of the whole program.
    Piece copy(std::string_view piece) {
        std::unique_ptr<std::string> b;
        {
            std::lock_guard<std::mutex> lock(spare_m_);
            if (!spare_.empty()) {
                b = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (!b) b = std::make_unique<std::string>();
        b->assign(piece);
        return Piece(b.release(), [this](const std::string* used) {
            std::lock_guard<std::mutex> lock(spare_m_);
            spare_.emplace_back(const_cast<std::string*>(used));
        });
    }

    void join() {
        if (maker_.joinable()) maker_.join();
        if (hasher_.joinable()) hasher_.join();
    }

    std::mutex spare_m_;
    std::vector<std::unique_ptr<std::string>> spare_;  // buffers of pieces written and hashed
    PieceQueue file_, hashed_;
    std::thread maker_, hasher_;
    std::exception_ptr error_;
    std::size_t lines_ = 0;
    ContentHash hash_;
};

}  // namespace

std::size_t write_streamed(const std::optional<std::string>& out, const std::vector<std::string>& origin,
                           const ProgramMaker& make) {
    Pipeline pipe(make, out.has_value());
    if (!out) {
        pipe.drain([](std::string_view piece) {
            std::cout.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            if (!std::cout) throw std::runtime_error("ne mozam da pisuvam na standardniot izlez");
        });
        std::cout.flush();
        if (!std::cout) throw std::runtime_error("ne mozam da pisuvam na standardniot izlez");
        return pipe.finish();
    }
    // Written whole or not at all (temporary file, fsync, rename), as projects are.
    try {
        write_file_atomic(*out, [&](const PieceWriter& write) { pipe.drain(write); });
    } catch (const RecordError& e) {
        throw std::runtime_error("ne mozam da go zapisam " + *out + ": " + e.what());
    }
    const std::size_t lines = pipe.finish();
    record_origin(*out, pipe.hash(), origin);
    return lines;
}

}  // namespace kv::cli
