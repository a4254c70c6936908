// A program started by this machine's command interpreter. A program of ours (a machine
// program) connects back through the link socket: it starts on this machine's screen, clock and
// script, shows its frames in this machine's window, hears the window's keys, plays its sound
// through this machine's output, and hands back its last screen when it ends. Any other native
// program just runs while the window stays responsive.
#if !defined(__EMSCRIPTEN__)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "dos/dos_state.h"
#include "host/link.h"
#include "input/script.h"
#include "machine/confine.h"
#include "machine/machine.h"

namespace pc {

namespace {

// The BIOS data area's video fields: mode to palette (0449h-0466h) and rows to EGA switches
// (0484h-048Ah).
constexpr uint16_t kBdaVideo1 = 0x49, kBdaVideo1End = 0x67;
constexpr uint16_t kBdaVideo2 = 0x84, kBdaVideo2End = 0x8B;

#if !defined(__EMSCRIPTEN__)

constexpr int64_t kMs = 1'000'000;
// After the window was closed, the child has this long to end by itself.
constexpr int64_t kQuitGraceNs = 2'000 * kMs;

struct Message {
    link::Msg type;
    std::vector<uint8_t> data;
};

// Reads what the child sends until it has ended: messages go to `on_message`, false from it
// stops early; its output is copied to ours. Waits in poll(): no time is spent while nothing
// comes.
template <typename F>
void read_until_exit(int sock, Child* child, F on_message) {
    bool open = true;
    for (;;) {
        pollfd p[4] = {{open ? sock : -1, POLLIN, 0},
                       {child->pidfd, POLLIN, 0},
                       {child->out, POLLIN, 0},
                       {child->err, POLLIN, 0}};
        int r = ::poll(p, 4, child->pidfd >= 0 ? -1 : 100);
        if (r < 0 && errno != EINTR) break;
        if (open && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            Message m;
            if (link::recv(sock, &m.type, &m.data, 0))
                on_message(std::move(m));
            else
                open = false;
        }
        if (p[2].revents || p[3].revents) relay_child_output(child, false);
        bool ended = (p[1].revents & POLLIN) != 0;
        if (child->pidfd < 0) {
            siginfo_t info{};
            ended = ::waitid(P_PID, static_cast<id_t>(child->pid), &info,
                             WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == child->pid;
        }
        if (ended) {
            // What the child wrote before it ended.
            while (open) {
                Message m;
                bool timed_out = false;
                if (!link::recv(sock, &m.type, &m.data, 0, &timed_out)) break;
                on_message(std::move(m));
            }
            relay_child_output(child, true);
            return;
        }
    }
}

#endif

}  // namespace

std::vector<uint8_t> Machine::save_video() const {
    link::Writer w;
    std::vector<uint8_t> v = vga.save_state();
    w.blob(v.data(), v.size());
    w.bytes(&mem_[0x400 + kBdaVideo1], kBdaVideo1End - kBdaVideo1);
    w.bytes(&mem_[0x400 + kBdaVideo2], kBdaVideo2End - kBdaVideo2);
    return w.out;
}

bool Machine::load_video(const std::vector<uint8_t>& bytes) {
    link::Reader r(bytes.data(), bytes.size());
    std::vector<uint8_t> v;
    uint8_t bda1[kBdaVideo1End - kBdaVideo1], bda2[kBdaVideo2End - kBdaVideo2];
    if (!r.blob(&v, bytes.size()) || !r.bytes(bda1, sizeof bda1) || !r.bytes(bda2, sizeof bda2) ||
        !r.done() || !vga.load_state(v))
        return false;
    std::copy(bda1, bda1 + sizeof bda1, &mem_[0x400 + kBdaVideo1]);
    std::copy(bda2, bda2 + sizeof bda2, &mem_[0x400 + kBdaVideo2]);
    video_touched();
    timing_changed();
    return true;
}

link::Handoff Machine::handoff_to_child() {
    link::Handoff start;
    start.realtime = host_->realtime();
    start.audio = sound.has_output();
    start.audio_clocked = sound.output_on_machine_clock();
    start.now_ns = now_ns();
    start.video = save_video();
    // The script goes on in the child, unless the child has a script of its own.
    if (script_ && !cfg_.child_script) start.script = script_->save();
    return start;
}

void Machine::take_handoff(const link::Handoff& end) {
    load_video(end.video);
    if (!host_->realtime()) virtual_ns_ = std::max(virtual_ns_, end.now_ns);
    if (!end.script.empty()) {
        std::string err;
        if (auto s = Script::restore(end.script, &err)) script_ = std::move(s);
    }
}

#if defined(__EMSCRIPTEN__)

extern "C" {
// Runs the program module at `path` in the page on this machine's display and waits for its end
// (asynchronous): the arguments and environment as NUL-separated strings, the folder it starts
// in, the drive whose files it shares, and the start handed to it. Returns the exit status, -1
// when the file is no program the page can run.
int pc_web_run_child(const char* path, const char* argv, int argv_size, const char* env,
                     int env_size, const char* cwd, const char* drive, const uint8_t* start,
                     int start_size);
// The end the child handed back (its size; -1 when it handed back none), and its bytes.
int pc_web_child_end_size();
void pc_web_child_end_read(uint8_t* out);
}

namespace {

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s.append(p).push_back('\0');
    return s;
}

}  // namespace

// In the page a child is another module, run by the page on the same canvas while this one
// waits for it; its keys are the page's, its clock the page's clock.
int Machine::run_child(const std::vector<std::string>& args, const std::string& cwd,
                       std::vector<std::string> env) {
    if (args.empty()) return -1;
    const std::vector<uint8_t> start_bytes = link::encode(handoff_to_child());
    const std::string argv = joined(args), envs = joined(env);
    int status =
        pc_web_run_child(args[0].c_str(), argv.data(), static_cast<int>(argv.size()), envs.data(),
                         static_cast<int>(envs.size()), cwd.c_str(), dos->c.root.c_str(),
                         start_bytes.data(), static_cast<int>(start_bytes.size()));
    sound.child_ended();
    int n = pc_web_child_end_size();
    link::Handoff end;
    if (n >= 0) {
        std::vector<uint8_t> bytes(static_cast<size_t>(n));
        pc_web_child_end_read(bytes.data());
        // A child that ended without handing its screen back leaves the screen as it was.
        if (link::decode(bytes, &end)) take_handoff(end);
    }
    video_touched();
    return status;
}

#else

int Machine::run_child(const std::vector<std::string>& args, const std::string& cwd,
                       std::vector<std::string> env) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
    const int sock = sv[0];
    // The child's end of the link is its descriptor 3.
    env.push_back("PC_PARENT_FD=3");
    Child child;
    bool started = start_child(args, cwd, env, false, sv[1], &child);
    ::close(sv[1]);
    if (!started) {
        ::close(sock);
        return -1;
    }
    const pid_t pid = child.pid;

    link::Handoff end;
    bool got_end = false, linked = false, quit = false;
    auto handle = [&](Message& m) {
        switch (m.type) {
            case link::Msg::Hello:
                linked = link::send(sock, link::Msg::Start, link::encode(handoff_to_child()));
                break;
            case link::Msg::Frame: {
                Frame f;
                if (host_->realtime() && link::decode(m.data, &f)) host_->present(f);
                break;
            }
            case link::Msg::Audio: {
                link::Reader r(m.data.data(), m.data.size());
                int64_t first;
                size_t bytes = m.data.size() - 8;
                if (r.i64(&first) && bytes % (kAudioChannels * 2) == 0) {
                    std::vector<int16_t> pcm(bytes / 2);
                    r.bytes(pcm.data(), bytes);
                    sound.child_sound(first, pcm.data(), pcm.size() / kAudioChannels);
                }
                break;
            }
            case link::Msg::Final:
                got_end = link::decode(m.data, &end);
                break;
            default:
                break;
        }
    };

    if (!host_->realtime()) {
        read_until_exit(sock, &child, [&](Message m) { handle(m); });
    } else {
        // The window stays this machine's: a reader thread hands the child's messages over and
        // wakes the host; the host's events go to the child.
        std::mutex mu;
        std::deque<Message> inbox;
        bool exited = false;
        std::thread reader([&] {
            read_until_exit(sock, &child, [&](Message m) {
                std::lock_guard<std::mutex> g(mu);
                inbox.push_back(std::move(m));
                host_->wake();
            });
            std::lock_guard<std::mutex> g(mu);
            exited = true;
            host_->wake();
        });
        int64_t quit_deadline = INT64_MAX;
        std::vector<HostEvent> events;
        for (;;) {
            std::deque<Message> batch;
            bool done;
            {
                std::lock_guard<std::mutex> g(mu);
                batch.swap(inbox);
                done = exited;
            }
            for (Message& m : batch) handle(m);
            if (done) break;
            int64_t now = host_->now_ns();
            if (now >= quit_deadline) {
                ::kill(pid, SIGKILL);
                quit_deadline = INT64_MAX;
            }
            int64_t timeout = std::min<int64_t>(1000 * kMs, quit_deadline - now);
            events.clear();
            host_->wait(timeout, events);
            for (const HostEvent& e : events) {
                if (e.kind == HostEvent::Kind::Quit) {
                    // Closing the window ends both programs.
                    quit = true;
                    if (linked)
                        link::send(sock, link::Msg::Quit, nullptr, 0);
                    else
                        ::kill(pid, SIGTERM);
                    quit_deadline = host_->now_ns() + kQuitGraceNs;
                } else if (linked) {
                    link::send(sock, link::Msg::Key, link::encode(e));
                }
            }
        }
        reader.join();
    }
    if (child.pidfd >= 0) ::close(child.pidfd);
    ::close(sock);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    sound.child_ended();
    // The child's last screen, clock and script are this machine's now. A child that ended
    // without handing them back (killed, crashed) leaves the screen as it was before it.
    if (got_end) take_handoff(end);
    video_touched();
    if (quit) throw ProgramExit{0};
    if (status < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

#endif

}  // namespace pc
