// The host of a child machine: the parent machine's display, keyboard, clock and sound output
// over the link socket. The child shows in the parent's window (or the parent's terminal),
// runs on the parent's clock and, headless, on the parent's script.
#include <fcntl.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/link.h"

namespace pc {

namespace {

constexpr int kStartTimeoutMs = 10'000;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The link socket, written by the machine's thread and by the sound thread.
struct Link {
    int fd;
    std::mutex send_mu;
    bool send(link::Msg type, const std::vector<uint8_t>& data) {
        std::lock_guard<std::mutex> g(send_mu);
        return link::send(fd, type, data);
    }
};

// The child's sound, sent to the parent, whose one output plays it instead of its own while it
// comes. Only what is heard is sent: while the kit plays nothing, the parent's music goes on.
class RemoteAudio final : public AudioSink {
  public:
    RemoteAudio(Link& link, AudioSource& source, bool clocked, int64_t now_ns)
        : link_(link), source_(source), clocked_(clocked) {
        if (clocked_) {
            done_ = audio_frame_at(now_ns);
        } else {
            start_ns_ = steady_ns();
            thread_ = std::thread([this] { run(); });
        }
    }
    ~RemoteAudio() override { stop(); }

    const std::string& name() const override { return name_; }
    bool on_machine_clock() const override { return clocked_; }
    void lock() override { mu_.lock(); }
    void unlock() override { mu_.unlock(); }

    bool advance(int64_t now_ns) override {
        if (!clocked_) return true;
        std::lock_guard<std::mutex> g(mu_);
        return send_upto(audio_frame_at(now_ns));
    }

    bool finish(int64_t now_ns) override {
        bool ok = advance(now_ns);
        stop();
        return ok;
    }

  private:
    // Mixes and sends the frames up to `target` (mu_ held).
    bool send_upto(int64_t target) {
        bool ok = true;
        while (done_ < target) {
            size_t n = static_cast<size_t>(std::min<int64_t>(4096, target - done_));
            if (source_.sounding()) {
                link::Writer w;
                w.i64(done_);
                scratch_.resize(n * kAudioChannels);
                source_.mix(scratch_.data(), n);
                w.bytes(scratch_.data(), scratch_.size() * sizeof(int16_t));
                ok = link_.send(link::Msg::Audio, w.out) && ok;
            }
            done_ += static_cast<int64_t>(n);
        }
        return ok;
    }

    // On the real clock: every 10 ms what has played meanwhile.
    void run() {
        std::unique_lock<std::mutex> g(mu_);
        while (!stopping_) {
            cv_.wait_for(g, std::chrono::milliseconds(10));
            if (stopping_) break;
            send_upto(audio_frame_at(steady_ns() - start_ns_));
        }
    }

    void stop() {
        {
            std::lock_guard<std::mutex> g(mu_);
            stopping_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    Link& link_;
    AudioSource& source_;
    const bool clocked_;
    const std::string name_ = "Parent Audio Output";
    std::mutex mu_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::thread thread_;
    int64_t start_ns_ = 0;
    int64_t done_ = 0;
    std::vector<int16_t> scratch_;
};

class RemoteHost final : public Host {
  public:
    RemoteHost(int fd, link::Handoff start) : start_(std::move(start)) { link_.fd = fd; }

    bool realtime() const override { return start_.realtime; }
    // The parent's host decides what it shows of the text layer.
    bool wants_text_runs() const override { return true; }
    int64_t now_ns() override { return steady_ns(); }

    void poll(std::vector<HostEvent>& out) override { receive(0, out); }

    void wait(int64_t timeout_ns, std::vector<HostEvent>& out) override {
        if (!start_.realtime) return;
        int ms = static_cast<int>(std::min<int64_t>(timeout_ns / 1'000'000, 1000));
        receive(ms < 1 ? 1 : ms, out);
    }

    void present(const Frame& frame) override {
        if (start_.realtime && !gone_) link_.send(link::Msg::Frame, link::encode(frame));
    }

    const link::Handoff* handoff() const override { return &start_; }

    void hand_back(const link::Handoff& end) override {
        if (!gone_) link_.send(link::Msg::Final, link::encode(end));
    }

    std::unique_ptr<AudioSink> open_audio(AudioSource& source, std::string* err) override {
        if (!start_.audio) {
            *err = "the parent program has no sound output";
            return nullptr;
        }
        return std::make_unique<RemoteAudio>(link_, source, start_.audio_clocked, start_.now_ns);
    }

  private:
    // Takes the parent's messages, waiting up to timeout_ms for the first.
    void receive(int timeout_ms, std::vector<HostEvent>& out) {
        for (int t = timeout_ms; !gone_; t = 0) {
            link::Msg type;
            std::vector<uint8_t> data;
            bool timed_out = false;
            if (!link::recv(link_.fd, &type, &data, t, &timed_out)) {
                if (timed_out) return;
                // The parent is gone: the program ends as if its window had been closed.
                gone_ = true;
                out.push_back({HostEvent::Kind::Quit});
                return;
            }
            HostEvent e;
            if (type == link::Msg::Key && link::decode(data, &e)) out.push_back(e);
            if (type == link::Msg::Quit) out.push_back({HostEvent::Kind::Quit});
        }
    }

    Link link_;
    link::Handoff start_;
    bool gone_ = false;
};

}  // namespace

std::unique_ptr<Host> open_parent_link(int fd, const std::string& title, std::string* err) {
    (void)title;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);  // the link is this machine's, not its children's
    if (!link::send(fd, link::Msg::Hello, nullptr, 0)) {
        *err = "the parent program's link is closed";
        return nullptr;
    }
    for (;;) {
        link::Msg type;
        std::vector<uint8_t> data;
        bool timed_out = false;
        if (!link::recv(fd, &type, &data, kStartTimeoutMs, &timed_out)) {
            *err = timed_out ? "the parent program does not answer"
                             : "the parent program's link "
                               "is closed";
            return nullptr;
        }
        if (type != link::Msg::Start) continue;
        link::Handoff start;
        if (!link::decode(data, &start)) {
            *err = "the parent program sent a start this program cannot read";
            return nullptr;
        }
        return std::make_unique<RemoteHost>(fd, std::move(start));
    }
}

}  // namespace pc
