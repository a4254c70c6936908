// A host over another one that counts the frames it is given to show (and hands each to
// `on_present`, when given): its clock, events, waits and frames are the inner host's; the rest is
// what every Host has by default (no sound device, no hand-over to a child).
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/host.h"

namespace testkit {

class CountingHost : public pc::Host {
  public:
    CountingHost(std::unique_ptr<pc::Host> inner, int* presents,
                 std::function<void(const pc::Frame&)> on_present = {})
        : inner_(std::move(inner)), presents_(presents), on_present_(std::move(on_present)) {}
    bool realtime() const override { return inner_->realtime(); }
    int64_t now_ns() override { return inner_->now_ns(); }
    void poll(std::vector<pc::HostEvent>& out) override { inner_->poll(out); }
    void wait(int64_t timeout_ns, std::vector<pc::HostEvent>& out) override {
        inner_->wait(timeout_ns, out);
    }
    void present(const pc::Frame& frame) override {
        ++*presents_;
        if (on_present_) on_present_(frame);
        inner_->present(frame);
    }

  private:
    std::unique_ptr<pc::Host> inner_;
    int* presents_;
    std::function<void(const pc::Frame&)> on_present_;
};

}  // namespace testkit
